#include "EventLoop.h"

#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd < 0) Fail("timerfd_create");
    Watch(m_timerFd, EPOLLIN, [this](std::uint32_t) {
        std::uint64_t expirations = 0;
        while (read(m_timerFd, &expirations, sizeof expirations) > 0) {
        }
        m_armedFor = Clock::time_point::max();
    });
}

EventLoop::~EventLoop() {
    if (m_signalFd >= 0) close(m_signalFd);
    close(m_timerFd);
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

void EventLoop::ArmTimerFd() {
    if (m_deadlines.empty()) return;
    const Clock::time_point first = m_deadlines.begin()->first;
    if (first == m_armedFor) return;
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(first.time_since_epoch()).count();
    itimerspec spec{};
    // A deadline at or before the clock's zero would disarm the timer: one nanosecond is "now".
    const long long ns = since > 0 ? since : 1;
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_armedFor = first;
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
        ArmTimerFd();
        const int n = epoll_wait(m_epoll, events, 64, -1);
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
