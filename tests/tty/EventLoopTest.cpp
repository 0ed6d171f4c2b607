// The event loop both the local player and the server run on: timers in their order and
// cancelled, a descriptor's readiness, and a blocked signal delivered as a callback.
#include "EventLoop.h"

#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <csignal>
#include <string>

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
