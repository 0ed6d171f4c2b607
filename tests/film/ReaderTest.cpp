// Each reader on small fixtures: frames, durations, titles, the cut of long lines, folders, and
// what the automatic choice picks or refuses.
#include "CStdioFile.h"
#include "Compressors.h"
#include "FilePermissions.h"
#include "FilmTestSupport.h"
#include "FolderFilm.h"
#include "NaturalOrder.h"
#include "TempFiles.h"
#include "ZentropeFilm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using filmtest::AllFrames;
using filmtest::FrameLines;
using filmtest::OpenWhole;
using namespace std::string_literals;

namespace {

// One file to open and what reading it whole must give: its format, every frame's lines, and each
// frame's duration in microseconds.
struct FileCase {
    const char* name;
    std::string content;
    film::OpenOptions options;
    film::Format format;
    std::vector<FrameLines> frames;
    std::vector<std::uint64_t> durationsUs;  // empty: the film has none
};

TEST(Reader, FramesAndDurationsOfEachFormat) {
    using film::Format;
    // The durations show a count tick of 1/15 s, with each duration the difference of rounded
    // start times. For example, counts 1 and 1 give starts 0 and 66666 and an end of 133333, so
    // the durations are 66666 then 66667. A count of 0 gives 66666, like a count of 1. A count of
    // 99999999 ends at 65536 ticks, which is floor(65536000000 / 15) less the first frame's 66666.
    const FileCase cases[] = {
        {"ours: separator not shown",
         "-------- t\nA\nB\n-------- t\nC\nD\n",
         {},
         Format::zentrope,
         {{"A", "B"}, {"C", "D"}},
         {}},
        {"ours: CR LF, and a short last frame dropped",
         "--------\r\nA\r\n--------\r\nB\r\n--------\r\n",
         {},
         Format::zentrope,
         {{"A"}, {"B"}},
         {}},
        {"ours: a missing last line end",
         "--------\nA\n--------\nB",
         {},
         Format::zentrope,
         {{"A"}, {"B"}},
         {}},
        {"ours: Ctrl-Z ends the file",
         "--------\nA\n--------\nB\x1a\n--------\nC\n",
         {},
         Format::zentrope,
         {{"A"}, {"B"}},
         {}},
        {"count: durations 0 and large",
         "0\na\nb\n99999999\nc\nd\n",
         {{}, 2},
         Format::count,
         {{"a", "b"}, {"c", "d"}},
         {66666, 65536ull * 1000000 / 15 - 66666}},
        {"count: CR LF, no last line end, short last frame padded",
         "2\r\na\r\nb\r\n3\r\nc",
         {{}, 2},
         Format::count,
         {{"a", "b"}, {"c", ""}},
         {133333, 200000}},
        {"count: a line that is no duration ends the film",
         " 1 \na\nx\nb\n",
         {{}, 1},
         Format::count,
         {{"a"}},
         {66666}},
        {"count: 13 lines unless told",
         "1\n" + Lines("l", 13) + "1\n" + Lines("m", 13),
         {},
         Format::count,
         {{"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10", "l11", "l12"},
          {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"}},
         {66666, 66667}},
        {"fixed: every N lines, short last frame padded",
         "a\nb\nc\nd\ne",
         {{}, 2},
         Format::fixed,
         {{"a", "b"}, {"c", "d"}, {"e", ""}},
         {}},
        {"fixed: forced on a file of ours",
         "--------\nA\n",
         {Format::fixed, 1},
         Format::fixed,
         {{"--------"}, {"A"}},
         {}},
    };
    TempDir dir;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same file name, so only that case's content is read.
        auto film = OpenWhole(dir.Write("film.txt", c.content), c.options);
        ASSERT_TRUE(film);
        EXPECT_EQ(film->GetFormat(), c.format);
        EXPECT_EQ(AllFrames(*film), c.frames);
        EXPECT_EQ(film->HasDurations(), !c.durationsUs.empty());
        // The loop keeps both bounds, so a film with fewer frames than listed durations fails on
        // the frame comparison above instead of reading past its end.
        for (std::size_t k = 0; k < c.durationsUs.size() && k < film->FramesKnown(); ++k) {
            EXPECT_EQ(film->TimeOf(k).durationUs, c.durationsUs[k]) << "frame " << k;
        }
        // Consecutive frames meet: the second starts where the first ends, so durations do not
        // drift from start times.
        if (film->HasDurations() && film->FramesKnown() > 1) {
            const film::FrameTime first = film->TimeOf(0), second = film->TimeOf(1);
            EXPECT_EQ(second.startUs, first.startUs + first.durationUs);
        }
    }
}

// A film's text and how it is opened, and what the reader says of it.
struct SaysCase {
    const char* name;
    std::string content;
    film::OpenOptions options;
    const char* says;
};

// Recordings are told by their first bytes, plain or compressed, and play through the emulator:
// each output event a frame, the screen after it the picture.
TEST(Reader, RecordingsAreToldByTheirFirstBytes) {
    // Both versions hold the same two output events. v2 gives absolute times of 0.5 and 1.0, while
    // v1 gives delays of 0.5 each, so both put 500000 microseconds between the frames.
    const std::string v2 =
        "{\"version\": 2, \"width\": 20, \"height\": 3}\n[0.5, \"o\", \"ab\"]\n[1.0, \"o\", \"\\r\\ncd\"]\n";
    const std::string v1 =
        "{\"version\": 1, \"width\": 20, \"height\": 3, \"stdout\": [[0.5, \"ab\"], [0.5, \"\\r\\ncd\"]]}\n";
    const std::pair<const char*, std::string> rows[] = {
        {"asciicast v2", v2},
        {"asciicast v1", v1},
        {"asciicast v2, gzip", filmtest::Compress(film::Compression::gzip, v2)},
        {"asciicast v2, zstd", filmtest::Compress(film::Compression::zstd, v2)},
    };
    TempDir dir;
    for (const auto& [name, content] : rows) {
        SCOPED_TRACE(name);
        film::OpenOptions options;
        options.showCursor = false;
        film::OpenResult r = film::OpenFilm(dir.Write("recording", content), options);
        ASSERT_TRUE(r.film) << r.error;
        EXPECT_EQ(r.film->GetFormat(), film::Format::asciicast);
        // At most 100 slices of 64 KiB are read, so an index that never finishes fails the next
        // assertion instead of looping.
        for (int i = 0; i < 100 && !r.film->AllKnown(); ++i) r.film->Index(64 * 1024);
        ASSERT_TRUE(r.film->AllKnown());
        ASSERT_EQ(r.film->FramesKnown(), 2u);
        EXPECT_EQ(r.film->TimeOf(1).startUs - r.film->TimeOf(0).startUs, 500000u);
        const film::Picture first = r.film->ReadPicture(0);
        const film::Picture second = r.film->ReadPicture(1);
        // The header's height of 3 sets the picture's rows.
        ASSERT_EQ(second.rows.size(), 3u);
        EXPECT_EQ(first.RowText(0).substr(0, 3), "ab ");
        // The second row is still blank in the first picture. Each picture is the screen after its
        // own event, and the CR LF with cd only comes in the second event.
        EXPECT_EQ(first.RowText(1).substr(0, 3), "   ");
        EXPECT_EQ(second.RowText(1).substr(0, 3), "cd ");
    }
}

// A recording's theme is the film's, for a terminal of 24-bit colour; a text film has none.
TEST(Reader, ARecordingsThemeIsTheFilms) {
    TempDir dir;
    film::OpenResult cast = film::OpenFilm(
        dir.Write("theme.cast",
                  "{\"version\": 2, \"width\": 10, \"height\": 2, \"theme\": {\"fg\": \"#010203\", "
                  "\"bg\": \"#040506\", \"palette\": \"#000000:#aa0000:#00aa00:#aaaa00:#0000aa:#aa00aa:"
                  "#00aaaa:#aaaaaa\"}}\n[0.1, \"o\", \"x\"]\n"),
        {});
    ASSERT_TRUE(cast.film) << cast.error;
    const film::Theme* theme = cast.film->GetTheme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->foreground, film::Color::Rgb(1, 2, 3));
    EXPECT_EQ(theme->background, film::Color::Rgb(4, 5, 6));
    ASSERT_TRUE(theme->palette);
    EXPECT_EQ((*theme->palette)[9], film::Color::Rgb(0xaa, 0, 0)) << "eight colours are repeated to 16";
    film::OpenResult text = film::OpenFilm(dir.Write("text.txt", "--------\na\n--------\nb\n"), {});
    ASSERT_TRUE(text.film) << text.error;
    EXPECT_EQ(text.film->GetTheme(), nullptr);
}

TEST(Reader, RefusalsNameTheReason) {
    // Each reason is checked as a substring of the error, so the message may hold more than the
    // quoted words. A forced format gives that format's own reason, while the automatic choice
    // only says that nothing fits.
    const SaysCase cases[] = {
        {"ours: no separator mark, auto", "hello\n", {}, "fits no film format"},
        {"ours: forced, no mark", "hello\n", {film::Format::zentrope, {}}, "holds no --------"},
        {"ours: the repeat on the 101st line",
         "--------\n" + Lines("x", 100) + "--------\n",
         {},
         "does not come back"},
        {"ours: an empty file", "", {}, "fits no film format"},
        {"count: forced on text", "abc\n", {film::Format::count, {}}, "not a frame duration"},
        {"fixed: no height", "abc\n", {film::Format::fixed, {}}, "needs --lines"},
    };
    TempDir dir;
    for (const SaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        const film::OpenResult r = film::OpenFilm(dir.Write("film.txt", c.content), c.options);
        EXPECT_FALSE(r.film);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    // /dev/null is a character device. Neither it nor the fifo made below counts as a film, and
    // both give exactly these words.
    EXPECT_EQ(film::OpenFilm("/dev/null", {}).error, "not a regular file or folder");
    // A missing path gives the system's own text for the failed open, with no prefix.
    EXPECT_EQ(film::OpenFilm(dir.Join("missing"), {}).error, "No such file or directory");
    const std::string fifo = dir.Join("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(film::OpenFilm(fifo, {}).error, "not a regular file or folder");
}

TEST(Reader, OpensAFilmTheWindowHoldsLocked) {
    TempDir dir;
    const std::string path = dir.Write("film.txt", "--------\nA\n--------\nB\n");
    CStdioFile window;
    // The first CStdioFile open holds a lock that refuses a second CStdioFile open. The film
    // reader must still open and read the file while that lock stands.
    ASSERT_TRUE(window.Open(CString(path), CStdioFile::modeRead | CStdioFile::typeText));
    CStdioFile second;
    EXPECT_FALSE(second.Open(CString(path), CStdioFile::modeRead | CStdioFile::typeText)) << "the lock holds";
    auto film = OpenWhole(path);
    ASSERT_TRUE(film);
    EXPECT_EQ(AllFrames(*film), (std::vector<FrameLines>{{"A"}, {"B"}}));
}

TEST(Reader, TitleIsTheFirstLineWithoutItsHyphens) {
    // A run of hyphens is removed along with the spaces beside it, so the words on either side
    // keep one space between them. The ends are trimmed, and a line of hyphens alone gives an
    // empty title.
    const std::pair<std::string, std::string> cases[] = {
        {"-------- balle", "balle"},
        {"------------", ""},
        {"== Le chat ------------ 1999 ==", "== Le chat 1999 =="},
        {"  --------titre  ", "titre"},
    };
    for (const auto& [line, title] : cases) {
        EXPECT_EQ(film::ZentropeFilm::TitleOf(line), title) << line;
    }
}

TEST(Reader, ALineOfAMegabyteIsCutAt64KiBAndTheRestSkipped) {
    TempDir dir;
    const std::string huge(1 << 20, 'x');
    const std::string cut(film::kMaxLineBytes, 'x');
    struct Case {
        std::string content;
        film::OpenOptions options;
        std::vector<FrameLines> frames;
    };
    // In every format a line keeps only its first kMaxLineBytes. The rest, up to its line end and
    // a CR included, is skipped, and the next line reads as usual.
    const Case cases[] = {
        {"--------\n" + huge + "\r\nB\n--------\nC\nD\n", {}, {{cut, "B"}, {"C", "D"}}},
        {"1\n" + huge + "\n2\nz\n", {{}, 1}, {{cut}, {"z"}}},
        {huge + "\nz", {{}, 1}, {{cut}, {"z"}}},
    };
    for (const Case& c : cases) {
        auto film = OpenWhole(dir.Write("film.txt", c.content), c.options);
        ASSERT_TRUE(film);
        EXPECT_EQ(AllFrames(*film), c.frames);
    }
}

TEST(Reader, FolderFramesInNaturalOrder) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.Join("f").c_str(), 0700), 0);
    // The names mix digit runs and include a hidden name. The subfolder made below is not a frame,
    // so six frames are expected.
    for (const char* name : {"frame10", "frame2", "frame007", "frame7", ".hidden", "a1b2", "a1b10"}) {
        dir.Write("f/"s + name, std::string(name) + "\nline 2\n");
    }
    ASSERT_EQ(::mkdir(dir.Join("f/sub").c_str(), 0700), 0);
    auto film = OpenWhole(dir.Join("f"));
    ASSERT_TRUE(film);
    EXPECT_EQ(film->GetFormat(), film::Format::folder);
    EXPECT_EQ(film->Title(), "f");
    const std::vector<FrameLines> frames = AllFrames(*film);
    std::vector<std::string> order;
    for (const FrameLines& frame : frames) order.push_back(frame.at(0));
    // Digit runs compare by value, so 2 and 7 come before 10. frame007 and frame7 are equal in
    // value and fall with the leading zeros first.
    EXPECT_EQ(order, (std::vector<std::string>{"a1b2", "a1b10", "frame2", "frame007", "frame7", "frame10"}));
    EXPECT_EQ(frames[0], (FrameLines{"a1b2", "line 2"}));

    // Each pair is checked both ways: a prefix sorts first, the empty string before any other, and
    // 007 before 7.
    const std::pair<const char*, const char*> less[] = {{"2", "10"}, {"x9y", "x10y"}, {"007", "7"},
                                                        {"a", "b"},  {"a", "a0"},     {"", "a"}};
    for (const auto& [a, b] : less) {
        EXPECT_TRUE(film::NaturalLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(film::NaturalLess(b, a)) << b << " !< " << a;
    }
}

TEST(Reader, FolderRefusedWhenEmptyAndUnreadableFramesShowEmptyWithTheReason) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.Join("empty").c_str(), 0700), 0);
    // A folder holding only hidden files counts as empty.
    dir.Write("empty/.only-hidden", "x\n");
    const film::OpenResult empty = film::OpenFilm(dir.Join("empty"), {});
    EXPECT_FALSE(empty.film);
    EXPECT_EQ(empty.error, "the folder holds no frame files");

    ASSERT_EQ(::mkdir(dir.Join("f").c_str(), 0700), 0);
    dir.Write("f/1", "one\n");
    const std::string locked = dir.Write("f/2", "two\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    FilePermissionsApply permissions;
    // Where permissions do not bind this process, the file stays readable and the case cannot be
    // made, so the test is skipped.
    if (!permissions.Active()) GTEST_SKIP() << "file permissions do not bind this process";
    auto film = OpenWhole(dir.Join("f"));
    ASSERT_TRUE(film);
    // The unreadable file still counts as a frame; only reading it fails.
    ASSERT_EQ(film->FramesKnown(), 2u);
    EXPECT_EQ(film->ReadFrame(0).lines, FrameLines{"one"});
    const film::Frame unreadable = film->ReadFrame(1);
    EXPECT_TRUE(unreadable.lines.empty());
    // The problem names the file by its name within the folder, then gives the system's reason.
    EXPECT_EQ(unreadable.problem, "2: Permission denied");
}

TEST(Reader, AutomaticChoiceFromTheFirstLineOrThePath) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.Join("folder").c_str(), 0700), 0);
    dir.Write("folder/1", "x\n");
    // The mark may sit inside the first line and must come back. A first line that is a number
    // means count, plain text with a height given means fixed, and a folder path means folder.
    const std::tuple<std::string, film::OpenOptions, film::Format> cases[] = {
        {dir.Write("a.txt", "x -------- y\nA\nx -------- y\n"), {}, film::Format::zentrope},
        {dir.Write("b.txt", "12\nA\n"), {}, film::Format::count},
        {dir.Write("c.txt", "plain\ntext\n"), {{}, 1}, film::Format::fixed},
        {dir.Join("folder"), {}, film::Format::folder},
    };
    for (const auto& [path, options, format] : cases) {
        const film::OpenResult r = film::OpenFilm(path, options);
        ASSERT_TRUE(r.film) << path << ": " << r.error;
        EXPECT_EQ(r.film->GetFormat(), format) << path;
    }
}

// A frame height that the film never fills gives no frame at all, instead of one frame padded
// from a few lines: the height given is wrong for this film. A short last frame after whole
// ones still shows padded.
TEST(Reader, NoWholeFrameIsNoFilm) {
    // For count films the message counts the art lines of the first frame, which follow its
    // duration line. So 5, a, b, c gives 3 lines where 4 were asked for.
    const SaysCase cases[] = {
        {"fixed: 1000 lines a frame, 20 in the file",
         Lines("l", 20),
         {film::Format::fixed, 1000},
         "holds 20 lines, no whole frame of 1000 (--lines 1000)"},
        {"fixed: no line end on the last line",
         "a\nb",
         {film::Format::fixed, 3},
         "holds 2 lines, no whole frame of 3 (--lines 3)"},
        {"count: 13 lines unless told",
         "1\na\nb\n",
         {film::Format::count, {}},
         "its first frame has 2 lines of art, not 13 (--lines 13)"},
        {"count: a frame of 4 lines cut",
         "5\na\nb\nc\n",
         {{}, 4},
         "its first frame has 3 lines of art, not 4 (--lines 4)"},
    };
    TempDir dir;
    for (const SaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening succeeds; the refusal only shows after indexing, as no frames and an
        // IndexProblem naming the height option to change.
        auto film = OpenWhole(dir.Write("film.txt", c.content), c.options);
        ASSERT_TRUE(film);
        EXPECT_EQ(film->FramesKnown(), 0u);
        EXPECT_EQ(film->IndexProblem(), c.says);
    }
}

// A file cut shorter while it plays: a frame that starts past the new end, or that the new end
// cuts, is a read error naming what happened; the frames before it still read whole.
TEST(Reader, AFileThatShrinksWhilePlayingIsAReadError) {
    std::string ours;
    for (int k = 1; k <= 6; ++k) ours += "-------- t\nF" + std::to_string(k) + "\n";  // 14 bytes a frame
    struct Case {
        const char* name;
        std::string content;
        film::OpenOptions options;
        off_t cutAt;
        std::uint64_t frame;
        const char* problem;
    };
    // At 14 bytes a frame, index 4 starts at 56, past a cut at 30. Index 2 spans bytes 28 to 42,
    // so a cut at 30 splits it, and index 5 spans 70 to 84, cut at 80. Count frames are 4 bytes
    // with their duration line, so index 2 starts at 8. Fixed frames of two lines are 4 bytes, so
    // index 1 ends at 8. The messages number frames from 1.
    const Case cases[] = {
        {"ours: the frame starts past the end",
         ours,
         {},
         30,
         4,
         "the file shrank to 30 bytes while it played: frame 5 starts at byte 56"},
        {"ours: the frame cut by the end",
         ours,
         {},
         30,
         2,
         "the file shrank to 30 bytes while it played: frame 3 ends at byte 42"},
        {"ours: the last frame cut",
         ours,
         {},
         80,
         5,
         "the file shrank to 80 bytes while it played: frame 6 ends at byte 84"},
        {"count",
         "1\na\n2\nb\n3\nc\n",
         {{}, 1},
         6,
         2,
         "the file shrank to 6 bytes while it played: frame 3 starts at byte 8"},
        {"fixed",
         "a\nb\nc\nd\n",
         {film::Format::fixed, 2},
         5,
         1,
         "the file shrank to 5 bytes while it played: frame 2 ends at byte 8"},
        {"emptied",
         "a\nb\nc\nd\n",
         {film::Format::fixed, 2},
         0,
         0,
         "the file shrank to 0 bytes while it played: frame 1 ends at byte 4"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("film.txt", c.content);
        auto film = OpenWhole(path, c.options);
        ASSERT_TRUE(film);
        // The frame must be indexed before the cut, so only the read sees the shrink.
        ASSERT_GT(film->FramesKnown(), c.frame);
        ASSERT_EQ(::truncate(path.c_str(), c.cutAt), 0);
        const film::Frame cut = film->ReadFrame(c.frame);
        EXPECT_EQ(cut.problem, c.problem);
        // Frame 0 lies wholly before every cut except the emptying one, where it is the frame
        // checked.
        if (c.frame > 0) {
            const film::Frame first = film->ReadFrame(0);
            EXPECT_EQ(first.problem, "") << "the first frame is still whole";
            EXPECT_FALSE(first.lines.empty());
        }
    }
}

// The index reads ahead in slices: a file cut below where it has read is noticed at the next
// slice, and the film ends there with the reason.
TEST(Reader, TheIndexNoticesAFileThatShrinksUnderIt) {
    TempDir dir;
    std::string content;
    // Each frame is a count of 1 and one line, so 20000 frames far exceed one 64 KiB slice.
    for (int k = 0; k < 20000; ++k) content += "1\nframe " + std::to_string(k) + "\n";
    const std::string path = dir.Write("film.txt", content);
    film::OpenResult opened = film::OpenFilm(path, {{}, 1});
    ASSERT_TRUE(opened.film) << opened.error;
    film::Film& film = *opened.film;
    // One 64 KiB slice leaves part of the file unindexed, and the cut at 1000 bytes falls below
    // where the index has read.
    film.Index(64 * 1024);
    ASSERT_FALSE(film.AllKnown());
    const std::uint64_t known = film.FramesKnown();
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    while (!film.AllKnown()) film.Index(64 * 1024);
    EXPECT_NE(film.IndexProblem().find("the file shrank to 1000 bytes while it was read"), std::string::npos)
        << film.IndexProblem();
    // At most one frame past those known before the cut is allowed.
    EXPECT_LE(film.FramesKnown(), known + 1) << "no frames found past the cut";
}

}  // namespace
