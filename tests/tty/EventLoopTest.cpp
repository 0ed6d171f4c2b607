// The event loop both the local player and the server run on: timers in their order and
// cancelled, run together within a slack, a descriptor's readiness, and a blocked signal delivered as a
// callback.
#include "EventLoop.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = tty::EventLoop::Clock;

TEST(EventLoop, TimersRunInTheirOrderAndACancelledOneNever) {
    tty::EventLoop loop;
    std::string ran;
    const Clock::time_point now = Clock::now();
    loop.SetTimer(now + 3ms, [&] {
        ran += 'c';
        loop.Stop();
    });
    const tty::EventLoop::TimerId cancelled = loop.SetTimer(now + 2ms, [&] { ran += 'x'; });
    loop.SetTimer(now + 1ms, [&] { ran += 'b'; });
    loop.SetTimer(now, [&] { ran += 'a'; });
    loop.CancelTimer(cancelled);
    loop.Run();
    EXPECT_EQ(ran, "abc");
}

// With a slack, timers due within it of the first run on one wake-up: none before the last of
// them is due, in their order; a timer due past the slack does not hold them back.
TEST(EventLoop, TimersWithinTheSlackRunTogether) {
    tty::EventLoop loop;
    loop.SetTimerSlack(20ms);
    std::string ran;
    std::vector<Clock::time_point> at;
    const Clock::time_point now = Clock::now();
    const auto record = [&](char c) {
        ran += c;
        at.push_back(Clock::now());
    };
    loop.SetTimer(now + 1ms, [&] { record('a'); });
    loop.SetTimer(now + 5ms, [&] { record('b'); });
    loop.SetTimer(now + 15ms, [&] { record('c'); });
    loop.SetTimer(now + 60ms, [&] {
        record('d');
        loop.Stop();
    });
    loop.Run();
    ASSERT_EQ(ran, "abcd");
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(at[static_cast<std::size_t>(i)], now + 15ms) << ran[static_cast<std::size_t>(i)];
    EXPECT_GE(at[3], now + 60ms);
}

TEST(EventLoop, ADescriptorThatTurnsReadable) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    tty::EventLoop loop;
    std::string read;
    loop.Watch(fds[0], EPOLLIN, [&](std::uint32_t events) {
        EXPECT_TRUE(events & EPOLLIN);
        char c = 0;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        read += c;
        loop.Unwatch(fds[0]);
        loop.Stop();
    });
    loop.SetTimer(Clock::now(), [&] { ASSERT_EQ(::write(fds[1], "k", 1), 1); });
    loop.Run();
    EXPECT_EQ(read, "k");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(EventLoop, ABlockedSignalComesAsACallback) {
    tty::EventLoop loop;
    int got = 0;
    loop.OnSignals({SIGUSR2}, [&](int sig) {
        got = sig;
        loop.Stop();
    });
    // Were it not blocked, SIGUSR2 would end the test program.
    loop.SetTimer(Clock::now(), [] { ::raise(SIGUSR2); });
    loop.Run();
    EXPECT_EQ(got, SIGUSR2);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR2);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace
