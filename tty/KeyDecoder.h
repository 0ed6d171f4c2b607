// KeyDecoder: turns the bytes a terminal sends into keys, as the common terminals send them;
// the local terminal and every viewer of the server read their keys through it.
//
// Arrows, Home and End in their CSI and SS3 forms (ESC [ A, ESC O A, ESC [ H, ESC [ 1 ~,
// ESC [ 7 ~, ESC [ F, ESC [ 4 ~, ESC [ 8 ~, ESC O H...), Page Up and Down; the keypad's + and -
// (ESC O k, ESC O m) and digits. A key with a modifier (ESC [ 1 ; 5 C), Alt and a key (ESC q)
// and any other sequence are read whole and come out as unknown, so no byte of them is taken
// for a key. An ESC alone is the Esc key only when no byte follows within the escape timeout,
// so an arrow split over a slow link never reads as Esc. An unfinished sequence is given up at
// kMaxSequence bytes or after the timeout; the rest of a sequence given up by length, up to its
// final byte, is dropped as it comes, so no input makes the decoder hold or rescan more.
#pragma once

#include <chrono>
#include <cstddef>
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
    static constexpr std::size_t kMaxSequence = 16;

    // Bytes read at now; returns the keys they complete.
    std::vector<Key> Feed(std::string_view bytes, Clock::time_point now);
    // The keys a timeout completes by now (an Esc alone, or the prefix of a broken sequence).
    std::vector<Key> Expire(Clock::time_point now);
    // When Expire has something to do, if ever.
    std::optional<Clock::time_point> Deadline() const;

private:
    void Byte(char c, std::vector<Key>& out);
    // The pending bytes are a whole sequence: its key.
    Key Finish() const;

    std::string m_pending;     // an unfinished sequence, ESC first; never more than kMaxSequence
    bool m_bSkipping = false;  // dropping the rest of a sequence given up by length
    Clock::time_point m_since{};
};

}  // namespace tty
