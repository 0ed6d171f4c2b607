#include "ForkedJobs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tty::web {

namespace {

// How much lower a job's priority is than this process's.
constexpr int kNicer = 5;

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ForkedJobs::ForkedJobs(std::size_t limit) : m_limit(limit > 0 ? limit : 1) {}

ForkedJobs::~ForkedJobs() {
    for (const Running& job : m_running) ::kill(job.pid, SIGKILL);
    while (!m_running.empty()) {
        Finish(m_running.front());
        m_running.pop_front();
    }
}

std::size_t ForkedJobs::Processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

bool ForkedJobs::Start(const std::function<std::string()>& job) {
    if (m_running.size() >= m_limit) {
        m_done.push_back(Finish(m_running.front()));
        m_running.pop_front();
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        errno = err;
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // A job does not outlive this process, and yields to it: it is the one that starts them.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        if (::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + kNicer) != 0) {
            // Left at the same priority: they only run the longer.
        }
        bool ok = false;
        try {
            ok = WriteAll(fds[1], job());
        } catch (...) {
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    m_running.push_back({pid, fds[0]});
    return true;
}

std::optional<std::string> ForkedJobs::TakeOldest() {
    if (m_done.empty() && !m_running.empty()) {
        m_done.push_back(Finish(m_running.front()));
        m_running.pop_front();
    }
    if (m_done.empty()) return std::nullopt;
    std::optional<std::string> report = std::move(m_done.front());
    m_done.pop_front();
    return report;
}

// Reads the job's report to its end (the job may be blocked writing it), then waits for it.
std::optional<std::string> ForkedJobs::Finish(Running job) {
    std::string report;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(job.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(job.fd);
    int status = 0;
    while (::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return report;
}

}  // namespace tty::web
