// A program run on a pseudo-terminal of its own (openpty), as a user runs it: its output read
// (and drained) by the benchmark, keys sent to it, its resource use taken when it ends.
#pragma once

#include "BenchSupport.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Writes all of bytes to fd; throws when it cannot.
void WriteAllTo(int fd, std::string_view bytes);

class PtyRun {
public:
    // Starts program with args on a cols x rows terminal, TERM=xterm and a UTF-8 locale. A
    // timingFd >= 0 becomes the child's descriptor 3, named by ZENTROPE_TTY_TIMING_FD; a
    // frameFd >= 0 its descriptor 4, named by ZENTROPE_TTY_FRAME_FD.
    PtyRun(const std::string& program, std::vector<std::string> args, int cols, int rows, int timingFd = -1,
           int frameFd = -1);
    ~PtyRun();
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads (draining) until text appears in the output or timeoutMs passes; true when seen.
    bool ReadUntil(const std::string& text, int timeoutMs = 60000);
    // Reads whatever comes within ms.
    void Drain(int ms);
    void Send(std::string_view keys);
    // Waits up to seconds for the program to end (draining its output); then kills it.
    rusage Wait(int seconds = 5);
    // Ends the program now (SIGKILL) and returns its resource use.
    rusage Kill();
    pid_t Pid() const { return m_pid; }

    Clock::time_point start;

private:
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_out;
    std::size_t m_searchFrom = 0;
};

// A process's resident memory now, from /proc (KiB); -1 when it cannot be read.
long ResidentKb(pid_t pid);

}  // namespace bench
