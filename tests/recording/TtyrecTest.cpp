// The ttyrec reader through the film: detection, the edge cases of the format, the size, the idle
// limit; and chapters from markers, through a reader of events in memory.
#include "CountingStream.h"
#include "EmulatedFilm.h"
#include "OpenIndexed.h"
#include "RecordingBytes.h"
#include "TempFiles.h"
#include "TtyrecReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using recordingtest::OpenWhole;
using recordingtest::Record;
using recordingtest::TtyrecBytes;

TEST(Ttyrec, EdgeCases) {
    const std::string big(1u << 20, 'z');
    std::string truncated = TtyrecBytes({{0, "one"}, {100000, "two"}, {200000, "three, cut"}});
    truncated.resize(truncated.size() - 4);
    std::string cutHeader = TtyrecBytes({{0, "one"}, {100000, "two"}});
    cutHeader += std::string(7, '\x01');
    std::string broken = TtyrecBytes({{0, "one"}, {100000, "two"}});
    broken += std::string("\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00x", 13);
    struct Case {
        const char* name;
        std::string bytes;
        film::OpenOptions options;
        std::uint64_t frames;
        std::size_t rows;
        int cols;
        std::string lastRowZero;  // the start of the last frame's first row
        bool problem;
    };
    film::OpenOptions sized;
    sized.size = std::pair<int, int>{100, 30};
    const Case cases[] = {
        {"a truncated last record is played as far as it goes",
         truncated,
         {},
         3,
         24,
         80,
         "onetwothree,",
         false},
        {"a cut header likewise", cutHeader, {}, 2, 24, 80, "onetwo", false},
        {"a broken header is a problem", broken, {}, 2, 24, 80, "onetwo", true},
        {"a record of a megabyte",
         TtyrecBytes({{0, "a"}, {1000, big + "\r\nend"}}),
         {},
         2,
         24,
         80,
         "zzz",
         false},
        {"the size from ESC [ 8 ; r ; c t",
         TtyrecBytes({{0, "\x1b[8;30;100tsized"}}),
         {},
         1,
         30,
         100,
         "sized",
         false},
        {"--size wins over the stream", TtyrecBytes({{0, "\x1b[8;10;40tsized"}}), sized, 1, 30, 100, "sized",
         false},
        {"a later size is a resize",
         TtyrecBytes({{0, "a"}, {5, "\x1b[8;12;50tb"}}),
         {},
         2,
         12,
         50,
         "ab",
         false},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("rec" + std::to_string(n++), c.bytes);
        std::unique_ptr<film::Film> f = OpenWhole(path, c.options);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->GetFormat(), film::Format::ttyrec);
        EXPECT_EQ(f->FramesKnown(), c.frames);
        EXPECT_EQ(!f->IndexProblem().empty(), c.problem) << f->IndexProblem();
        ASSERT_GT(f->FramesKnown(), 0u);
        const film::Picture last = f->ReadPicture(f->FramesKnown() - 1);
        EXPECT_EQ(last.problem, "");
        ASSERT_EQ(last.rows.size(), c.rows);
        EXPECT_EQ(last.RowWidth(0), c.cols);
        EXPECT_EQ(last.RowText(0).substr(0, c.lastRowZero.size()), c.lastRowZero);
    }
    // The megabyte's last line.
    const std::string path = dir.Write("big", TtyrecBytes({{0, "a"}, {1000, big + "\r\nend"}}));
    std::unique_ptr<film::Film> f = OpenWhole(path);
    ASSERT_TRUE(f);
    const film::Picture picture = f->ReadPicture(1);
    EXPECT_EQ(picture.RowText(23).substr(0, 4), "end ");
    // "a" and the megabyte of "z" fill whole rows, then one row in part.
    const std::size_t rest = (1 + big.size()) % 80;
    EXPECT_EQ(picture.RowText(21), std::string(80, 'z'));
    EXPECT_EQ(picture.RowText(22), std::string(rest, 'z') + std::string(80 - rest, ' '));
}

// A ttyrec whose end is cut, or whose second header claims more than the file holds (its last
// record, cut short), is told by its first bytes, played as far as it goes, and the cut said once:
// going back over it (every frame read again) says nothing more.
TEST(Ttyrec, ACutEndIsPlayedAndSaid) {
    const std::string whole = TtyrecBytes({{0, "one"}, {100000, "two"}, {200000, "three, cut"}});
    std::string claimsAGibibyte = TtyrecBytes({{0, "one"}, {100000, "two"}});
    claimsAGibibyte[3 + 12 + 8 + 3] = 0x40;  // the second length's top byte: 1 GiB and 3 bytes
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t frames;
        std::string lastRowZero;
        std::string warning;
    };
    const Case cases[] = {
        {"whole", whole, 3, "onetwothree, cut", ""},
        {"the last record cut", whole.substr(0, whole.size() - 4), 3, "onetwothree, ",
         "last record cut: played 6 of 10 bytes"},
        {"the last header cut", whole.substr(0, whole.size() - 10 - 5), 2, "onetwo ",
         "last header cut: 7 of 12 bytes"},
        {"the second header claims 1 GiB", claimsAGibibyte, 2, "onetwo ",
         "last record cut: played 3 of 1073741827 bytes"},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("cut" + std::to_string(n++), c.bytes);
        film::OpenOptions forced;
        forced.format = film::Format::ttyrec;
        for (const film::OpenOptions& options : {film::OpenOptions{}, forced}) {
            std::unique_ptr<film::Film> f = OpenWhole(path, options);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->GetFormat(), film::Format::ttyrec);
            EXPECT_EQ(f->IndexProblem(), "");
            ASSERT_EQ(f->FramesKnown(), c.frames);
            EXPECT_EQ(f->IndexWarning(), c.warning);
            for (std::uint64_t k = c.frames; k-- > 0;) f->ReadPicture(k);
            EXPECT_EQ(f->ReadPicture(c.frames - 1).RowText(0).substr(0, c.lastRowZero.size()), c.lastRowZero);
            EXPECT_EQ(f->IndexWarning(), c.warning) << "said once";
        }
    }
    // A second header that claims more than any record, where the file holds more than that,
    // is no ttyrec.
    EXPECT_TRUE(film::TtyrecReader::Probe(claimsAGibibyte, claimsAGibibyte.size()));
    EXPECT_FALSE(film::TtyrecReader::Probe(claimsAGibibyte, std::uint64_t{2} << 30));
}

// The records are read through a window: a recording of 100,000 short records is read in a few
// dozen reads of the stream, not two a record, and a seek back to a record the window has left
// reads a small slice there.
TEST(Ttyrec, TheStreamIsReadASliceAtATime) {
    std::vector<Record> records;
    for (std::uint64_t k = 0; k < 100000; ++k) records.push_back({k * 1000, "rec " + std::to_string(k % 10)});
    const std::string bytes = TtyrecBytes(records);
    filmtest::CountingStream::Counts counts;
    std::string error;
    auto reader = film::TtyrecReader::Open(std::make_unique<filmtest::CountingStream>(bytes, counts),
                                           std::nullopt, error);
    ASSERT_TRUE(reader) << error;
    film::RecordedEvent event;
    film::RecordingPlace place, tenth;
    std::uint64_t events = 0;
    while (reader->Next(event, place)) {
        if (events++ == records.size() / 10) tenth = place;
    }
    EXPECT_EQ(events, records.size());
    EXPECT_EQ(reader->Problem(), "");
    EXPECT_LE(counts.reads, 40u) << "for " << bytes.size() << " bytes";
    const std::uint64_t before = counts.reads;
    reader->Seek(tenth);
    ASSERT_TRUE(reader->Next(event, place));
    EXPECT_EQ(place, tenth);
    EXPECT_EQ(event.data, "rec 0");
    EXPECT_EQ(counts.reads - before, 1u);
}

// The encoding is chosen from the records in the first MiB of the stream: one of empty records
// is not read to its end for 64 KiB of output.
TEST(Ttyrec, TheEncodingIsChosenFromTheFirstMebibyte) {
    const std::vector<Record> empty(300000, Record{0, ""});  // 3.6 MB
    const Record box{1000, "\xC9\xCD\xBB"};                  // not UTF-8: CP437's box drawing
    struct Case {
        const char* name;
        std::vector<Record> records;
        film::Encoding encoding;
    };
    std::vector<Record> boxFirst = empty, boxLast = empty;
    boxFirst.insert(boxFirst.begin(), box);
    boxLast.push_back(box);
    const Case cases[] = {
        {"CP437 output first", boxFirst, film::Encoding::cp437},
        {"CP437 output past the first MiB", boxLast, film::Encoding::utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filmtest::CountingStream::Counts counts;
        std::string error;
        auto reader = film::TtyrecReader::Open(
            std::make_unique<filmtest::CountingStream>(TtyrecBytes(c.records), counts), std::nullopt, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->TextEncoding(), c.encoding);
        EXPECT_LE(counts.furthest, film::TtyrecReader::kSampleScanBytes + film::StreamWindow::kSliceBytes);
    }
}

TEST(Ttyrec, DetectionAndTimes) {
    TempDir dir;
    // Text is never taken for a ttyrec: a text file whose first line is a duration stays a
    // count-line film, and one that fits no format stays refused.
    film::OpenResult text = film::OpenFilm(dir.Write("text", "hello\nworld\n"), {});
    EXPECT_FALSE(text.film);
    EXPECT_FALSE(film::TtyrecReader::Probe("hello world, a text line\n", 25));
    // Equal times are one frame; the idle limit caps each pause, 0 keeps them.
    const std::string bytes = TtyrecBytes({{0, "a"}, {0, "b"}, {10000000, "c"}, {10500000, "d"}});
    const std::string path = dir.Write("times", bytes);
    struct Case {
        std::optional<double> limit;
        std::uint64_t secondUs;
        std::uint64_t thirdUs;
    };
    for (const Case& c : {Case{std::nullopt, 10000000, 10500000}, Case{2.0, 2000000, 2500000},
                          Case{0.0, 10000000, 10500000}}) {
        film::OpenOptions options;
        options.idleLimitS = c.limit;
        std::unique_ptr<film::Film> f = OpenWhole(path, options);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->FramesKnown(), 3u);
        EXPECT_EQ(f->TimeOf(0).startUs, 0u);
        EXPECT_EQ(f->TimeOf(1).startUs, c.secondUs);
        EXPECT_EQ(f->TimeOf(2).startUs, c.thirdUs);
        EXPECT_EQ(f->TimeOf(0).durationUs, c.secondUs);
        EXPECT_EQ(f->ReadFrame(0).lines.at(0).substr(0, 3), "ab ");
    }
    film::OpenOptions forced;
    forced.format = film::Format::ttyrec;
    EXPECT_FALSE(film::OpenFilm(dir.Write("forced", "\xff\xff\xff\xff\xff\xff\xff\xff"), forced).film);
}

// The text of the records: UTF-8 whole even where a character is split between two records, in
// order or reached by a jump; CP437 when the output is not UTF-8 (NetHack's IBMgraphics); and
// what --encoding says when it is given.
TEST(Ttyrec, TextIsUtf8OrCp437AndWholeAcrossRecords) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<Record> records;
        film::Encoding encoding;
        std::vector<std::string> frames;  // each frame's first row, as shown
    };
    const Case cases[] = {
        {"utf-8, an e acute split between two records",
         {{0, "caf\xC3"}, {100000, "\xA9!"}, {200000, " ok"}},
         film::Encoding::automatic,
         {"caf\xC3\xA9", "caf\xC3\xA9!", "caf\xC3\xA9! ok"}},
        {"utf-8, a euro sign split after its first byte",
         {{0, "\xE2"}, {100000, "\x82\xAC"}},
         film::Encoding::automatic,
         {"\xE2\x82\xAC", "\xE2\x82\xAC"}},
        {"cp437 box drawing, not utf-8",
         {{0, "\xC9\xCD"}, {100000, "\xBB"}},
         film::Encoding::automatic,
         {"\xE2\x95\x94\xE2\x95\x90", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}},
        {"cp437 forced on bytes that are utf-8",
         {{0, "\xC3\xA9"}},
         film::Encoding::cp437,
         {"\xE2\x94\x9C\xE2\x8C\x90"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        film::OpenOptions options;
        options.encoding = c.encoding;
        options.showCursor = false;
        const std::string path = dir.Write("text.ttyrec", TtyrecBytes(c.records));
        std::unique_ptr<film::Film> played = OpenWhole(path, options);
        ASSERT_TRUE(played);
        ASSERT_EQ(played->FramesKnown(), c.frames.size());
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            EXPECT_EQ(played->ReadPicture(k).RowText(0).substr(0, c.frames[k].size()), c.frames[k]) << k;
        }
        // Straight to the last frame, from a film that has shown nothing yet.
        std::unique_ptr<film::Film> jumped = OpenWhole(path, options);
        ASSERT_TRUE(jumped);
        const std::string& last = c.frames.back();
        EXPECT_EQ(jumped->ReadPicture(c.frames.size() - 1).RowText(0).substr(0, last.size()), last);
    }
}

// Pauses over an hour last an hour; 1300 of them span more than the 32 bits of milliseconds a
// block of the index holds, so its frames fall in more than one block.
TEST(Ttyrec, LongPausesAndTheIndexBlocks) {
    std::vector<Record> records;
    for (int k = 0; k < 1300; ++k) {
        records.push_back(
            {static_cast<std::uint64_t>(k) * 7200 * 1000000, "\x1b[HR" + std::to_string(k) + " "});
    }
    TempDir dir;
    std::unique_ptr<film::Film> f = OpenWhole(dir.Write("long", TtyrecBytes(records)));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->FramesKnown(), records.size());
    for (std::uint64_t k = 0; k < records.size(); ++k) {
        ASSERT_EQ(f->TimeOf(k).startUs, k * film::EmulatedFilm::kMaxPauseUs) << k;
    }
    for (std::uint64_t k : {1299u, 0u, 1200u, 1192u, 1193u, 7u}) {
        std::string want(1, 'R');  // built by appends: GCC 12 at -O3 sees a false overlap in "R" + ...
        want += std::to_string(k) + "     ";
        EXPECT_EQ(f->ReadFrame(k).lines.at(0).substr(0, 6), want.substr(0, 6));
    }
}

TEST(Ttyrec, MarkersBecomeChapters) {
    using Kind = film::RecordedEvent::Kind;
    std::vector<film::RecordedEvent> events = {
        {Kind::marker, 0, "start\x1b[31m", 0, 0},  // before any output: the first frame
        {Kind::output, 0, "a", 0, 0},
        {Kind::output, 1000, "b", 0, 0},
        {Kind::marker, 1000, "same time", 0, 0},  // the frame shown then
        {Kind::marker, 1500, "later", 0, 0},      // the next frame
        {Kind::output, 2000, "c", 0, 0},
        {Kind::marker, 3000, "after the end", 0, 0},
    };
    film::RecordingHeader header;
    header.cols = 10;
    header.rows = 2;
    film::EmulatedFilm f(std::make_unique<recordingtest::MemoryReader>(header, events), {});
    while (f.IndexWorkLeft()) f.Index(1 << 20);
    ASSERT_EQ(f.FramesKnown(), 3u);
    const std::vector<film::Chapter>& chapters = f.Chapters();
    ASSERT_EQ(chapters.size(), 4u);
    EXPECT_EQ(chapters[0].frame, 0u);
    EXPECT_EQ(chapters[0].label, "start [31m");
    EXPECT_EQ(chapters[1].frame, 1u);
    EXPECT_EQ(chapters[2].frame, 2u);
    EXPECT_EQ(chapters[3].frame, 2u);
    EXPECT_EQ(f.ReadFrame(2).lines.at(0), "abc       ");
}

}  // namespace
