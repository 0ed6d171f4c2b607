// Keys as the common terminals send them, the sequences that are no key of ours (modifiers,
// Alt, runaways), and the Esc that waits for the next byte. The local terminal and every viewer
// of the server read their keys through this one decoder.
#include "KeyDecoder.h"

#include <gtest/gtest.h>

namespace {

using tty::Key;
using tty::KeyCode;
using Clock = tty::KeyDecoder::Clock;
using namespace std::chrono_literals;

Key Char(char32_t c) {
    return Key{KeyCode::character, c};
}
Key Code(KeyCode c) {
    return Key{c, 0};
}

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
    const Key unknown = Code(KeyCode::unknown);
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<Key> keys;
    };
    const Row rows[] = {
        {"arrows, normal mode", "\x1b[C\x1b[D", {Code(KeyCode::right), Code(KeyCode::left)}},
        {"arrows, application mode", "\x1bOC\x1bOD", {Code(KeyCode::right), Code(KeyCode::left)}},
        {"Home and End, CSI", "\x1b[H\x1b[F", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"Home and End, vt", "\x1b[1~\x1b[4~", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"Home and End, rxvt", "\x1b[7~\x1b[8~", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"Home and End, SS3", "\x1bOH\x1bOF", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"up and down", "\x1b[A\x1b[B", {Code(KeyCode::up), Code(KeyCode::down)}},
        {"modified arrows and Home are not those keys",
         "\x1b[1;5C\x1b[1;2D\x1b[1;2H\x1b[1;5~",
         {unknown, unknown, unknown, unknown}},
        {"keypad plus and minus, application mode, and plain",
         "\x1bOk\x1bOm+-",
         {Char(U'+'), Char(U'-'), Char(U'+'), Char(U'-')}},
        {"keypad digit, application mode", "\x1bOq", {Char(U'1')}},
        {"F1 is no key of ours", "\x1bOP", {unknown}},
        {"plain keys and control bytes",
         " q5?\x03\x1a\r\x04",
         {Char(U' '), Char(U'q'), Char(U'5'), Char(U'?'), Char(0x03), Char(0x1A), Char(U'\r'), Char(0x04)}},
        {"Page Up, and a number that names nothing", "\x1b[5~\x1b[99~", {Code(KeyCode::pageUp), unknown}},
        {"a CSI ending in q is not q", "\x1b[1;5q", {unknown}},
        {"Alt-q is not q", "\x1bq", {unknown}},
        {"escape twice, then an arrow: the first escape is dropped", "\x1b\x1b[C", {Code(KeyCode::right)}},
        {"a control byte breaks a sequence and is read afresh",
         "\x1b[1\x1b[C",
         {unknown, Code(KeyCode::right)}},
        {"a runaway sequence is given up, dropped to its final byte, and the stream goes on",
         "\x1b[" + std::string(40, '1') + "q" + "q",
         {unknown, Char(U'q')}},
    };
    for (const Row& r : rows) {
        tty::KeyDecoder decoder;
        EXPECT_EQ(decoder.Feed(r.bytes, Clock::now()), r.keys) << r.name;
        EXPECT_FALSE(decoder.Deadline()) << r.name;
    }
}

TEST(KeyDecoder, ARunawaySequenceIsGivenUpByItsLengthNotByTime) {
    // 8 MB of parameter bytes after ESC [, in reads of 4 KiB, all at one instant: no timeout
    // can end it, only its length. It is one unknown key, and the stream goes on after its
    // final byte.
    const Clock::time_point t0 = Clock::now();
    tty::KeyDecoder decoder;
    std::vector<Key> keys = decoder.Feed("\x1b[", t0);
    const std::string parameters(4096, '1');
    for (int i = 0; i < 2048; ++i) {
        const std::vector<Key> more = decoder.Feed(parameters, t0);
        keys.insert(keys.end(), more.begin(), more.end());
    }
    EXPECT_EQ(keys, std::vector<Key>{Code(KeyCode::unknown)});
    EXPECT_EQ(decoder.Feed("~q", t0), std::vector<Key>{Char(U'q')});
    EXPECT_FALSE(decoder.Deadline());
    // A sequence of exactly the longest length still finishes as a key.
    const std::string longest = "\x1b[" + std::string(tty::KeyDecoder::kMaxSequence - 3, '1') + "~";
    EXPECT_EQ(decoder.Feed(longest, t0), std::vector<Key>{Code(KeyCode::unknown)});
    EXPECT_EQ(decoder.Feed(" ", t0), std::vector<Key>{Char(U' ')}) << "nothing was left to skip";
}

TEST(KeyDecoder, EscAloneOnlyAfterTheTimeout) {
    const Clock::time_point t0 = Clock::now();
    tty::KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", t0).empty());
    ASSERT_TRUE(decoder.Deadline());
    EXPECT_EQ(*decoder.Deadline(), t0 + 50ms);
    EXPECT_TRUE(decoder.Expire(t0 + 49ms).empty());
    EXPECT_EQ(decoder.Expire(t0 + 50ms), std::vector<Key>{Code(KeyCode::escape)});
    EXPECT_FALSE(decoder.Deadline());

    // An arrow split over two reads 40 ms apart is still an arrow, never Esc.
    EXPECT_TRUE(decoder.Feed("\x1b", t0).empty());
    EXPECT_TRUE(decoder.Expire(t0 + 40ms).empty());
    EXPECT_TRUE(decoder.Feed("[", t0 + 40ms).empty());
    EXPECT_TRUE(decoder.Expire(t0 + 80ms).empty());  // the timeout counts from the last byte
    EXPECT_EQ(decoder.Feed("D", t0 + 85ms), std::vector<Key>{Code(KeyCode::left)});

    // Esc then a key at once: Alt and the key, which is not the key.
    EXPECT_EQ(decoder.Feed("\x1bq", t0), std::vector<Key>{Code(KeyCode::unknown)});
    // Two Esc: the first dropped, the second alone after the timeout.
    EXPECT_TRUE(decoder.Feed("\x1b\x1b", t0).empty());
    EXPECT_EQ(decoder.Expire(t0 + 60ms), std::vector<Key>{Code(KeyCode::escape)});

    // An unfinished sequence is given up 50 ms after its last byte; what follows is read afresh.
    EXPECT_TRUE(decoder.Feed("\x1b[1;", t0).empty());
    EXPECT_TRUE(decoder.Expire(t0 + 49ms).empty());
    EXPECT_EQ(decoder.Expire(t0 + 50ms), std::vector<Key>{Code(KeyCode::unknown)});
    EXPECT_EQ(decoder.Feed("C", t0 + 60ms), std::vector<Key>{Char(U'C')});
}

}  // namespace
