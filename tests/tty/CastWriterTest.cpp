// The asciicast writer: JSON strings escaped so that a JSON parser gives back the bytes (or
// U+FFFD for broken UTF-8); a film written as v2 and as v3 and read back by our asciicast
// reader has one event a frame at the frame's time, whose bytes, fed to a real terminal
// emulator, show that frame's cells in their colours; and asciinema's own `cat` takes it.
#include "AsciicastReader.h"
#include "CastWriter.h"
#include "MemoryFilm.h"
#include "TempFiles.h"
#include "VtermEmulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using film::Color;

// The data of a one-event cast whose string is AppendJsonString's, as our reader gives it back.
std::string ThroughJson(std::string_view bytes) {
    // The header carries only a version and the one event at time 1 holds the escaped string, so
    // the event's data is exactly what the reader's JSON decoding makes of it.
    std::string cast = "{\"version\": 2}\n[1, \"o\", ";
    tty::AppendJsonString(cast, bytes);
    cast += "]\n";
    std::string error;
    auto reader = film::OpenAsciicast(film::MemoryStream(cast), error);
    EXPECT_TRUE(reader) << error;
    // Returning early keeps Next off a null reader; the failed expectation above already marks the
    // test.
    if (!reader) return {};
    film::RecordedEvent event;
    film::RecordingPlace place;
    EXPECT_TRUE(reader->Next(event, place)) << cast;
    return event.data;
}

TEST(CastWriter, JsonStringsEscaped) {
    struct Row {
        std::string bytes;
        std::string json;  // what is written
        std::string back;  // what a JSON parser reads from it
    };
    // Each row gives the input bytes, the exact JSON literal the writer must append, and what
    // decoding that literal yields. In the broken rows, each byte of a bad sequence becomes its
    // own U+FFFD: the two-byte overlong row gives two and the four-byte row past U+10FFFF gives
    // four.
    const Row rows[] = {
        {"plain text", "\"plain text\"", "plain text"},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\"", "q\"b\\s/"},
        {"\x1b[1m\n\r\t\b\f", "\"\\u001b[1m\\n\\r\\t\\b\\f\"", "\x1b[1m\n\r\t\b\f"},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\"",
         std::string("\0\x01\x1f\x7f", 4)},
        {"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80\"",
         "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\"", "\xE2\x80\xA8\xE2\x80\xA9"},
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\"",
         "a\xEF\xBF\xBD"
         "b"},                                                                     // not UTF-8
        {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // surrogate
        {"\xE2\x94", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.json);
        // Starting from "x" checks that the string is appended after what the buffer already
        // holds, not written over it.
        std::string out = "x";
        tty::AppendJsonString(out, r.bytes);
        EXPECT_EQ(out, "x" + r.json) << "appended";
        EXPECT_EQ(ThroughJson(r.bytes), r.back);
    }
}

// A film of styled pictures, as a recording's frames will be.
class PictureFilm : public CompleteFilm {
public:
    struct Shot {
        film::Picture picture;
        std::uint64_t durationUs;
    };
    // Frame starts are running sums of the durations: shots of 250000 and 100000 µs start at 0 and
    // 250000.
    PictureFilm(std::string title, std::vector<Shot> shots)
        : m_title(std::move(title)), m_shots(std::move(shots)) {
        std::uint64_t at = 0;
        for (const Shot& s : m_shots) {
            m_starts.push_back(at);
            at += s.durationUs;
        }
    }
    film::Format GetFormat() const override { return film::Format::zentrope; }
    const std::string& Title() const override { return m_title; }
    std::uint64_t FramesKnown() const override { return m_shots.size(); }
    // The text form of a frame has one line per picture row, taken from the row's own text, so
    // ReadFrame and ReadPicture describe the same frame.
    film::Frame ReadFrame(std::uint64_t k) override {
        film::Frame frame;
        for (std::size_t r = 0; r < m_shots[k].picture.rows.size(); ++r) {
            frame.lines.push_back(m_shots[k].picture.RowText(r));
        }
        return frame;
    }
    film::Picture ReadPicture(std::uint64_t k) override { return m_shots[k].picture; }
    // Start and duration both come from the shot, so the frames follow one another with no gaps.
    film::FrameTime TimeOf(std::uint64_t k) const override { return {m_starts[k], m_shots[k].durationUs}; }

private:
    std::string m_title;
    std::vector<Shot> m_shots;
    std::vector<std::uint64_t> m_starts;
};

// Each row is decoded from UTF-8, with '?' for what cannot be decoded, and split into clusters
// that all carry the one style.
film::Picture Styled(const std::vector<std::string>& rows, const film::Style& style) {
    film::Picture picture;
    for (const std::string& row : rows) {
        picture.rows.emplace_back();
        film::AppendClusters(picture.rows.back(), film::DecodeUtf8(row, U'?'), style);
    }
    return picture;
}

// Whether the terminal's colour is the picture's, every component of it (fg: the foreground).
PictureFilm ColourFilm() {
    // Frame one is basic red, frame two repeats it exactly, frame three mixes an RGB foreground,
    // an indexed background and bold, and frame four has the default style, so each kind of colour
    // and a change back to none is written.
    film::Style red;
    red.foreground = Color::Basic(1);
    film::Style rgb;
    rgb.foreground = Color::Rgb(10, 200, 30);
    rgb.background = Color::Indexed(17);
    rgb.attributes = film::kBold;
    // The title holds a quote and an ESC; the round-trip test expects it back with the quote kept
    // and the ESC shown as a space.
    return PictureFilm("a \"film\"\x1b",
                       {
                           {Styled({"hello", "world!"}, red), 250000},
                           {Styled({"hello", "world!"}, red), 100000},  // the same again
                           {Styled({"caf\xC3\xA9", "\xE7\x8C\xAB ok", "third"}, rgb), 1500000},
                           {Styled({"x"}, {}), 333333},
                       });
}

struct CastEvents {
    film::RecordingHeader header;
    std::vector<film::RecordedEvent> events;
};

// Reads events until Next returns false, then expects no problem from the reader, so a truncated
// or malformed file fails here instead of quietly giving fewer events.
CastEvents ReadCast(const std::string& path) {
    CastEvents cast;
    std::string error;
    auto stream = film::OpenFileStream(path, error);
    EXPECT_TRUE(stream) << error;
    if (!stream) return cast;
    auto reader = film::OpenAsciicast(std::move(stream), error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return cast;
    cast.header = reader->Header();
    film::RecordedEvent event;
    film::RecordingPlace place;
    while (reader->Next(event, place)) cast.events.push_back(event);
    EXPECT_EQ(reader->Problem(), "");
    return cast;
}

TEST(CastWriter, RoundTripThroughTheReaderAndATerminal) {
    // Both cast versions must pass every check below, each written into a fresh folder.
    for (const int version : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "v" << version);
        TempDir dir;
        PictureFilm film = ColourFilm();
        tty::ConvertOptions options;
        options.output = dir.Join("out.cast");
        options.castVersion = version;
        const tty::ConvertResult result = tty::WriteCast(film, options);
        ASSERT_TRUE(result.ok) << result.message;
        const CastEvents cast = ReadCast(options.output);
        // The header size comes from the film: "world!" is the widest row at 6 columns, and frame
        // three has the most rows at 3.
        EXPECT_EQ(cast.header.cols, 6) << "the widest row";
        EXPECT_EQ(cast.header.rows, 3) << "the most rows";
        EXPECT_EQ(cast.header.title, "a \"film\" ") << "the title as the status line shows it";
        ASSERT_EQ(cast.events.size(), film.FramesKnown());
        // A single emulator is fed every event in order, so each frame is checked on top of
        // whatever the earlier events left, as a viewer would see it.
        readback::Emulator terminal(cast.header.cols, cast.header.rows);
        for (std::uint64_t k = 0; k < film.FramesKnown(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k + 1));
            const film::RecordedEvent& event = cast.events[k];
            EXPECT_EQ(event.kind, film::RecordedEvent::Kind::output);
            // Each event sits at its frame's start: 0, 250000, 350000 and 1850000 µs for this
            // film.
            EXPECT_EQ(event.timeUs, film.TimeOf(k).startUs);
            terminal.Feed(event.data);
            const film::Picture picture = film.ReadPicture(k);
            for (int row = 0; row < cast.header.rows; ++row) {
                const std::size_t r = static_cast<std::size_t>(row);
                int col = 0;
                if (r < picture.rows.size()) {
                    for (const film::Cell& cell : picture.rows[r]) {
                        EXPECT_EQ(terminal.Chars(col, row), film::DecodeUtf8(cell.text, U'?'))
                            << col << "," << row;
                        const VTermScreenCell got = terminal.At(col, row);
                        EXPECT_TRUE(readback::SameColor(got.fg, cell.style.foreground, true))
                            << col << "," << row;
                        EXPECT_TRUE(readback::SameColor(got.bg, cell.style.background, false))
                            << col << "," << row;
                        EXPECT_EQ(got.attrs.bold != 0, (cell.style.attributes & film::kBold) != 0);
                        // A wide cell covers cell.width columns, so the next cell is looked up
                        // past it.
                        col += cell.width;
                    }
                }
                // Columns past the picture must be blank, so a narrower or shorter frame has to
                // clear what earlier frames drew; the last frame, "x", tests this.
                for (; col < cast.header.cols; ++col) {
                    const std::u32string chars = terminal.Chars(col, row);
                    EXPECT_TRUE(chars.empty() || chars == U" ")
                        << "blank past the picture at " << col << "," << row;
                }
            }
        }
        EXPECT_EQ(cast.events[0].data.rfind("\x1b[?25l", 0), 0u) << "the cursor hidden first";
        // Frame two repeats frame one, so its event is still there for timing but carries no
        // bytes.
        EXPECT_EQ(cast.events[1].data, "") << "a frame like the one before writes nothing";
    }
}

// A recording's markers are chapters, and the cast written from it has them again as markers,
// each at the frame it names, whatever the version.
TEST(CastWriter, MarkersGoThroughAsChapters) {
    for (const int version : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "v" << version);
        TempDir dir;
        const std::string source =
            dir.Write("in.cast",
                      "{\"version\": 2, \"width\": 10, \"height\": 2}\n"
                      "[0.1, \"o\", \"one\"]\n[0.5, \"m\", \"second part\"]\n"
                      "[0.6, \"o\", \" two\"]\n[0.9, \"o\", \" three\"]\n[1.0, \"m\", \"end\"]\n");
        // Indexing in 64 KiB budgets, for at most 100 rounds, until every frame is known, so that
        // Chapters sees both markers.
        film::OpenResult in = film::OpenFilm(source, {});
        ASSERT_TRUE(in.film) << in.error;
        for (int i = 0; i < 100 && !in.film->AllKnown(); ++i) in.film->Index(64 * 1024);
        const std::vector<film::Chapter> chapters = in.film->Chapters();
        // The source has two "m" events, so two chapters.
        ASSERT_EQ(chapters.size(), 2u);
        tty::ConvertOptions options;
        options.output = dir.Join("out.cast");
        options.castVersion = version;
        const tty::ConvertResult result = tty::WriteCast(*in.film, options);
        ASSERT_TRUE(result.ok) << result.message;
        film::OpenResult out = film::OpenFilm(options.output, {});
        ASSERT_TRUE(out.film) << out.error;
        for (int i = 0; i < 100 && !out.film->AllKnown(); ++i) out.film->Index(64 * 1024);
        ASSERT_EQ(out.film->Chapters().size(), chapters.size());
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            EXPECT_EQ(out.film->Chapters()[i].frame, chapters[i].frame);
            EXPECT_EQ(out.film->Chapters()[i].label, chapters[i].label);
        }
    }
}

#ifdef ZENTROPE_ASCIINEMA
// What `asciinema cat` writes for a recording: its output events' bytes, in order. It opens
// /dev/tty, so it runs in a session of its own with a pseudo-terminal as its terminal.
std::string AsciinemaCat(const std::string& path) {
    // The child gets the pseudo-terminal as its stdin and controlling terminal, through setsid
    // followed by open, while its stdout goes into a pipe that is read here.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    const std::string slave = ::ptsname(master);
    int out[2];
    if (::pipe(out) != 0) return "pipe: " + std::string(std::strerror(errno));
    const pid_t pid = ::fork();
    // Exit codes 126 (the terminal could not be opened) and 127 (exec failed) both count as
    // failure below.
    if (pid == 0) {
        ::setsid();
        const int tty = ::open(slave.c_str(), O_RDWR);  // the session's terminal from now on
        if (tty < 0) ::_exit(126);
        ::dup2(tty, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(ZENTROPE_ASCIINEMA, ZENTROPE_ASCIINEMA, "cat", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    // The parent closed its write end before this loop, so read returns end of file once the
    // child's output closes; reads interrupted by a signal are retried.
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // The appended note makes the comparison in the test fail with a visible cause.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "\n[asciinema cat failed]";
    return text;
}

TEST(CastWriter, AsciinemaCatTakesVersion2) {
    TempDir dir;
    PictureFilm film = ColourFilm();
    tty::ConvertOptions options;
    options.output = dir.Join("out.cast");
    ASSERT_TRUE(tty::WriteCast(film, options).ok);
    std::string expected;
    // The expected output is every event's data joined in order, as our own reader returns it.
    for (const film::RecordedEvent& event : ReadCast(options.output).events) expected += event.data;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(AsciinemaCat(options.output), expected);
}
#endif

}  // namespace
