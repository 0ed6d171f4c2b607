#include "EventLoop.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tty {

namespace {
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}
}  // namespace

EventLoop::EventLoop() {
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) Fail("epoll_create1");
}

EventLoop::~EventLoop() {
    if (m_signalFd >= 0) close(m_signalFd);
    close(m_epoll);
}

void EventLoop::Watch(int fd, std::uint32_t events, FdCallback callback) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) Fail("epoll_ctl add");
    m_fds[fd] = std::move(callback);
}

void EventLoop::Change(int fd, std::uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    if (epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev) != 0) Fail("epoll_ctl mod");
}

void EventLoop::Unwatch(int fd) {
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_fds.erase(fd);
}

EventLoop::TimerId EventLoop::SetTimer(Clock::time_point when, std::function<void()> callback) {
    const TimerId id = m_nextTimer++;
    m_deadlines.emplace(when, id);
    m_timers.emplace(id, std::make_pair(when, std::move(callback)));
    return id;
}

void EventLoop::CancelTimer(TimerId id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    m_deadlines.erase({it->second.first, id});
    m_timers.erase(it);
}

void EventLoop::OnSignals(const std::vector<int>& signals, std::function<void(int)> callback) {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : signals) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) Fail("sigprocmask");
    m_signalFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signalFd < 0) Fail("signalfd");
    m_signalCallback = std::move(callback);
    Watch(m_signalFd, EPOLLIN, [this](std::uint32_t) {
        signalfd_siginfo info{};
        while (m_bRunning && read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            m_signalCallback(static_cast<int>(info.ssi_signo));
        }
    });
}

// The wait ends when the first timer is due (or the last due within the slack after it).
// epoll_pwait2 takes it in nanoseconds, so no timer
// descriptor is set again each turn (with hundreds of viewers, each with a frame deadline of its
// own, that was a system call a turn); before Linux 5.11 it is epoll_wait in whole
// milliseconds, rounded up, and a timer may then be up to a millisecond late.
int EventLoop::Wait(epoll_event* events, int max) {
    if (m_deadlines.empty()) return epoll_wait(m_epoll, events, max, -1);
    // The wait ends at the last timer due within the slack of the first.
    Clock::time_point until = m_deadlines.begin()->first;
    const Clock::time_point latest = until + m_timerSlack;
    for (auto it = std::next(m_deadlines.begin()); it != m_deadlines.end() && it->first <= latest; ++it)
        until = it->first;
    const Clock::duration wait = std::max(Clock::duration::zero(), until - Clock::now());
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    if (m_bNanosecondWait) {
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        const int n = epoll_pwait2(m_epoll, events, max, &timeout, nullptr);
        if (n >= 0 || errno != ENOSYS) return n;
        m_bNanosecondWait = false;
    }
    const long long ms = std::min<long long>((ns + 999999) / 1000000, INT_MAX);
    return epoll_wait(m_epoll, events, max, static_cast<int>(ms));
}

void EventLoop::RunDueTimers() {
    const Clock::time_point now = Clock::now();
    // Timers set by a callback for "now" wait for the next turn, so fd events are not starved.
    std::vector<TimerId> due;
    for (auto it = m_deadlines.begin(); it != m_deadlines.end() && it->first <= now; ++it) {
        due.push_back(it->second);
    }
    for (TimerId id : due) {
        auto it = m_timers.find(id);
        if (it == m_timers.end()) continue;  // cancelled by an earlier callback
        std::function<void()> callback = std::move(it->second.second);
        m_deadlines.erase({it->second.first, id});
        m_timers.erase(it);
        callback();
    }
}

void EventLoop::Run() {
    m_bRunning = true;
    epoll_event events[64];
    while (m_bRunning) {
        const int n = Wait(events, 64);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("epoll_wait");
        }
        for (int i = 0; i < n && m_bRunning; ++i) {
            auto it = m_fds.find(events[i].data.fd);
            if (it == m_fds.end()) continue;   // closed by an earlier callback of this turn
            FdCallback callback = it->second;  // the callback may unwatch itself
            callback(events[i].events);
        }
        if (m_bRunning) RunDueTimers();
    }
}

}  // namespace tty
