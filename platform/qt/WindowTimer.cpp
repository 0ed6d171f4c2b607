#include "WindowTimer.h"

#include <algorithm>
#include <utility>

namespace {
// How far behind a tick may fall before the schedule starts again from now.
constexpr qint64 kMaxCatchUpPeriods = 4;
}  // namespace

WindowTimer::WindowTimer(std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_onTick(std::move(onTick)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowTimer::fire);
    m_clock.start();
}

void WindowTimer::start(int periodMs) {
    m_periodMs = std::max(periodMs, 1);
    m_active = true;
    m_nextMs = m_clock.elapsed() + m_periodMs;
    m_restarted = m_inTick;
    if (!m_inTick) armNext();  // inside a tick, the tick arms it when it returns
}

void WindowTimer::stop() {
    m_active = false;
    m_timer.stop();
}

void WindowTimer::armNext() {
    const qint64 now = m_clock.elapsed();
    if (now - m_nextMs > kMaxCatchUpPeriods * m_periodMs) {
        m_nextMs = now + m_periodMs;  // too far behind: no burst of missed ticks
    }
    m_timer.start(static_cast<int>(std::max<qint64>(m_nextMs - now, 0)));
}

void WindowTimer::fire() {
    if (!m_active || m_inTick) return;
    m_inTick = true;
    m_onTick();  // may stop or restart this timer, or open a modal box
    m_inTick = false;
    if (!m_active) return;
    if (!m_restarted) m_nextMs += m_periodMs;  // a restart inside the tick made a new schedule
    m_restarted = false;
    armNext();
}
