// A terminal stream's text: UTF-8 or CP437 decided once from its first 64 KiB, the controls a
// terminal acts on kept, and the same UTF-8 out however the stream is cut into pieces.
#include "StreamText.h"

#include "Picture.h"

#include <gtest/gtest.h>

using film::Encoding;
using film::StreamText;

namespace {

// UTF-8 bytes of one code point, built with film::AppendUtf8 so the expected texts do not restate
// byte values.
std::string Utf8Of(char32_t ch) {
    std::string out;
    film::AppendUtf8(out, ch);
    return out;
}

TEST(StreamText, TheEncodingIsDecidedFromTheFirst64KiB) {
    // Exactly kSampleBytes of ASCII, used to place a bad byte just inside or just past the sample.
    const std::string ascii64k(StreamText::kSampleBytes, 'a');
    struct Case {
        const char* name;
        std::string sample;
        Encoding requested;
        Encoding expected;
    };
    // Any invalid sequence within the sample picks cp437: a lone continuation, an overlong form, a
    // surrogate, a code point past U+10FFFF, or a sequence broken early. A sequence cut only by
    // the sample's end still counts as UTF-8, since the bytes that would finish it lie beyond. A
    // requested encoding other than automatic comes back unchanged.
    const Case cases[] = {
        {"empty", "", Encoding::automatic, Encoding::utf8},
        {"ASCII with controls", "\x1b[1;1Hhello\r\n\x07", Encoding::automatic, Encoding::utf8},
        {"UTF-8 of every length", "\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", Encoding::automatic,
         Encoding::utf8},
        {"IBM box drawing", "\xc9\xcd\xcd\xbb", Encoding::automatic, Encoding::cp437},
        {"a lone continuation byte", "ab\x80", Encoding::automatic, Encoding::cp437},
        {"an overlong slash", "\xc0\xaf", Encoding::automatic, Encoding::cp437},
        {"a surrogate", "\xed\xa0\x80", Encoding::automatic, Encoding::cp437},
        {"past U+10FFFF", "\xf4\x90\x80\x80", Encoding::automatic, Encoding::cp437},
        {"a sequence broken by ASCII", "\xe2\x94x", Encoding::automatic, Encoding::cp437},
        {"a sequence cut by the sample's end", "ok \xe2\x94", Encoding::automatic, Encoding::utf8},
        {"a bad byte past 64 KiB", ascii64k + "\xb3", Encoding::automatic, Encoding::utf8},
        {"a bad byte at the last place", ascii64k.substr(1) + "\xb3", Encoding::automatic, Encoding::cp437},
        {"cp437 asked for", "\xc3\xa9", Encoding::cp437, Encoding::cp437},
        {"utf-8 asked for", "\xc9\xcd", Encoding::utf8, Encoding::utf8},
        {"cp1252 asked for", "abc", Encoding::cp1252, Encoding::cp1252},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamText::Decide(c.sample, c.requested), c.expected) << c.name;
        // The constructor given the sample makes the same choice as Decide.
        EXPECT_EQ(StreamText(c.sample, c.requested).GetEncoding(), c.expected) << c.name;
    }
}

struct ConvertCase {
    const char* name;
    Encoding encoding;
    std::string bytes;
    std::string utf8;  // what the whole stream converts to
};

// In the broken UTF-8 case, a lone continuation and a sequence cut short by c each give one
// U+FFFD, while each byte of the overlong pair gives its own. In cp437, bytes 0x0e and 0x0f pass
// through as kept controls while the other C0 bytes become glyphs. In cp1252 the undefined bytes
// 0x81 and 0x9d become U+FFFD.
const ConvertCase kConvertCases[] = {
    {"UTF-8 passes through", Encoding::utf8, "\x1b[31m\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80\r\n",
     "\x1b[31m\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80\r\n"},
    {"broken UTF-8 becomes U+FFFD", Encoding::utf8,
     "a\x80"
     "b\xe2\x94"
     "c\xc0\xaf",
     "a" + Utf8Of(0xFFFD) + "b" + Utf8Of(0xFFFD) + "c" + Utf8Of(0xFFFD) + Utf8Of(0xFFFD)},
    {"IBMgraphics walls and a door", Encoding::cp437, "\x1b[H\xc9\xcd\xbb\r\n\xba\xfe\xba\x08",
     "\x1b[H" + Utf8Of(0x2554) + Utf8Of(0x2550) + Utf8Of(0x2557) + "\r\n" + Utf8Of(0x2551) + Utf8Of(0x25A0) +
         Utf8Of(0x2551) + "\x08"},
    {"CP437 glyphs of C0 bytes a terminal ignores", Encoding::cp437, "\x01\x10\x1e\x0e\x0f",
     Utf8Of(0x263A) + Utf8Of(0x25BA) + Utf8Of(0x25B2) + "\x0e\x0f"},
    {"cp1252 never yields a C1 control", Encoding::cp1252, "\x80\x81\x9d\xe9",
     Utf8Of(0x20AC) + Utf8Of(0xFFFD) + Utf8Of(0xFFFD) + Utf8Of(0xE9)},
};

// cuts are ascending byte offsets into bytes. Each piece goes through one converter in turn, and
// Finish flushes what it still holds, so the output must match the whole stream's.
std::string ConvertPieces(Encoding encoding, const std::string& bytes, const std::vector<std::size_t>& cuts) {
    StreamText text(encoding);
    std::string out;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // A cut equal to the one before makes an empty piece, which must add nothing.
        text.Convert(std::string_view(bytes).substr(from, cut - from), out);
        from = cut;
    }
    text.Convert(std::string_view(bytes).substr(from), out);
    text.Finish(out);
    return out;
}

TEST(StreamText, EveryCutOfTheStreamGivesTheSameText) {
    for (const ConvertCase& c : kConvertCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertPieces(c.encoding, c.bytes, {}), c.utf8);
        // Every one and every two cuts, empty pieces included.
        for (std::size_t i = 0; i <= c.bytes.size(); ++i) {
            EXPECT_EQ(ConvertPieces(c.encoding, c.bytes, {i}), c.utf8) << "cut at " << i;
            for (std::size_t j = i; j <= c.bytes.size(); ++j) {
                EXPECT_EQ(ConvertPieces(c.encoding, c.bytes, {i, j}), c.utf8) << "cuts at " << i << ", " << j;
            }
        }
        // A byte at a time.
        std::vector<std::size_t> each;
        // Cuts at 1 up to size - 1 give one piece for each byte.
        for (std::size_t i = 1; i < c.bytes.size(); ++i) each.push_back(i);
        EXPECT_EQ(ConvertPieces(c.encoding, c.bytes, each), c.utf8);
    }
}

TEST(StreamText, WhatIsHeldBackCarriesToAFreshConverter) {
    // A four-byte sequence between two ASCII bytes, so the cuts fall before, inside and after it.
    const std::string bytes = "x\xf0\x9f\x98\x80y";
    const std::string whole = ConvertPieces(Encoding::utf8, bytes, {});
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        StreamText first(Encoding::utf8);
        std::string out;
        first.Convert(std::string_view(bytes).substr(0, cut), out);
        // Only an unfinished sequence is held back, which is at most three bytes of a four-byte
        // one.
        EXPECT_LE(first.Pending().size(), 3u);
        StreamText second(Encoding::utf8);
        // Restore loads the held bytes into the second converter, which then finishes the sequence
        // as if no cut had been made.
        second.Restore(first.Pending());
        second.Convert(std::string_view(bytes).substr(cut), out);
        second.Finish(out);
        EXPECT_EQ(out, whole) << "cut at " << cut;
    }
    // An unfinished sequence at the end of the stream shows as U+FFFD.
    StreamText text(Encoding::utf8);
    std::string out;
    text.Convert("a\xe2\x94", out);
    EXPECT_EQ(out, "a");
    text.Finish(out);
    EXPECT_EQ(out, std::string("a") + Utf8Of(0xFFFD));
    // Finish leaves nothing held.
    EXPECT_EQ(text.Pending(), "");
}

TEST(StreamText, Cp437KeepsTheControlsATerminalActsOn) {
    // The controls a terminal acts on, which cp437 passes through unchanged.
    const std::string kept = {'\x00', '\x05', '\x07', '\x08', '\x09', '\x0a', '\x0b', '\x0c',
                              '\x0d', '\x0e', '\x0f', '\x18', '\x1a', '\x1b', '\x7f'};
    for (int b = 0; b < 0x100; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const bool control = b < 0x20 || b == 0x7f;
        const bool keep = kept.find(static_cast<char>(byte)) != std::string::npos;
        EXPECT_EQ(StreamText::KeptControl(byte), keep) << b;
        StreamText text(Encoding::cp437);
        std::string out;
        text.Convert(std::string(1, static_cast<char>(byte)), out);
        // Kept controls and printable ASCII pass through; every other byte becomes its cp437
        // glyph.
        if (keep || (!control && b < 0x80)) {
            EXPECT_EQ(out, std::string(1, static_cast<char>(byte))) << b;
        } else {
            // A glyph: printable, never a C0 or C1 control.
            EXPECT_EQ(out, Utf8Of(film::Cp437ToUnicode(byte))) << b;
            // A value of U+00A0 or above rules out C0, DEL and the C1 range 0x80 to 0x9F.
            EXPECT_GE(film::Cp437ToUnicode(byte), 0xA0u) << b;
        }
    }
}

}  // namespace
