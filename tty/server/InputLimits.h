// InputLimits: what a connection may send before it is closed. Input is counted over a sliding
// window of a little more than one second (65 slots of 1/64 s), so no second anywhere in the
// connection lets more than the rate through, and a quiet minute saves nothing for a burst;
// option negotiations are counted over the whole connection.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tty::server {

struct InputLimitSettings {
    std::size_t bytesPerSecond = 4096;
    int negotiations = 100;
};

class InputLimits {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSlotsPerSecond = 64;

    InputLimits(InputLimitSettings settings, Clock::time_point start);

    // false once more than the rate came within one window.
    bool TakeBytes(std::size_t count, Clock::time_point now);
    // false once more negotiations than allowed were received.
    bool TakeNegotiation();

private:
    InputLimitSettings m_settings;
    Clock::time_point m_start;
    std::array<std::size_t, kSlotsPerSecond + 1> m_slots{};
    std::int64_t m_currentSlot = 0;
    int m_negotiations = 0;
};

}  // namespace tty::server
