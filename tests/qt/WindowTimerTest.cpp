// The window timer: never re-entered while its own tick is being handled (a box opened from a
// tick keeps it waiting), stopped or restarted from inside a tick as asked, and missed periods
// merged into one tick (on a clock of the test's own: no sleeps).
#include "WindowTimer.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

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

// A clock the test moves by hand. Every deadline the timer aims its real timer at lies in the
// real clock's past, so the timer wakes at once each time events are processed, and ticks
// only when this clock has reached its deadline.
struct HandClock {
    static constexpr qint64 kMs = 1000000;
    qint64 nowNs = 0;
    WindowTimer::Clock clock() {
        return [this] { return nowNs; };
    }
    // Moves to ms and lets the timer do what it would by then.
    void advanceTo(qint64 ms) {
        nowNs = ms * kMs;
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
};

struct StallCase {
    const char* name;
    bool inHandler;     // the first tick's handler takes the stall; else the event loop does
    qint64 stallEndMs;  // when the stall ends
    std::vector<qint64> ticksMs;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StallTest : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallTest, MissedPeriodsMergeIntoOneLateTickThenTheScheduleGoesOn) {
    const StallCase& c = GetParam();
    HandClock hand;
    std::vector<qint64> ticksMs;
    WindowTimer timer(
        [&] {
            ticksMs.push_back(hand.nowNs / HandClock::kMs);
            if (ticksMs.size() == 1 && c.inHandler) hand.nowNs = c.stallEndMs * HandClock::kMs;
        },
        nullptr, hand.clock());
    timer.start(10);  // deadlines at 10, 20, 30, ... ms
    hand.advanceTo(9);
    EXPECT_TRUE(ticksMs.empty()) << "a tick before its deadline";
    hand.advanceTo(10);
    if (!c.inHandler) hand.nowNs = c.stallEndMs * HandClock::kMs;  // the loop was held up
    for (qint64 ms = c.stallEndMs; ms <= c.stallEndMs + 25; ++ms) hand.advanceTo(ms);
    timer.stop();
    EXPECT_EQ(ticksMs, c.ticksMs);
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StallTest,
    ::testing::Values(StallCase{"HandlerWithinItsPeriod", true, 15, {10, 20, 30, 40}},
                      StallCase{"HandlerTwoPeriods", true, 30, {10, 30, 40, 50}},
                      StallCase{"HandlerTwoAndAHalfPeriods", true, 35, {10, 35, 40, 50, 60}},
                      StallCase{"HandlerThreePeriods", true, 40, {10, 40, 50, 60}},
                      StallCase{"HandlerFourPeriods", true, 50, {10, 50, 60, 70}},
                      StallCase{"LoopTwoPeriods", false, 30, {10, 30, 40, 50}},
                      StallCase{"LoopThreeAndAHalfPeriods", false, 45, {10, 45, 50, 60, 70}},
                      StallCase{"LoopFourPeriods", false, 50, {10, 50, 60, 70}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
