// The window timer: never re-entered while its own tick is being handled (a box opened from a
// tick keeps it waiting), and stopped or restarted from inside a tick as asked.
#include "WindowTimer.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int kDeadlineMs = 5000;

// Runs a nested event loop, as a modal box does, until `ms` have passed.
void NestedLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(WindowTimerTest, NestedLoopInsideATickDoesNotReenterIt) {
    int ticks = 0, depth = 0, maxDepth = 0;
    WindowTimer timer(
        [&] {
            ++ticks;
            maxDepth = std::max(maxDepth, ++depth);
            if (ticks == 1) NestedLoopFor(100);  // ten periods with a "box" up
            --depth;
        },
        nullptr);
    timer.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 4; }, kDeadlineMs));
    timer.stop();
    EXPECT_EQ(maxDepth, 1) << "a tick arrived inside the handling of another";
}

TEST(WindowTimerTest, StopAndRestartFromInsideATick) {
    int ticks = 0;
    WindowTimer* self = nullptr;
    WindowTimer timer(
        [&] {
            ++ticks;
            if (ticks == 1) self->start(25);  // a new period, as a slider release gives
            if (ticks == 3) self->stop();
        },
        nullptr);
    self = &timer;
    timer.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, kDeadlineMs));
    EXPECT_EQ(timer.period(), 25);
    EXPECT_FALSE(timer.isActive());
    // A stopped timer stays stopped: a restart ticks again from then on.
    timer.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 4; }, kDeadlineMs));
    timer.stop();
}

TEST(WindowTimerTest, RestartFromInsideANestedLoopWaitsForTheTickToEnd) {
    int ticks = 0, depth = 0, maxDepth = 0;
    WindowTimer* self = nullptr;
    WindowTimer timer(
        [&] {
            ++ticks;
            maxDepth = std::max(maxDepth, ++depth);
            if (ticks == 1) {
                self->start(10);  // restarted while this tick still runs its "box"
                NestedLoopFor(100);
            }
            --depth;
        },
        nullptr);
    self = &timer;
    timer.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, kDeadlineMs));
    timer.stop();
    EXPECT_EQ(maxDepth, 1);
}

}  // namespace
