// KeyDecoder: turns the bytes a terminal sends into keys, as the common terminals send them.
//
// Arrows, Home and End in their CSI and SS3 forms (ESC [ A, ESC O A, ESC [ H, ESC [ 1 ~,
// ESC [ 7 ~, ESC [ F, ESC [ 4 ~, ESC [ 8 ~, ESC O H...), with modifiers ignored; the keypad's
// + and - (ESC O k, ESC O m) as + and -. An ESC alone is the Esc key only when no byte follows
// within the escape timeout, so an arrow split over a slow link never reads as Esc.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

enum class KeyCode { character, escape, up, down, left, right, home, end, pageUp, pageDown, unknown };

struct Key {
    KeyCode code = KeyCode::unknown;
    char32_t ch = 0;  // for KeyCode::character: the byte (or a control byte, e.g. 0x03)
    bool operator==(const Key&) const = default;
};

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kEscapeTimeout{50};

    // Bytes read at now; returns the keys they complete.
    std::vector<Key> Feed(std::string_view bytes, Clock::time_point now);
    // The keys a timeout completes by now (an Esc alone, or the prefix of a broken sequence).
    std::vector<Key> Expire(Clock::time_point now);
    // When Expire has something to do, if ever.
    std::optional<Clock::time_point> Deadline() const;

private:
    // Decodes m_pending; stops at an incomplete sequence unless flush.
    void Decode(std::vector<Key>& out, bool flush);

    std::string m_pending;
    Clock::time_point m_since{};
};

}  // namespace tty
