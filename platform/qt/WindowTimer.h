// WindowTimer: one window timer of a dialog, ticking every period on a fixed schedule.
//
// Implemented:  [x] ticks at start + k × period: a tick that comes late does not push the
//                   later ones back, so playback keeps its rate over any number of frames
//               [x] missed periods merge into one tick, as the old window timer's did: after a
//                   stall, one late tick at once, then the same schedule on; never a burst
//               [x] a wake-up before the deadline (never from a timerfd) re-arms and ticks not
//               [x] never re-enters its own handler: while a tick is being handled (and a box
//                   opened from it is up) the timer waits; the next tick is armed afterwards
//               [x] start() again restarts the schedule with the new period; stop() at any time
//               [x] on Linux, deadlines to the microsecond through a timerfd watched by the Qt
//                   event loop (Qt's own timers round to the millisecond); elsewhere, a precise
//                   QTimer aimed at the next deadline
// Not provided: [ ] sub-millisecond periods, ticks delivered outside the Qt event loop.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QSocketNotifier;

class WindowTimer : public QObject {
    Q_OBJECT
public:
    // Nanoseconds on the steady clock (CLOCK_MONOTONIC on Linux, the timerfd's clock).
    using Clock = std::function<qint64()>;
    static qint64 steadyNowNs();

    // clock is for tests: the deadlines are reckoned on it, and a tick comes only once it
    // has reached one.
    WindowTimer(std::function<void()> onTick, QObject* parent, Clock clock = &WindowTimer::steadyNowNs);
    ~WindowTimer() override;

    void start(int periodMs);
    void stop();
    bool isActive() const { return m_active; }
    int period() const { return m_periodMs; }

private:
    void fire();
    void armNext();
    void arm(qint64 deadlineNs);
    void disarm();
    void onTimerFd();

    std::function<void()> m_onTick;
    Clock m_clock;
    qint64 m_nextNs = 0;     // the next deadline, on the steady clock
    int m_periodMs = 0;
    bool m_active = false;
    bool m_inTick = false;
    bool m_restarted = false;  // start() was called during the current tick
    int m_timerFd = -1;        // Linux: the deadline clock; -1 when the QTimer stands in
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_timer;            // single shot, aimed at the next deadline
};
