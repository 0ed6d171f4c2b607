// Keys as the common terminals send them, and the Esc that waits for the next byte.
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
    const std::pair<std::string, std::vector<Key>> cases[] = {
        {"\x1b[C\x1b[D", {Code(KeyCode::right), Code(KeyCode::left)}},
        {"\x1bOC\x1bOD", {Code(KeyCode::right), Code(KeyCode::left)}},
        {"\x1b[H\x1b[F", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"\x1b[1~\x1b[4~", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"\x1b[7~\x1b[8~", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"\x1bOH\x1bOF", {Code(KeyCode::home), Code(KeyCode::end)}},
        {"\x1b[1;5C\x1b[1;2H", {Code(KeyCode::right), Code(KeyCode::home)}},
        {"\x1bOk\x1bOm+-", {Char(U'+'), Char(U'-'), Char(U'+'), Char(U'-')}},
        {"\x1bOq", {Char(U'1')}},
        {" q5?\x03", {Char(U' '), Char(U'q'), Char(U'5'), Char(U'?'), Char(0x03)}},
        {"\x1b[5~\x1b[99~", {Code(KeyCode::pageUp), Code(KeyCode::unknown)}},
    };
    for (const auto& [bytes, keys] : cases) {
        tty::KeyDecoder decoder;
        EXPECT_EQ(decoder.Feed(bytes, Clock::now()), keys) << bytes.substr(1);
        EXPECT_FALSE(decoder.Deadline());
    }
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

    // Esc then a key at once: Alt and the key, read as the key.
    EXPECT_EQ(decoder.Feed("\x1bq", t0), std::vector<Key>{Char(U'q')});
    // Two Esc: the first alone at once, the second after the timeout.
    EXPECT_EQ(decoder.Feed("\x1b\x1b", t0), std::vector<Key>{Code(KeyCode::escape)});
    EXPECT_EQ(decoder.Expire(t0 + 60ms), std::vector<Key>{Code(KeyCode::escape)});
}

}  // namespace
