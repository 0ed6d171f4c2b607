/*
 * Runs a program on a pseudo-terminal of a given size and collects what it prints. The constructor
 * forks the child with the slave side as its controlling terminal and keeps the master side.
 * ReadUntil and Wait pull output into a buffer through Drain, and Send writes keys to the child.
 * Wait or Kill reaps the child and returns its resource usage, and the destructor kills a child
 * that is still running.
 */
#include "PtyRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace bench {

void WriteAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes throws as well, so the loop cannot spin.
        if (n <= 0) throw std::runtime_error("write failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

PtyRun::PtyRun(const std::string& program, std::vector<std::string> args, int cols, int rows, int timingFd,
               int frameFd) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    if (::openpty(&m_master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    // Taken before the fork, so measured times include starting the child.
    start = Clock::now();
    m_pid = ::fork();
    // In the child: a new session, with the slave as controlling terminal and as standard input,
    // output and error.
    if (m_pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // Out of the way first, so that neither lands on the other's number; dup2 of a
        // descriptor onto itself would keep its close-on-exec.
        const int timing = timingFd >= 0 ? ::fcntl(timingFd, F_DUPFD_CLOEXEC, 10) : -1;
        const int frame = frameFd >= 0 ? ::fcntl(frameFd, F_DUPFD_CLOEXEC, 10) : -1;
        // The optional descriptors end up on 3 and 4, and their numbers are passed through the
        // environment.
        if (timing >= 0) {
            ::dup2(timing, 3);
            ::setenv("ZENTROPE_TTY_TIMING_FD", "3", 1);
        }
        if (frame >= 0) {
            ::dup2(frame, 4);
            ::setenv("ZENTROPE_TTY_FRAME_FD", "4", 1);
        }
        ::setenv("TERM", "xterm", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        // execv takes a null-terminated array of mutable pointers, built here from the program
        // path and this function's own args.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
}

PtyRun::~PtyRun() {
    if (m_pid > 0) Kill();
    ::close(m_master);
}

bool PtyRun::ReadUntil(const std::string& text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The search starts after the previous match, so each occurrence is consumed once. A
        // timeout of zero still checks the output already read.
        if (m_out.find(text, m_searchFrom) != std::string::npos) {
            m_searchFrom = m_out.find(text, m_searchFrom) + text.size();
            return true;
        }
        if (Clock::now() >= end) return false;
        // Waits up to 10 ms for more output before checking again.
        Drain(10);
    }
}

void PtyRun::Drain(int ms) {
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, ms) > 0) {
        char buf[65536];
        // Reads at most 64 KiB per call.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) m_out.append(buf, static_cast<std::size_t>(n));
        // Past 1 MiB, only the last 4096 bytes are kept, and the search restarts at their
        // beginning.
        if (m_out.size() > (1 << 20)) {  // keep the tail only
            m_out.erase(0, m_out.size() - 4096);
            m_searchFrom = 0;
        }
    }
}

void PtyRun::Send(std::string_view keys) {
    WriteAllTo(m_master, keys);
}

rusage PtyRun::Wait(int seconds) {
    rusage ru{};
    int status = 0;
    // About seconds * 100 rounds of 10 ms. Draining each round keeps the child from blocking on a
    // full terminal.
    for (int i = 0; i < seconds * 100 && m_pid > 0; ++i) {
        Drain(0);
        // WNOHANG returns at once; once the child has exited, ru holds its resource usage.
        const pid_t r = ::wait4(m_pid, &status, WNOHANG, &ru);
        if (r == m_pid) {
            m_pid = -1;
            break;
        }
        ::usleep(10000);
    }
    if (m_pid > 0) {
        std::printf("(the program did not end in time: killed)\n");
        return Kill();
    }
    return ru;
}

rusage PtyRun::Kill() {
    rusage ru{};
    if (m_pid <= 0) return ru;
    int status = 0;
    ::kill(m_pid, SIGKILL);
    ::wait4(m_pid, &status, 0, &ru);
    // Marked as reaped, so the destructor does not kill it again.
    m_pid = -1;
    return ru;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // atol skips the spaces after the label and stops at the unit, giving kilobytes. The
        // function returns -1 when the line or the process is absent.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

}  // namespace bench
