// EventLoop: one thread's loop over epoll, with timers on one timerfd (absolute monotonic
// deadlines, so a frame's time is not rounded to milliseconds) and the stop signals on a
// signalfd.
//
// Implemented:  [x] descriptors watched for readable/writable, level-triggered
//               [x] one-shot timers at a monotonic time point, cancelled by id
//               [x] SIGINT/SIGTERM/SIGHUP delivered as a callback (they are blocked for the thread)
// Not provided: [ ] other threads: every call comes from the thread that runs the loop
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace zentrope::server {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimerId = std::uint64_t;
    using FdCallback = std::function<void(std::uint32_t events)>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    void watch(int fd, std::uint32_t events, FdCallback callback);
    void change(int fd, std::uint32_t events);
    void unwatch(int fd);

    TimerId setTimer(Clock::time_point when, std::function<void()> callback);
    void cancelTimer(TimerId id);

    // Blocks the stop signals and calls `callback` with the signal number when one comes.
    void onStopSignal(std::function<void(int)> callback);

    // Runs until stop() is called.
    void run();
    void stop() { m_running = false; }

private:
    void armTimerFd();
    void runDueTimers();

    int m_epoll = -1;
    int m_timerFd = -1;
    int m_signalFd = -1;
    bool m_running = false;
    std::unordered_map<int, FdCallback> m_fds;
    TimerId m_nextTimer = 1;
    std::set<std::pair<Clock::time_point, TimerId>> m_deadlines;
    std::map<TimerId, std::pair<Clock::time_point, std::function<void()>>> m_timers;
    Clock::time_point m_armedFor = Clock::time_point::max();
    std::function<void(int)> m_signalCallback;
};

}  // namespace zentrope::server
