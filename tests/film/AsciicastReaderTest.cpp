// The asciicast readers on small recordings made here: each version's header and events, null
// and mistyped values, comments, markers, resizes, a truncated last line, a 1.5 MB event, and
// Seek back to any place giving the same events again. Also the probe that tells the version.
#include "AsciicastReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

using Kind = film::RecordedEvent::Kind;

// A comparable copy of one RecordedEvent. cols and rows default to 0, so table rows for output and
// marker events give only kind, time and data, and a resize must give both sizes.
struct Event {
    Kind kind;
    std::uint64_t timeUs;
    std::string data;
    int cols = 0;
    int rows = 0;
    // Compares all five fields, so an output event that carries a nonzero size, or a resize with
    // the wrong size, fails the match.
    bool operator==(const Event& o) const {
        return std::tie(kind, timeUs, data, cols, rows) == std::tie(o.kind, o.timeUs, o.data, o.cols, o.rows);
    }
};

// Printed by gtest when a match fails. The data is cut to 40 characters so the 1.5 MB event does
// not flood the failure message.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << static_cast<int>(e.kind) << " @" << e.timeUs << " '" << e.data.substr(0, 40) << "' "
               << e.cols << "x" << e.rows << "}";
}

// Everything one pass yields. places[i] is the place handed back with events[i], and the Seek test
// uses it to start reading again at that event. problem is the reader's Problem() once Next has
// returned false.
struct Read {
    std::vector<Event> events;
    std::vector<film::RecordingPlace> places;
    std::string problem;
};

// Calls Next until it returns false, copying each event and its place. It then reads Problem(),
// which the tables expect to be empty after a clean end or a truncated last line.
Read ReadAll(film::RecordingReader& reader) {
    Read read;
    film::RecordedEvent event;
    film::RecordingPlace place;
    while (reader.Next(event, place)) {
        read.events.push_back({event.kind, event.timeUs, event.data, event.cols, event.rows});
        read.places.push_back(place);
    }
    read.problem = reader.Problem();
    return read;
}

// On failure the open error is attached to the failed expectation and a null reader is returned,
// so each caller asserts on the result before using it.
std::unique_ptr<film::RecordingReader> Open(const std::string& text) {
    std::string error;
    auto reader = film::OpenAsciicast(film::MemoryStream(text), error);
    EXPECT_TRUE(reader) << error;
    return reader;
}

// Colon-separated palettes. kPalette16 is kPalette8 followed by 8 more entries, so index 9 exists
// only in the 16-entry form.
const std::string kPalette8 = "#000000:#aa0000:#00aa00:#aa5500:#0000aa:#aa00aa:#00aaaa:#aaaaaa";
const std::string kPalette16 = kPalette8 + ":#555555:#ff5555:#55ff55:#ffff55:#5555ff:#ff55ff:#55ffff:#ffffff";

struct Case {
    const char* name;
    std::string text;
    std::vector<Event> events;
};

std::vector<Case> Cases() {
    // 1536 * 1024 = 1,572,864 bytes, the 1.5 MB event that the table places between two small
    // ones.
    const std::string big(1536 * 1024, 'x');
    // Times are in microseconds. In v2 a time is absolute, so 0.5 s becomes 500000. In v3 each
    // number is an interval added to a running total, input's included. For example 0.5, then 0.25
    // (input), then 0.25 gives b at 1.0 s = 1000000, and the marker's 0.125 puts it at 1125000.
    return {
        {"v2: every kind of event; input and unknown codes skipped",
         "{\"version\": 2, \"width\": 100, \"height\": 30}\n"
         "[0.5, \"o\", \"hello\\r\\n\"]\n"
         "[0.75, \"i\", \"typed\"]\n"
         "[1.0, \"m\", \"chapter one\"]\n"
         "[1.25, \"r\", \"120x40\"]\n"
         "[1.5, \"z\", \"future\"]\n"
         "[2, \"o\", \"\\u001b[1mbold\\u00e9\"]\n",
         {{Kind::output, 500000, "hello\r\n"},
          {Kind::marker, 1000000, "chapter one"},
          {Kind::resize, 1250000, "", 120, 40},
          {Kind::output, 2000000, "\x1b[1mbold\xC3\xA9"}}},
        {"v2: null and mistyped values skip their event; lines that are not JSON are skipped",
         "{\"version\": 2, \"width\": null}\n"
         "[null, \"o\", \"a\"]\n"
         "[1, null, \"b\"]\n"
         "[1, \"o\", null]\n"
         "[\"1\", \"o\", \"c\"]\n"
         "[1, \"o\", 5]\n"
         "[1.5, \"m\", null]\n"
         "[1.6, \"r\", \"wide\"]\n"
         "[1.7, \"r\", \"0x10\"]\n"
         "not json at all\n"
         "{\"an\": \"object\"}\n"
         "[]\n"
         "\n"
         "[2, \"o\", \"d\"]\r\n",
         {{Kind::marker, 1500000, ""}, {Kind::output, 2000000, "d"}}},
        {"v2: a time that goes back is held at the one before; a negative one is 0",
         "{\"version\": 2}\n[3, \"o\", \"a\"]\n[1, \"o\", \"b\"]\n[-5, \"o\", \"c\"]\n[4, \"o\", \"d\"]\n",
         {{Kind::output, 3000000, "a"},
          {Kind::output, 3000000, "b"},
          {Kind::output, 3000000, "c"},
          {Kind::output, 4000000, "d"}}},
        {"v2: NaN, Infinity and a number past a double's range keep their events at the time before",
         "{\"version\": 2}\n[1, \"o\", \"a\"]\n[NaN, \"o\", \"b\"]\n[1e400, \"o\", \"c\"]\n"
         "[-Infinity, \"o\", \"d\"]\n[2, \"o\", \"e\"]\n",
         {{Kind::output, 1000000, "a"},
          {Kind::output, 1000000, "b"},
          {Kind::output, 1000000, "c"},
          {Kind::output, 1000000, "d"},
          {Kind::output, 2000000, "e"}}},
        {"v3: an interval of Infinity adds nothing",
         "{\"version\": 3}\n[0.5, \"o\", \"a\"]\n[Infinity, \"o\", \"b\"]\n[0.5, \"o\", \"c\"]\n",
         {{Kind::output, 500000, "a"}, {Kind::output, 500000, "b"}, {Kind::output, 1000000, "c"}}},
        {"v2: bytes that are not UTF-8 become U+FFFD",
         "{\"version\": 2}\n[1, \"o\", \"a\xFF"
         "b\xC3\"]\n[2, \"o\", \"c\"]\n",
         {{Kind::output, 1000000,
           "a\xEF\xBF\xBD"
           "b\xEF\xBF\xBD"},
          {Kind::output, 2000000, "c"}}},
        {"v2: a truncated last line is the end",
         "{\"version\": 2}\n[1, \"o\", \"a\"]\n[2, \"o\", \"b",
         {{Kind::output, 1000000, "a"}}},
        {"v2: a last line without its newline is read",
         "{\"version\": 2}\n[1, \"o\", \"a\"]\n[2, \"o\", \"b\"]",
         {{Kind::output, 1000000, "a"}, {Kind::output, 2000000, "b"}}},
        {"v2: an event of 1.5 MB between small ones",
         "{\"version\": 2}\n[1, \"o\", \"a\"]\n[2, \"o\", \"" + big + "\"]\n[3, \"o\", \"c\"]\n",
         {{Kind::output, 1000000, "a"}, {Kind::output, 2000000, big}, {Kind::output, 3000000, "c"}}},
        {"v2: an escaped lone surrogate becomes U+FFFD",
         "{\"version\": 2}\n[1, \"o\", \"a\\udc80b\"]\n",
         {{Kind::output, 1000000,
           "a\xEF\xBF\xBD"
           "b"}}},
        {"v3: intervals add up, input's too; comments skipped; exit is not an event",
         "{\"version\": 3, \"term\": {\"cols\": 90, \"rows\": 20, \"type\": \"xterm-256color\"}}\n"
         "# a comment\n"
         "[0.5, \"o\", \"a\"]\n"
         "  # an indented comment\n"
         "[0.25, \"i\", \"x\"]\n"
         "[0.25, \"o\", \"b\"]\n"
         "[0.125, \"m\", \"here\"]\n"
         "[1, \"r\", \"100x30\"]\n"
         "[0.5, \"x\", \"3\"]\n",
         {{Kind::output, 500000, "a"},
          {Kind::output, 1000000, "b"},
          {Kind::marker, 1125000, "here"},
          {Kind::resize, 2125000, "", 100, 30}}},
        {"v1: delays add up; a frame that is not [number, string] is skipped",
         "{\n  \"version\": 1,\n  \"width\": 70,\n  \"height\": 10,\n  \"title\": \"old\",\n"
         "  \"stdout\": [[0.5, \"a\"], [0.5, \"b\"], [null, \"c\"], \"d\", [0.25, \"e\"], [0.25, null]]\n}\n",
         {{Kind::output, 500000, "a"}, {Kind::output, 1000000, "b"}, {Kind::output, 1250000, "e"}}},
        {"v1: a NaN delay adds nothing",
         "{\"version\": 1, \"stdout\": [[0.5, \"a\"], [NaN, \"b\"], [0.5, \"c\"]]}",
         {{Kind::output, 500000, "a"}, {Kind::output, 500000, "b"}, {Kind::output, 1000000, "c"}}},
        {"v1 without stdout: no events", "{\"version\": 1, \"width\": 80}", {}},
    };
}

// Every case must read to its end with an empty problem, including the ones whose lines are
// skipped or whose last line is truncated.
TEST(Asciicast, EventsOfEachVersion) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.text);
        ASSERT_TRUE(reader);
        const Read read = ReadAll(*reader);
        EXPECT_EQ(read.events, c.events);
        EXPECT_EQ(read.problem, "");
    }
}

// Places must be stable: seeking to any earlier place replays exactly the same suffix of events
// and places as the first full pass.
TEST(Asciicast, SeekBackGivesTheSameEventsAgain) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.text);
        ASSERT_TRUE(reader);
        const Read all = ReadAll(*reader);
        // The i-- > 0 form visits size-1 down to 0 without unsigned wraparound. Because the seeks
        // go from the last place back to the first, each seek moves backwards after a read to the
        // end.
        for (std::size_t i = all.places.size(); i-- > 0;) {
            SCOPED_TRACE("from event " + std::to_string(i));
            // Every pass reads to the end before the next Seek, so each Seek starts from the
            // exhausted state.
            reader->Seek(all.places[i]);
            const Read rest = ReadAll(*reader);
            EXPECT_EQ(rest.events,
                      std::vector<Event>(all.events.begin() + static_cast<long>(i), all.events.end()));
            EXPECT_EQ(rest.places, std::vector<film::RecordingPlace>(
                                       all.places.begin() + static_cast<long>(i), all.places.end()));
        }
    }
}

// What was kept of an event the format does not allow is said once: the first of each kind with
// its byte, and how many more; reading the recording again from any of its places says no more.
TEST(Asciicast, WhatIsKeptIsSaidOnce) {
    // NaN and 1e400 are both not finite. The first is reported at the byte where its line starts,
    // and the second only adds "(and 1 more)".
    const std::string times =
        "{\"version\": 2}\n[1, \"o\", \"a\"]\n[NaN, \"o\", \"b\"]\n[1e400, \"o\", \"c\"]\n";
    const std::string bytes = "{\"version\": 2}\n[1, \"o\", \"\xFF\"]\n";
    const std::string v1 = "{\"version\": 1, \"stdout\": [[0.5, \"a\"], [NaN, \"b\"], [0.5, \"c\"]]}";
    // The title's single non-UTF-8 byte is in the header line, which starts at byte 0.
    const std::string title = "{\"version\": 2, \"title\": \"caf\xE9\"}\n[1, \"o\", \"a\"]\n";
    struct Row {
        const char* name;
        std::string text;
        std::string warning;
    };
    // Expected offsets are computed with find, so each one names the first byte of the offending
    // line. In the combined row, the bytes' event line is appended right after times, so it starts
    // at times.size().
    const Row rows[] = {
        {"times that are no finite number", times,
         "event time not finite at byte " + std::to_string(times.find("[NaN")) + ": kept (and 1 more)"},
        {"bytes that are not UTF-8", bytes,
         "not UTF-8 at byte " + std::to_string(bytes.find("[1")) + ": shown as U+FFFD"},
        {"a title that is not UTF-8", title, "not UTF-8 at byte 0: shown as U+FFFD"},
        {"v1: a delay that is no finite number", v1,
         "event time not finite at byte " + std::to_string(v1.find("[NaN")) + ": kept"},
        {"both, in the order found", times + bytes.substr(bytes.find('[')),
         "event time not finite at byte " + std::to_string(times.find("[NaN")) +
             ": kept (and 1 more); not UTF-8 at byte " + std::to_string(times.size()) + ": shown as U+FFFD"},
        {"a null time and a line that is not JSON: skipped, as the format allows",
         "{\"version\": 2}\n[null, \"o\", \"a\"]\nnot json\n[1, \"o\", \"b\"]\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto reader = Open(row.text);
        ASSERT_TRUE(reader);
        const Read all = ReadAll(*reader);
        EXPECT_EQ(reader->Warning(), row.warning);
        for (std::size_t i = all.places.size(); i-- > 0;) {
            reader->Seek(all.places[i]);
            ReadAll(*reader);
        }
        EXPECT_EQ(reader->Warning(), row.warning);
    }
    // The replacement also applies to the header's title, which becomes the valid prefix followed
    // by the three bytes of U+FFFD.
    EXPECT_EQ(Open(title)->Header().title, "caf\xEF\xBF\xBD");
}

// Header fields that are missing, null, of another type or out of range fall back to 80x24, an
// empty title and no idle limit or theme. In v3, size and theme are read from inside term.
TEST(Asciicast, Headers) {
    struct Row {
        const char* name;
        std::string header;
        int cols;
        int rows;
        std::string title;
        std::optional<double> idle;
        std::optional<film::Color> fg;
        std::optional<film::Color> paletteAt9;  // palette[9], when there is a palette
    };
    const Row rows[] = {
        {"v2, all fields",
         "{\"version\": 2, \"width\": 132, \"height\": 43, \"title\": \"caf\\u00e9\", \"idle_time_limit\": "
         "2.5, "
         "\"env\": {\"TERM\": \"xterm\"}, \"theme\": {\"fg\": \"#d0d0d0\", \"bg\": \"#101010\", \"palette\": "
         "\"" +
             kPalette16 + "\"}}",
         132, 43, "caf\xC3\xA9", 2.5, film::Color::Rgb(0xd0, 0xd0, 0xd0), film::Color::Rgb(0xff, 0x55, 0x55)},
        {"v2, 8 colours repeated as the bright ones",
         "{\"version\": 2, \"theme\": {\"fg\": \"#FFFFFF\", \"palette\": \"" + kPalette8 + "\"}}", 80, 24, "",
         std::nullopt, film::Color::Rgb(255, 255, 255), film::Color::Rgb(0xaa, 0, 0)},
        {"v2, every field null",
         "{\"version\": 2, \"width\": null, \"height\": null, \"title\": null, "
         "\"idle_time_limit\": null, \"theme\": null}",
         80, 24, "", std::nullopt, std::nullopt, std::nullopt},
        {"v2, every field of another type",
         "{\"version\": 2, \"width\": \"wide\", \"height\": 1.5, \"title\": 7, \"idle_time_limit\": \"2\", "
         "\"theme\": {\"fg\": 3, \"bg\": \"red\", \"palette\": \"#000000:#111111\"}}",
         80, 24, "", std::nullopt, std::nullopt, std::nullopt},
        {"v2, sizes out of range", "{\"version\": 2, \"width\": 0, \"height\": 100000}", 80, 24, "",
         std::nullopt, std::nullopt, std::nullopt},
        {"v3, the size and theme in term",
         "{\"version\": 3, \"term\": {\"cols\": 50, \"rows\": 12, \"type\": null, \"theme\": {\"fg\": "
         "\"#010203\", "
         "\"palette\": \"" +
             kPalette8 + "\"}}, \"idle_time_limit\": 0}",
         50, 12, "", 0.0, film::Color::Rgb(1, 2, 3), film::Color::Rgb(0xaa, 0, 0)},
        {"v3, term of another type", "{\"version\": 3, \"term\": [1, 2], \"title\": \"t\"}", 80, 24, "t",
         std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto reader = Open(r.header + "\n");
        ASSERT_TRUE(reader);
        const film::RecordingHeader& h = reader->Header();
        EXPECT_EQ(h.cols, r.cols);
        EXPECT_EQ(h.rows, r.rows);
        EXPECT_EQ(h.title, r.title);
        EXPECT_EQ(h.idleTimeLimitS, r.idle);
        // Each row ties the presence of a theme to the presence of fg, so a row that expects a
        // theme must name its foreground.
        EXPECT_EQ(h.theme.has_value(), r.fg.has_value());
        if (h.theme && r.fg) {
            EXPECT_EQ(h.theme->foreground, *r.fg);
        }
        // A palette is expected only when palette[9] is given. With 8 colours, index 9 repeats
        // index 1, which is the bright-colours rule the row names. A 2-entry palette, like the one
        // in the row of other types, gives none.
        ASSERT_EQ(h.theme && h.theme->palette, r.paletteAt9.has_value());
        if (r.paletteAt9) {
            EXPECT_EQ((*h.theme->palette)[9], *r.paletteAt9);
        }
    }
}

// The exit status is known only after the "x" event has been read. It is not returned as an event,
// which is why the table case above lists none.
TEST(Asciicast, ExitStatusOfVersion3) {
    auto reader = Open("{\"version\": 3}\n[1, \"o\", \"a\"]\n[0.5, \"x\", \"42\"]\n");
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->ExitStatus());
    ReadAll(*reader);
    EXPECT_EQ(reader->ExitStatus(), 42);
}

// The probe sees only a head of the file, which may be cut mid-line or start with spaces. Only
// versions 1 to 3 are recognised; version 4 or 12, a header with no version, the "--------" frame
// format, a bare number, an event line and empty input all give nullopt.
TEST(Asciicast, ProbeTellsTheVersion) {
    const std::pair<std::string, std::optional<int>> rows[] = {
        {"{\"version\": 2, \"width\": 80, \"height\": 24}\n[0.1, \"o\", \"a\"]\n", 2},
        {"{\"version\":3,\"term\":{\"cols\":80,\"rows\":24}}\n", 3},
        {"{\n  \"version\": 1,\n  \"width\": 80,\n", 1},
        {"  {\"version\": 2, \"title\": \"a first line longer than what was read", 2},
        {"{\"version\": 4}\n", std::nullopt},
        {"{\"version\": 12}\n", std::nullopt},
        {"{\"title\": \"no version\"}\n", std::nullopt},
        {"-------- title\nart\n", std::nullopt},
        {"13\nart\n", std::nullopt},
        {"", std::nullopt},
        {"[0.1, \"o\", \"a\"]\n", std::nullopt},
    };
    for (const auto& [head, version] : rows) {
        SCOPED_TRACE(head);
        EXPECT_EQ(film::ProbeAsciicast(head), version);
    }
}

// A stream that says it is larger than a v1 document may be, without holding it.
class HugeStream : public film::ByteStream {
public:
    // Fills the whole request with spaces, overlays the start of an open v1 document where it
    // falls, and reports the full size as read. The stream therefore looks like an unterminated v1
    // document of any length.
    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        const std::string_view head = "{\"version\": 1, \"stdout\": [";
        std::memset(out, ' ', size);
        if (offset < head.size())
            std::memcpy(out, head.data() + offset, std::min(size, head.size() - offset));
        return static_cast<long long>(size);
    }
    // One byte past the v1 limit, so any refusal comes from the size alone, before the content
    // matters.
    std::uint64_t Size() const override { return film::kMaxCastV1Bytes + 1; }
    const std::string& Problem() const override { return m_problem; }

private:
    std::string m_problem;
};

// Bytes that cannot be read past a point, as a disk that fails there.
class FailingStream : public film::ByteStream {
public:
    FailingStream(std::string bytes, std::uint64_t failAt)
        : m_bytes(film::MemoryStream(std::move(bytes))), m_failAt(failAt) {}
    long long ReadAt(std::uint64_t offset, char* out, std::size_t size) override {
        // Every read at or past failAt fails with -1 and records the reason that the reader's
        // Problem() is expected to repeat.
        if (offset >= m_failAt) {
            m_problem = "read error: Input/output error";
            return -1;
        }
        // A read that straddles failAt is clipped to end just before it, so the caller gets a
        // short read first and the failure on the next call.
        return m_bytes->ReadAt(offset, out, std::min<std::uint64_t>(size, m_failAt - offset));
    }
    std::uint64_t Size() const override { return m_bytes->Size(); }
    const std::string& Problem() const override { return m_problem; }

private:
    std::unique_ptr<film::ByteStream> m_bytes;
    std::uint64_t m_failAt;
    std::string m_problem;
};

// A read error ends the events with the stream's reason, unlike a truncated last line.
TEST(Asciicast, AReadErrorIsAProblem) {
    const std::string head = "{\"version\": 2}\n[1, \"o\", \"a\"]\n";
    const std::string text = head + "[2, \"o\", \"b\"]\n";
    std::string error;
    // failAt is 3 bytes into the second event line, so its first bytes can be read and the rest
    // fails. Reading stops after "a" with the stream's reason rather than an empty problem.
    auto reader = film::OpenAsciicast(std::make_unique<FailingStream>(text, head.size() + 3), error);
    ASSERT_TRUE(reader) << error;
    const Read read = ReadAll(*reader);
    EXPECT_EQ(read.events, (std::vector<Event>{{Kind::output, 1000000, "a"}}));
    EXPECT_EQ(read.problem, "read error: Input/output error");
}

TEST(Asciicast, WhatIsNotOpened) {
    std::string error;
    // HugeStream is refused from its Size alone, with an error that names the limit.
    EXPECT_FALSE(film::OpenAsciicast(std::make_unique<HugeStream>(), error));
    EXPECT_NE(error.find("over 64 MB is refused"), std::string::npos) << error;
    // Input that is not JSON is refused as a whole, and so is a v1 document or a v2 header line
    // left unterminated. Each refusal is checked against its exact error text.
    const std::pair<std::string, const char*> rows[] = {
        {"-------- t\nart\n", "not an asciicast recording"},
        {"{\"version\": 1, \"stdout\": [[0.5, \"a\"]", "not an asciicast v1 document"},
        {"{\"version\": 2, \"width\": 80", "not an asciicast header line"},
    };
    for (const auto& [text, why] : rows) {
        SCOPED_TRACE(text);
        // error is cleared each time, so a message left over from an earlier row cannot satisfy
        // the exact comparison.
        error.clear();
        EXPECT_FALSE(film::OpenAsciicast(film::MemoryStream(text), error));
        EXPECT_EQ(error, why);
    }
}

}  // namespace
