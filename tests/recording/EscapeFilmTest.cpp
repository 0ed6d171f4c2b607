// The escape-code films: the line speed's arithmetic, VT100 animations (onlcr, their encodings,
// size and times), ANSI art (SAUCE, CP437, the DOS console's rules, the tall canvas), and the
// detection of both against every format that was there before them.
#include "Emulator.h"
#include "EscapeFilm.h"
#include "EscapeFixtures.h"
#include "LineSpeed.h"
#include "OpenIndexed.h"
#include "RecordingBytes.h"
#include "TempFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

namespace {

using recordingtest::SauceBytes;
using recordingtest::SauceFields;

// Opened whole: the frames are known at once, and the keyframes are built too.
std::unique_ptr<film::Film> Open(const std::string& path, const film::OpenOptions& options = {}) {
    return recordingtest::OpenWhole(path, options);
}

// A baud of 0 plays the whole stream as a single frame that starts at time 0, as the LineSpeed
// case of 0 baud and 5000 bytes shows. The last frame is therefore the finished picture.
film::OpenOptions AtOnce() {
    film::OpenOptions options;
    options.baud = 0;
    return options;
}

// The finished picture of a file's bytes, opened as its name says.
film::Picture Finished(const TempDir& dir, const std::string& name, const std::string& bytes,
                       film::OpenOptions options = AtOnce()) {
    // If the open fails, an empty Picture comes back. The callers' Row and size checks then fail
    // with readable values instead of indexing a missing film.
    const auto f = Open(dir.Write(name, bytes), options);
    if (!f) return {};
    // FramesKnown() - 1 is the last frame. With AtOnce that is frame 0, which holds every byte of
    // the file.
    return f->ReadPicture(f->FramesKnown() - 1);
}

std::string Row(const film::Picture& p, std::size_t r) {
    // A row past the end gives a marker text rather than throwing. EXPECT_EQ can then print a
    // mismatch instead of the test stopping.
    if (r >= p.rows.size()) return "(no row " + std::to_string(r) + ")";
    std::string text = p.RowText(r);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Only trailing blanks are trimmed, so leading spaces stay significant. The --size case relies
    // on this: it expects 94 spaces before "end".
    return text;
}

// The cases show the rules. A baud rate carries a tenth of its value in bytes a second, and a
// frame is a thirtieth of a second. For example, 9600 gives 960 bytes a second and 32 bytes a
// frame, and 2880 bytes make 90 frames. A part-filled frame counts whole, so 2881 bytes make 91. A
// frame holds at least one byte. A byte's time follows from the line speed, not from the frame
// count: at 110 baud byte 11 starts at 1 s. At 56000 baud, 5600 / 30 is 186.7, rounded to 187.
TEST(LineSpeed, Arithmetic) {
    struct Case {
        int baud;
        std::uint64_t bytes;
        std::uint64_t frameBytes;
        std::uint64_t frames;
        std::uint64_t byte;  // and the line time it starts at
        std::uint64_t us;
    };
    const Case cases[] = {
        {9600, 2880, 32, 90, 960, 1000000},  // 960 bytes a second, 30 frames of 32
        {9600, 2881, 32, 91, 32, 33333},     // a last frame of one byte
        {2400, 2400, 8, 300, 240, 1000000},
        {300, 10, 1, 10, 3, 100000},    // a byte a frame, a thirtieth of a second each
        {110, 10, 1, 10, 11, 1000000},  // slower: a byte a frame, each longer than 1/30 s
        {115200, 11520, 384, 30, 11520, 1000000},
        {56000, 5600, 187, 30, 5600, 1000000},  // 186.7 bytes a frame, rounded
        {0, 5000, 5000, 1, 5000, 0},            // the end at once
        {0, 0, 1, 1, 0, 0},
        {9600, 0, 32, 1, 0, 0},  // an empty stream is one empty frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " baud, " + std::to_string(c.bytes) + " bytes");
        // Each case builds a fresh LineSpeed from the baud and the stream's length. The three
        // results below depend only on those two numbers.
        const film::LineSpeed speed(c.baud, c.bytes);
        EXPECT_EQ(speed.FrameBytes(), c.frameBytes);
        EXPECT_EQ(speed.Frames(), c.frames);
        EXPECT_EQ(speed.TimeOfByteUs(c.byte), c.us);
    }
}

TEST(VtAnimation, PlaysAtTheLineSpeed) {
    TempDir dir;
    // The file is 2880 bytes: 3 bytes of ESC [ H, then 2877 x's. That makes exactly 90 frames of
    // 32 bytes at 9600 baud, or 360 frames of 8 bytes at 2400.
    const std::string path = dir.Write("long.vt", "\x1b[H" + std::string(2880 - 3, 'x'));
    struct Case {
        int baud;
        std::uint64_t frames;
        std::uint64_t frame;  // its start and duration
        std::uint64_t startUs;
        std::uint64_t durationUs;
    };
    // Frame 30 starts at byte 960 at 9600 baud (30 × 32) and at byte 240 at 2400 baud (30 × 8).
    // Both are 1 s into the line. Frame 89 starts at byte 2848, which is 2.9666… s, rounded to
    // 2966667 us. Byte 32 comes to 33333 us, which truncates to the same value as rounding.
    const Case cases[] = {
        {9600, 90, 30, 1000000, 33333},
        {9600, 90, 89, 2966667, film::EmulatedFilm::kLastFrameUs},  // the last frame stays
        {2400, 360, 30, 1000000, 33333},
        {0, 1, 0, 0, film::EmulatedFilm::kLastFrameUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " baud");
        film::OpenOptions options;
        options.baud = c.baud;
        const auto f = Open(path, options);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetFormat(), film::Format::vt);
        // Known at once: the frames follow from the line speed, nothing is indexed.
        EXPECT_TRUE(f->AllKnown());
        EXPECT_EQ(f->FramesKnown(), c.frames);
        EXPECT_EQ(f->TimeOf(c.frame).startUs, c.startUs);
        EXPECT_EQ(f->TimeOf(c.frame).durationUs, c.durationUs);
    }
    // The frames draw the stream a frame's bytes at a time.
    const auto f = Open(path);
    ASSERT_TRUE(f);
    // With the default options frame 0 is 32 bytes: the 3-byte ESC [ H and 29 x's. Frame 1 adds 32
    // more, making 61.
    EXPECT_EQ(Row(f->ReadPicture(0), 0), std::string(29, 'x'));
    EXPECT_EQ(Row(f->ReadPicture(1), 0), std::string(61, 'x'));
}

TEST(VtAnimation, TextAndSize) {
    TempDir dir;
    film::OpenOptions cp437 = AtOnce();
    cp437.encoding = film::Encoding::cp437;
    film::OpenOptions sized = AtOnce();
    sized.size = std::pair<int, int>{100, 30};
    struct Case {
        const char* name;
        std::string bytes;
        film::OpenOptions options;
        std::size_t row;
        std::string text;
    };
    // In the --size case, ESC [ 30 ; 95 H is 1-based, so "end" starts on row index 29 after 94
    // blank columns. In the double-width case, "ab" is drawn as "a b" because each character fills
    // two cells.
    const Case cases[] = {
        {"bare LFs are CR LF (onlcr), not a staircase", "\x1b[Hone\ntwo\nthree", AtOnce(), 2, "three"},
        {"a CR LF draws the same", "\x1b[Hone\r\ntwo\r\nthree", AtOnce(), 1, "two"},
        {"UTF-8", "\x1b[Hcaf\xc3\xa9 \xe2\x94\x80", AtOnce(), 0, "caf\xc3\xa9 \xe2\x94\x80"},
        {"Windows-1252 when not UTF-8", "\x1b[Hcaf\xe9 \x93quoted\x94", AtOnce(), 0,
         "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d"},
        {"--encoding wins", "\x1b[Hcaf\x82", cp437, 0, "caf\xc3\xa9"},
        {"DEC line drawing through ESC ( 0", "\x1b[H\x1b(0lqk\x1b(Bx", AtOnce(), 0,
         "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90x"},
        {"and through SO and SI",
         "\x1b[H\x1b)0a\x0elqk\x0f"
         "b",
         AtOnce(), 0,
         "a\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"
         "b"},
        {"a double-width line spans twice the columns", "\x1b[H\x1b#6ab", AtOnce(), 0, "a b"},
        {"--size", "\x1b[30;95Hend", sized, 29, std::string(94, ' ') + "end"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by appends: GCC 12 at -O3 sees a false overlap in "literal" + std::string.
        std::string name = std::to_string(n++);
        // The name comes out as "t0.vt", "t1.vt" and so on, so each case writes its own file.
        name.insert(0, 1, 't');
        name += ".vt";
        const film::Picture p = Finished(dir, name, c.bytes, c.options);
        EXPECT_EQ(Row(p, c.row), c.text);
        // The default screen of 24 rows by 80 columns must hold whatever the bytes contain. Only
        // the --size option changes it.
        EXPECT_EQ(p.rows.size(), c.options.size ? 30u : 24u);
        EXPECT_EQ(p.rows.empty() ? 0u : p.rows[0].size(), c.options.size ? 100u : 80u);
    }
}

// The bytes as gzip, through zlib's own file writer.
std::string Gzipped(const TempDir& dir, const std::string& name, const std::string& bytes) {
    // The path, not the compressed bytes, is returned, because OpenFilm reads the file itself. The
    // ".gz" name says nothing of the format inside.
    const std::string path = dir.Join(name);
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    return path;
}

// The cases give the order of detection. A file with a format's own header stays that format even
// when it holds escapes or has a .vt or .ans name. Otherwise a SAUCE record means ANSI art
// whatever the name. Escapes, or a .vt name, mean a VT100 animation. A .ans name in either letter
// case means ANSI art. Plain text with --lines is fixed. Plain text with none of these fits
// nothing. A forced --format overrides all of this.
TEST(EscapeFilm, DetectionLeavesTheOtherFormatsAlone) {
    TempDir dir;
    const std::string escapes = "\x1b[2J\x1b[1;31mart\x1b[0m\n";
    SauceFields fields;
    fields.title = "t";
    film::OpenOptions lines;
    lines.lines = 2;
    film::OpenOptions forcedAnsi;
    forcedAnsi.format = film::Format::ansi;
    film::OpenOptions forcedFixed;
    forcedFixed.format = film::Format::fixed;
    forcedFixed.lines = 1;
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        film::OpenOptions options;
        std::optional<film::Format> format;  // nullopt: fits no format
    };
    const Case cases[] = {
        {"ours, holding escapes and named .vt",
         "ours.vt",
         "-------- t\n" + escapes + "-------- t\nb\n",
         {},
         film::Format::zentrope},
        {"a count-line film holding escapes", "count.ans", "3\n" + escapes + "b\n", {}, film::Format::count},
        {"a ttyrec",
         "rec.vt",
         recordingtest::TtyrecBytes({{0, escapes}, {1000, "more"}}),
         {},
         film::Format::ttyrec},
        {"an asciicast",
         "rec.ans",
         "{\"version\": 2, \"width\": 80, \"height\": 24}\n[0.5, \"o\", \"\\u001b[1mhi\"]\n",
         {},
         film::Format::asciicast},
        {"escapes: a VT100 animation", "anim", escapes, {}, film::Format::vt},
        {"escapes named .ans: ANSI art", "art.ANS", escapes, {}, film::Format::ansi},
        {"SAUCE: ANSI art, whatever the name",
         "art.vt",
         escapes + SauceBytes(fields),
         {},
         film::Format::ansi},
        {"SAUCE on plain text", "art", "plain\r\n" + SauceBytes(fields), {}, film::Format::ansi},
        {"plain text named .vt", "plain.vt", "just text\n", {}, film::Format::vt},
        {"plain text named .ans", "plain.ans", "just text\n", {}, film::Format::ansi},
        {"plain text fits nothing", "plain", "just text\n", {}, std::nullopt},
        {"plain text with --lines is fixed", "plain", "just text\nand more\n", lines, film::Format::fixed},
        {"escapes win over --lines", "anim2", escapes, lines, film::Format::vt},
        {"an ESC without a sequence is text", "esc", "a\x1b\n", {}, std::nullopt},
        {"--format ansi", "forced.vt", escapes, forcedAnsi, film::Format::ansi},
        {"--format fixed", "forced2.vt", escapes, forcedFixed, film::Format::fixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const film::OpenResult opened = film::OpenFilm(dir.Write(c.file, c.bytes), c.options);
        // For text that fits no format, only the absence of a film is checked. The error text may
        // say anything.
        if (!c.format) {
            EXPECT_FALSE(opened.film);
            continue;
        }
        ASSERT_TRUE(opened.film) << opened.error;
        EXPECT_EQ(opened.film->GetFormat(), *c.format);
    }
    // Compressed: chosen on what it holds.
    const film::OpenResult vt = film::OpenFilm(Gzipped(dir, "anim.gz", escapes), {});
    ASSERT_TRUE(vt.film) << vt.error;
    EXPECT_EQ(vt.film->GetFormat(), film::Format::vt);
    const film::OpenResult ans = film::OpenFilm(Gzipped(dir, "art.gz", escapes + SauceBytes(fields)), {});
    ASSERT_TRUE(ans.film) << ans.error;
    EXPECT_EQ(ans.film->GetFormat(), film::Format::ansi);
}

TEST(AnsiArt, Sauce) {
    TempDir dir;
    struct Case {
        const char* name;
        SauceFields fields;
        std::string art;
        std::string title;
        std::size_t rows;
        std::size_t cols;
    };
    SauceFields full;
    full.title = "Tr\x82s bien";  // CP437
    full.author = "artist";
    full.group = "group";
    full.comments = {"SECRET COMMENT", "another"};
    SauceFields wide;
    wide.width = 132;
    wide.lines = 40;
    SauceFields authorOnly;
    authorOnly.author = "someone";
    authorOnly.width = 0;  // not given: 80
    SauceFields ansimation;
    ansimation.fileType = 2;
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "line " + std::to_string(i) + "\r\n";
    // The display title joins the title, "by" and the author, and puts the group in parentheses.
    // Missing parts are left out, and with no fields the title is empty. A SAUCE record with no
    // size gives 25 rows of 80. TInfo1 and TInfo2 override both. The thirty CR LF lines need 31
    // rows, because the cursor ends on the row after the last line. An ANSImation (fileType 2)
    // stays on 25 rows.
    const Case cases[] = {
        {"title, author and group; the comments are not art", full, "art\r\n",
         "Tr\xc3\xa9s bien by artist (group)", 25, 80},
        {"TInfo1 is the width, TInfo2 the height", wide, "art\r\n", "", 40, 132},
        {"no width: 80", authorOnly, "art\r\n", "by someone", 25, 80},
        {"an ANSImation plays on 25 rows", ansimation, thirty, "", 25, 80},
        {"art taller than the screen grows the canvas", SauceFields{}, thirty, "", 31, 80},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f =
            Open(dir.Write("a" + std::to_string(n++) + ".ans", c.art + SauceBytes(c.fields)), AtOnce());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->DisplayTitle(), c.title);
        const film::Picture p = f->ReadPicture(0);
        EXPECT_EQ(p.rows.size(), c.rows);
        EXPECT_EQ(p.rows.empty() ? 0 : p.rows[0].size(), c.cols);
        // Every row is searched, so neither the comment block nor the record's own "SAUCE" marker
        // may have been drawn anywhere on the canvas.
        for (std::size_t r = 0; r < p.rows.size(); ++r) {
            EXPECT_EQ(Row(p, r).find("SECRET"), std::string::npos);
            EXPECT_EQ(Row(p, r).find("SAUCE"), std::string::npos);
        }
    }
}

TEST(AnsiArt, DosConsoleRules) {
    TempDir dir;
    SauceFields iceFields;
    iceFields.flags = 1;
    const std::string ice = SauceBytes(iceFields);
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t row;
        std::string text;
        std::size_t col;  // the cell whose style is checked
        film::Style style;
    };
    // The colours are the 16 basic ones, and bright is the base plus 8. So bold red, 1, becomes 9,
    // and bold grey, 7, becomes 15. With iCE, blink on background 1 becomes background 9 with no
    // blink attribute.
    const auto style = [](int fg, int bg, std::uint8_t attributes = 0) {
        film::Style s;
        s.foreground = film::Color::Basic(fg);
        s.background = film::Color::Basic(bg);
        s.attributes = attributes;
        return s;
    };
    // In the full-line case, 80 x's fill row 0 and the cursor moves to row 1 at once. The CR LF
    // then leaves row 1 blank and "next" lands on row 2. In the TAB case, the tab moves from
    // column 1 to column 8 and BS steps back onto the 'b'. The 'c' overwrites it, leaving seven
    // spaces between 'a' and 'c'.
    const Case cases[] = {
        {"a full line wraps at once: its CR LF leaves a blank line", std::string(80, 'x') + "\r\nnext", 2,
         "next", 0, style(7, 0)},
        {"ESC [ 2 J homes the cursor", "one\r\ntwo\r\n\x1b[2Jhome", 0, "home", 0, style(7, 0)},
        {"bold with 30-37 is bright", "\x1b[1;31mred", 0, "red", 0, style(9, 0, film::kBold)},
        {"bold on the default grey is white", "\x1b[0m\x1b[1mA", 0, "A", 0, style(15, 0, film::kBold)},
        {"bold on 37 is white", "\x1b[0;1;37mB", 0, "B", 0, style(15, 0, film::kBold)},
        {"bold with the default colour, 39, is white", "\x1b[1;31;39mC", 0, "C", 0,
         style(15, 0, film::kBold)},
        {"bold ended is grey again", "\x1b[1m\x1b[22mD", 0, "D", 0, style(7, 0)},
        {"ESC [ s and ESC [ u save and restore the position", "ab\x1b[s\x1b[5;5Hxy\x1b[uZ", 0, "abZ", 2,
         style(7, 0)},
        {"ESC [ u keeps the pen", "\x1b[31ma\x1b[s\x1b[32m\x1b[ub", 0, "ab", 1, style(2, 0)},
        {"ESC [ u with nothing saved goes home", "\r\n  x\x1b[uh", 0, "h", 0, style(7, 0)},
        {"grey on black by default", "plain", 0, "plain", 0, style(7, 0)},
        {"ANSI music is skipped",
         "a\x1b[MFT120 O3 L8 GGG\x0e"
         "b\x1b[NMS L4 C\x0e"
         "c",
         0, "abc", 0, style(7, 0)},
        {"a CSI M with a count deletes lines", "top\r\nnext\x1b[1;1H\x1b[1M", 0, "next", 0, style(7, 0)},
        {"iCE: blink is a bright background", "\x1b[5;41mX" + ice, 0, "X", 0, style(7, 9)},
        {"blink stays blink without iCE", "\x1b[5;41mX", 0, "X", 0, style(7, 1, film::kBlink)},
        {"CP437 blocks and glyphs", "\xdb\xb0\xb1\xb2\x01\x7f\xc9\xcd", 0,
         "\xe2\x96\x88\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x98\xba\xe2\x8c\x82\xe2\x95\x94\xe2\x95\x90",
         0, style(7, 0)},
        {"TAB and BS are controls",
         "a\tb\x08"
         "c",
         0, "a       c", 0, style(7, 0)},
        {"NUL and, with SAUCE, 0x1A show nothing",
         std::string("a\0b\x1a"
                     "c",
                     5) +
             SauceBytes({}),
         0, "abc", 0, style(7, 0)},
        {"without SAUCE a 0x1A ends the art, as TYPE stopped there",
         "ab\x1a"
         "cd",
         0, "ab", 0, style(7, 0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        film::OpenOptions options = AtOnce();
        // Every case here turns the cursor off, unlike Finished's default options.
        options.showCursor = false;
        const film::Picture p = Finished(dir, "r" + std::to_string(n++) + ".ans", c.bytes, options);
        EXPECT_EQ(Row(p, c.row), c.text);
        ASSERT_LT(c.row, p.rows.size());
        ASSERT_LT(c.col, p.rows[c.row].size());
        // The style is compared at the case's own column. For ESC [ u, that is the cell written
        // after the restore, which keeps the pen set after the save (green, 2).
        EXPECT_EQ(p.rows[c.row][c.col].style, c.style);
    }
}

TEST(AnsiArt, DosEndSoughtWithinItsBound) {
    TempDir dir;
    // The 0x1A is the file's 100th byte: a search of 100 bytes finds it, one of 99 does not.
    const std::string path = dir.Write("bound.ans", std::string(98, 'x') + "y\x1a\r\ncredits");
    struct Case {
        std::uint64_t bound;
        std::string credits;  // the row after the art's
        std::string notice;
    };
    // With a bound of 99 the search misses the 0x1A. The art then runs on, "credits" shows on row
    // 2 and a notice is set. The default bound, kDosEndSearchBytes, is expected to find the 0x1A
    // at byte 100, like a bound of exactly 100.
    const Case cases[] = {
        {100, "", ""},
        {99, "credits", "no Ctrl-Z in 99 bytes"},
        {film::kDosEndSearchBytes, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a bound of " + std::to_string(c.bound));
        std::string error;
        // The format is forced to ansi and the settings are left default. Only the last argument,
        // the search bound, varies between cases.
        const auto f = film::OpenEscapeFilm(path, film::Format::ansi, AtOnce(), error, {}, c.bound);
        ASSERT_TRUE(f) << error;
        while (f->IndexWorkLeft()) f->Index(1 << 20);
        const film::Picture p = f->ReadPicture(f->FramesKnown() - 1);
        EXPECT_EQ(Row(p, 1), std::string(18, 'x') + "y");
        EXPECT_EQ(Row(p, 2), c.credits);
        EXPECT_EQ(f->IndexWarning(), c.notice);
    }
}

TEST(AnsiArt, TallCanvasUpToItsBound) {
    TempDir dir;
    struct Case {
        int lines;
        std::size_t rows;
        std::size_t lastRow;  // where the last line is
        std::string top;
    };
    const int bound = film::Emulator::kMaxRows;
    const Case cases[] = {
        {10, 25, 9, "line 0"},
        {60, 61, 59, "line 0"},
        {bound + 50, static_cast<std::size_t>(bound), static_cast<std::size_t>(bound - 2), "line 51"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        std::string art;
        for (int i = 0; i < c.lines; ++i) art += "line " + std::to_string(i) + "\r\n";
        // Each line count gets its own file name. Finished opens it with AtOnce, so the single
        // frame is the finished canvas.
        const film::Picture p = Finished(dir, "tall" + std::to_string(c.lines) + ".ans", art);
        EXPECT_EQ(p.rows.size(), c.rows);
        EXPECT_EQ(Row(p, 0), c.top);
        EXPECT_EQ(Row(p, c.lastRow), "line " + std::to_string(c.lines - 1));
    }
}

}  // namespace
