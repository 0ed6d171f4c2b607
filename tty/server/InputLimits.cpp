/*
 * Counts a connection's input bytes into a ring of 65 slots, each 1/64 s long, and its
 * negotiations into one running total.
 */
#include "InputLimits.h"

#include <numeric>

namespace tty::server {

InputLimits::InputLimits(InputLimitSettings settings, Clock::time_point start)
    : m_settings(settings), m_start(start) {}

bool InputLimits::TakeBytes(std::size_t count, Clock::time_point now) {
    const auto slotLength =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds{1}) / kSlotsPerSecond;
    // Slot since start. For example, 100 ms after start gives 100 / 15.625 = slot 6. Times before
    // start fall in slot 0.
    const std::int64_t slot = now > m_start ? (now - m_start) / slotLength : 0;
    const auto slots = static_cast<std::int64_t>(m_slots.size());
    // Slots that fell out of the window are emptied (all of them after a long quiet).
    for (std::int64_t s = m_currentSlot + 1; s <= slot && s <= m_currentSlot + slots; ++s) {
        m_slots[static_cast<std::size_t>(s % slots)] = 0;
    }
    // A time older than the current slot adds to the current slot.
    if (slot > m_currentSlot) m_currentSlot = slot;
    m_slots[static_cast<std::size_t>(m_currentSlot % slots)] += count;
    // The sum covers all 65 slots.
    return std::accumulate(m_slots.begin(), m_slots.end(), std::size_t{0}) <= m_settings.bytesPerSecond;
}

bool InputLimits::TakeNegotiation() {
    return ++m_negotiations <= m_settings.negotiations;
}

}  // namespace tty::server
