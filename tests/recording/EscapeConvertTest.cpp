// Escape-code films through the converter: to asciicast with the line speed's times, and to our
// format as text only, which the converter says.
#include "CastWriter.h"
#include "ConvertAtUnit.h"
#include "EscapeFixtures.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Strips only trailing spaces, so the comparisons below do not depend on how far a frame's line is
// filled out with spaces.
std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(EscapeConvert, ToAsciicastAtTheLineSpeed) {
    TempDir dir;
    // 960 bytes: a second at 9600 baud, 30 frames of 32 bytes that each draw more.
    std::string vt = "\x1b[H";
    while (vt.size() < 960) vt += "x\n"[vt.size() % 40 == 39];
    vt.resize(960);
    film::OpenOptions open;
    open.showCursor = false;
    film::OpenResult opened = film::OpenFilm(dir.Write("lines.vt", vt), open);
    ASSERT_TRUE(opened.film) << opened.error;
    ASSERT_EQ(opened.film->FramesKnown(), 30u);
    tty::ConvertOptions options;
    options.output = dir.Join("out.cast");
    const tty::ConvertResult result = tty::WriteCast(*opened.film, options);
    ASSERT_TRUE(result.ok) << result.message;

    film::OpenResult back = film::OpenFilm(options.output, open);
    ASSERT_TRUE(back.film) << back.error;
    while (!back.film->AllKnown()) back.film->Index(1 << 16);
    ASSERT_EQ(back.film->FramesKnown(), 30u);
    // Samples k = 0, 7, 14, 21 and 28. Frame k is expected at k/30 s, within 1000 us; frame 21,
    // for example, at 700000 us.
    for (std::uint64_t k = 0; k < 30; k += 7) {
        SCOPED_TRACE(k);
        // Each frame at its line time, to the millisecond a recording's index keeps.
        EXPECT_NEAR(static_cast<double>(back.film->TimeOf(k).startUs), static_cast<double>(k) * 1e6 / 30,
                    1000.0);
        const film::Picture want = opened.film->ReadPicture(k);
        const film::Picture got = back.film->ReadPicture(k);
        ASSERT_EQ(got.rows.size(), want.rows.size());
        // Only the rows' text is compared here, not their styles.
        for (std::size_t r = 0; r < want.rows.size(); ++r) EXPECT_EQ(got.RowText(r), want.RowText(r)) << r;
    }
}

TEST(EscapeConvert, ToOurFormatAsTextAndSaidSo) {
    TempDir dir;
    recordingtest::SauceFields sauce;
    sauce.title = "Piece";
    sauce.author = "artist";
    const std::string art = "\x1b[1;31m\xdb\xdb red blocks\x1b[0m\r\nplain line\r\n";
    film::OpenOptions open;
    open.showCursor = false;
    film::OpenResult opened =
        film::OpenFilm(dir.Write("piece.ans", art + recordingtest::SauceBytes(sauce)), open);
    ASSERT_TRUE(opened.film) << opened.error;
    const std::string output = dir.Join("out.txt");
    const tty::ConvertResult result = recordingtest::ConvertAtUnit(*opened.film, output, 100);
    ASSERT_TRUE(result.ok) << result.message;
    // The warning is matched only on the word colours, so the wording around it can change.
    EXPECT_NE(result.warning.find("colours"), std::string::npos) << result.warning;
    // 47 bytes at 9600 baud: two frames, 33 ms and then the last frame's second, 11 units.
    EXPECT_EQ(result.framesWritten, 11u);

    std::ifstream in(output, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The written file starts with a line naming the SAUCE title and author, checked up to the
    // first newline.
    EXPECT_EQ(written.substr(0, written.find('\n')), "-------- Piece by artist");
    film::OpenResult back = film::OpenFilm(output, {});
    ASSERT_TRUE(back.film) << back.error;
    while (!back.film->AllKnown()) back.film->Index(1 << 16);
    ASSERT_EQ(back.film->FramesKnown(), 11u);
    // Index 10 is the last of the 11 units, by which time both frames of the art have been drawn.
    const film::Frame last = back.film->ReadFrame(10);
    ASSERT_GE(last.lines.size(), 2u);
    // Only the text survives: the bold red codes are gone, and the block characters come out as
    // UTF-8.
    EXPECT_EQ(Trimmed(last.lines[0]), "\xe2\x96\x88\xe2\x96\x88 red blocks");
    EXPECT_EQ(Trimmed(last.lines[1]), "plain line");
}

}  // namespace
