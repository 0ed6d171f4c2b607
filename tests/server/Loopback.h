// Helpers for the server tests over loopback: the server in a child process of its own (so its
// signals and descriptors are its own), a telnet client that reads with a deadline, and a small
// screen model that replays what the server drew.
#pragma once

#include "MemoryFilm.h"
#include "Server.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tty::server::testing {

using std::chrono::milliseconds;

class ServerProcess {
public:
    // Starts the server on 127.0.0.1 (or `address`), port chosen by the system, and waits for it to listen.
    // `inChild` runs in the child before the server starts (to lower a limit, say).
    ServerProcess(std::function<MemoryFilm()> film, ServeSettings settings,
                  const std::string& address = "127.0.0.1:0", std::function<void()> inChild = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return m_port; }
    std::string Host() const { return m_host; }
    pid_t Pid() const { return m_pid; }
    // The log so far (standard error of the server), reading what is there now.
    const std::string& Log();
    // Waits until the log holds `text`; false after the deadline.
    bool WaitForLog(const std::string& text, milliseconds deadline = milliseconds(5000));
    // Sends `signal` and waits for the exit; returns the exit status (128 + the signal for a
    // process the signal ended), or -1 after the deadline.
    int Stop(int signal, milliseconds deadline = milliseconds(5000));

private:
    pid_t m_pid = -1;
    int m_logFd = -1;
    std::string m_log;
    int m_port = 0;
    std::string m_host;
};

class TelnetClient {
public:
    // Connects to host:port (numeric); `receiveBuffer` > 0 sets SO_RCVBUF before connecting.
    TelnetClient(const std::string& host, int port, int receiveBuffer = 0, const char* source = nullptr);
    ~TelnetClient();
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    void Send(const std::string& bytes);
    void SendWindowSize(int columns, int rows);
    // Closes the sending side only, as `nc -N` does after its input: the client still reads.
    void ShutdownSending();
    // Reads what has come within `wait`; returns false once the server closed the connection.
    bool Pump(milliseconds wait = milliseconds(0));
    // Reads until `predicate` holds or the deadline passes (or the connection ends).
    bool ReadUntil(const std::function<bool()>& predicate, milliseconds deadline = milliseconds(5000));
    // Reads until the server closes; false if it did not within the deadline.
    bool WaitForClose(milliseconds deadline = milliseconds(5000));

    const std::string& Received() const { return m_received; }  // raw bytes
    bool ClosedByServer() const { return m_eof; }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    std::string m_received;
    bool m_eof = false;
};

// Replays the server's output (telnet commands removed) onto a grid of cells: cursor position,
// erase display and erase line, text; other sequences are skipped.
class ScreenModel {
public:
    ScreenModel(int columns, int rows);
    void Feed(const std::string& telnetBytes);
    std::string Row(int r) const;  // 0-based, trailing spaces kept
    // The first row holding `text`, and its column; -1 if none.
    std::pair<int, int> Find(const std::string& text) const;
    bool CursorHidden() const { return m_cursorHidden; }
    bool AlternateScreen() const { return m_alternate; }

private:
    void Control(const std::string& params, char final);
    // Moves the scroll region's rows up by one (down when up is false), a blank row left behind.
    void ScrollRegion(bool up);
    int m_columns, m_rows;
    std::vector<std::string> m_cells;  // one UTF-8 string per cell
    int m_r = 0, m_c = 0;
    int m_top = 0, m_bottom;  // the scroll region's rows
    bool m_cursorHidden = false;
    bool m_alternate = false;
};

// True when the machine has a usable ::1.
bool HaveIpv6Loopback();

}  // namespace tty::server::testing
