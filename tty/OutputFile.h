// OutputFile: how the converters write their one output file safely. The film is written to a
// temporary file beside the output and put in place at the end; on any failure, and when
// SIGINT, SIGTERM or SIGHUP come meanwhile, nothing is left behind. Only a regular file is ever
// replaced, and only when told to (its mode kept): a folder, a FIFO, a socket, a device or a
// symbolic link at the output is refused, also when it appears there while the film is written.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>

namespace tty {

// What a file that is not a regular one is, as a message says it.
const char* KindOf(mode_t mode);

// Why output cannot be written (not a regular file; exists without force), before any work.
std::optional<std::string> RefuseOutput(const std::string& output, bool force);

// Blocks the signals that end a program while the output is written, so that an interrupted
// conversion still removes its temporary file; checked between frames.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    bool Pending() const;

private:
    sigset_t m_set{};
    sigset_t m_old{};
};

// The temporary file beside the output; removed by the destructor unless put in place.
class TempOutput {
public:
    struct Outcome {
        int err = 0;                      // an errno
        const char* otherKind = nullptr;  // output was not a regular file: left as it was
    };

    explicit TempOutput(const std::string& output);
    ~TempOutput();
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;

    bool Ok() const { return m_fd >= 0; }
    bool Write(std::string_view bytes);
    // Puts the temporary file at output and closes it; the temporary file is then gone either
    // way. Without replace, an output that exists is left alone (EEXIST). With replace, only a
    // regular file is replaced, and the new file takes its mode.
    Outcome Commit(const std::string& output, bool replace);
    // The last step of a writer: nothing placed when a signal came (held), else Commit. Why
    // nothing was written, or empty when the output is in place.
    std::string Finish(const std::string& output, bool replace, const HeldSignals& held);

private:
    Outcome Place(const std::string& output, bool replace);
    Outcome ReplaceWithoutExchange(const std::string& output);

    std::string m_path;
    int m_fd = -1;
};

}  // namespace tty
