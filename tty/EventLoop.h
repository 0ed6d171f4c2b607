// EventLoop: one thread's loop over epoll, with timers at monotonic deadlines (the wait ends at
// the first, in nanoseconds, so a frame's time is not rounded to milliseconds) and signals on a
// signalfd. The
// local player and the server both run on it: key reads and sockets, frame deadlines, slices
// of indexing and signals are its events.
//
// Implemented:  [x] descriptors watched for readable/writable, level-triggered
//               [x] one-shot timers at a monotonic time point, cancelled by id
//               [x] signals delivered as a callback (they are blocked for the thread)
// Not provided: [ ] other threads: every call comes from the thread that runs the loop
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct epoll_event;

namespace tty {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;
    using FdCallback = std::function<void(std::uint32_t events)>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Sizes the table of descriptors for n at once, so that it does not grow (and keep the
    // memory it grew to) while they come and go.
    void ReserveDescriptors(std::size_t n) { m_fds.reserve(n); }
    void Watch(int fd, std::uint32_t events, FdCallback callback);
    void Change(int fd, std::uint32_t events);
    void Unwatch(int fd);

    TimerId SetTimer(Clock::time_point when, std::function<void()> callback);
    void CancelTimer(TimerId id);
    // How late a timer may run so that it runs with others due soon after it: one wake-up for
    // them all (the server's viewers each have frame deadlines of their own). None by default.
    void SetTimerSlack(Clock::duration slack) { m_timerSlack = slack; }
    Clock::duration TimerSlack() const { return m_timerSlack; }

    // Blocks `signals` and calls `callback` with the signal number when one comes. Call once.
    void OnSignals(const std::vector<int>& signals, std::function<void(int)> callback);

    // Runs until Stop() is called.
    void Run();
    void Stop() { m_bRunning = false; }

private:
    // Waits for descriptor events, at most until the first timer is due.
    int Wait(struct epoll_event* events, int max);
    void RunDueTimers();

    int m_epoll = -1;
    int m_signalFd = -1;
    bool m_bRunning = false;
    std::unordered_map<int, FdCallback> m_fds;
    TimerId m_nextTimer = 1;
    std::set<std::pair<Clock::time_point, TimerId>> m_deadlines;
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> m_timers;
    Clock::duration m_timerSlack{};
    bool m_bNanosecondWait = true;  // epoll_pwait2 is there (Linux 5.11 and later)
    std::function<void(int)> m_signalCallback;
};

}  // namespace tty
