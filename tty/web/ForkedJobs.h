// ForkedJobs: jobs run each in a process of its own, forked from this one, a few at a time, each
// handing back a report (bytes). A forked process starts with a copy of everything this one holds
// at that moment: the segmented export forks one for each run of frames, as soon as its film has
// played up to that run, so that the runs are drawn side by side on the machine's processors.
//
// A job's process ends with _exit, running no destructor and no handler of this one's: what the
// job owns of its parent (a temporary folder to remove on failure) stays the parent's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace tty::web {

class ForkedJobs {
public:
    // limit: the most jobs that run at once.
    explicit ForkedJobs(std::size_t limit);
    // Kills the jobs still running, and waits for them.
    ~ForkedJobs();
    ForkedJobs(const ForkedJobs&) = delete;
    ForkedJobs& operator=(const ForkedJobs&) = delete;

    // Starts job in a new process, first waiting for the oldest to end when limit run. False when
    // no process could be made (errno says why).
    bool Start(const std::function<std::string()>& job);
    // Whether a report is still to come, and whether one has come.
    bool Pending() const { return !m_running.empty() || !m_done.empty(); }
    bool Ended() const { return !m_done.empty(); }
    // The report of the oldest job not yet taken, once it has ended; nullopt when it failed (it
    // threw, or died).
    std::optional<std::string> TakeOldest();

    // The processors this process may run on, as the system says (at least 1).
    static std::size_t Processors();

private:
    struct Running {
        pid_t pid = -1;
        int fd = -1;  // the read end of its report's pipe
    };
    std::optional<std::string> Finish(Running job);

    std::size_t m_limit;
    std::deque<Running> m_running;
    std::deque<std::optional<std::string>> m_done;  // reports of ended jobs, in order
};

}  // namespace tty::web
