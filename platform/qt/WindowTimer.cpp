#include "WindowTimer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <utility>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace {

constexpr qint64 kNsPerMs = 1000000;

}  // namespace

qint64 WindowTimer::steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

WindowTimer::WindowTimer(std::function<void()> onTick, QObject* parent, Clock clock)
    : QObject(parent), m_onTick(std::move(onTick)), m_clock(std::move(clock)) {
#ifdef __linux__
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
        m_notifier->setEnabled(false);
        connect(m_notifier, &QSocketNotifier::activated, this, &WindowTimer::onTimerFd);
    }
#endif
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowTimer::fire);
}

WindowTimer::~WindowTimer() {
    delete m_notifier;  // before its descriptor goes
#ifdef __linux__
    if (m_timerFd >= 0) ::close(m_timerFd);
#endif
}

void WindowTimer::start(int periodMs) {
    m_periodMs = std::max(periodMs, 1);
    m_active = true;
    m_nextNs = m_clock() + m_periodMs * kNsPerMs;
    m_restarted = m_inTick;
    if (!m_inTick) armNext();  // inside a tick, the tick arms it when it returns
}

void WindowTimer::stop() {
    m_active = false;
    disarm();
}

void WindowTimer::armNext() {
    arm(m_nextNs);  // a deadline gone by already fires at once, and fire() merges the rest
}

void WindowTimer::arm(qint64 deadlineNs) {
#ifdef __linux__
    if (m_timerFd >= 0) {
        itimerspec spec{};
        deadlineNs = std::max<qint64>(deadlineNs, 1);  // zero would disarm it
        spec.it_value.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
        spec.it_value.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
        if (::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) {
            m_notifier->setEnabled(true);
            return;
        }
    }
#endif
    const qint64 waitNs = std::max<qint64>(deadlineNs - m_clock(), 0);
    m_timer.start(static_cast<int>((waitNs + kNsPerMs - 1) / kNsPerMs));
}

void WindowTimer::disarm() {
    m_timer.stop();
#ifdef __linux__
    if (m_timerFd >= 0) {
        m_notifier->setEnabled(false);
        const itimerspec none{};
        ::timerfd_settime(m_timerFd, 0, &none, nullptr);
    }
#endif
}

void WindowTimer::onTimerFd() {
#ifdef __linux__
    std::uint64_t expirations = 0;
    if (::read(m_timerFd, &expirations, sizeof expirations) != sizeof expirations) {
        return;  // nothing expired (disarmed or re-armed meanwhile)
    }
    m_notifier->setEnabled(false);
#endif
    fire();
}

void WindowTimer::fire() {
    if (!m_active || m_inTick) return;
    const qint64 now = m_clock();
    if (now < m_nextNs) {
        arm(m_nextNs);  // woken before the deadline: not a tick yet
        return;
    }
    // Every deadline that has gone by (a stall, in the handler or elsewhere) merges into this
    // one tick: the schedule goes on from the last of them.
    const qint64 periodNs = m_periodMs * kNsPerMs;
    m_nextNs += (now - m_nextNs) / periodNs * periodNs;
    m_inTick = true;
    m_onTick();  // may stop or restart this timer, or open a modal box
    m_inTick = false;
    if (!m_active) return;
    if (!m_restarted) m_nextNs += m_periodMs * kNsPerMs;  // a restart inside the tick made a new schedule
    m_restarted = false;
    armNext();
}
