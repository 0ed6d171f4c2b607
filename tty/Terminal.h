// Terminal: the local terminal, taken over for the player and always given back.
//
// Take() saves the modes, switches to raw input and the alternate screen and hides the cursor;
// Give() undoes all of it. Signals reach the player through its event loop (a signalfd);
// SIGTTOU and SIGTTIN are never blocked, so the kernel stops a player started in the background
// at its first take, until the shell brings it to the foreground.
#pragma once

#include "ByteSink.h"

#include <termios.h>

#include <optional>
#include <string_view>

namespace tty {

class Terminal : public ByteSink {
public:
    Terminal(int inFd, int outFd);
    ~Terminal() override;  // gives the terminal back if still taken
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Waits (stopped, quietly) while the process is in the background, then takes the
    // terminal. False, with errno set, when its modes cannot be read or set, or when it is in
    // the background of a terminal that can never be its own again.
    bool Take();
    void Give();
    bool Taken() const { return m_bTaken; }

    // Columns and rows; nullopt when the terminal does not say.
    std::optional<std::pair<int, int>> Size() const;

    // Writes all of bytes, retrying on EINTR and short writes; false when the terminal is gone.
    void Write(std::string_view bytes) override;
    bool Broken() const { return m_bBroken; }

    int InFd() const { return m_inFd; }

    // Stops the process with the terminal given back, as Ctrl-Z does; returns after SIGCONT.
    // SIGTSTP may be blocked (the event loop's signals): it is let through for the stop.
    void Suspend();

private:
    int m_inFd;
    int m_outFd;
    termios m_saved{};
    bool m_bTaken = false;
    bool m_bBroken = false;
};

}  // namespace tty
