// The web export without a browser: text made safe for a page, base64 and gzip; the page holds
// the film as an asciicast our reader reads back frame for frame, its title escaped, and a film
// over the limit is refused; the segmented folder keeps the web player's rules for films of
// every shape, and each segment's init and events, fed to a real terminal emulator, show our
// picture of every frame, from a seek to the segment or played on from the start; the folder is
// written only where it may be, replaces only an earlier export, and leaves nothing on failure.
#include "AsciicastReader.h"
#include "CastWriter.h"
#include "Emulator.h"
#include "ForkedJobs.h"
#include "FrameEvents.h"
#include "MemoryFilm.h"
#include "Options.h"
#include "OutputFolder.h"
#include "PageExport.h"
#include "Poster.h"
#include "SegmentExport.h"
#include "TempFiles.h"
#include "TtyrecBytes.h"
#include "VtermEmulator.h"
#include "WebText.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using tty::web::Base64;
using tty::web::HtmlEscape;
using tty::web::ScriptSafe;

// Reads the whole file as bytes. Callers compare its result with earlier reads, so a file that
// cannot be read just gives whatever the stream yields rather than failing the test here.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Everything a pipe gives until its writers close it; the descriptor is closed.
std::string ReadToEnd(int fd) {
    // Reads until read() returns 0 (every write end closed) or -1 (an error, including an
    // interrupted call), then closes fd. The caller must close its own copy of the write end
    // first, or the loop never sees the end and blocks.
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

// The names in a folder, without "." and "..". A missing or unreadable folder gives an empty set,
// which the tests use to check that nothing was made. The set is sorted, so comparing two of them
// does not depend on the order readdir returns.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
    return names;
}

std::string Gunzip(const std::string& packed) {
    z_stream z{};
    // windowBits 15 + 16 makes zlib accept only a gzip stream, header and trailer included, not a
    // bare zlib one, so the export must really write gzip.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buffer[1 << 16];
    int status = Z_OK;
    // Inflates through a 64 KiB buffer for as long as inflate reports Z_OK. Z_STREAM_END means the
    // whole gzip member and its trailer were read. A truncated or corrupt input ends the loop with
    // another status and fails the check below.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// Decodes standard base64. Any character outside the alphabet is skipped, so '=' padding and line
// breaks need no special case. Each letter adds 6 bits, and a byte is emitted once 8 are held. For
// "Zg==", Z (25) and g (32) give the 12 bits 011001 100000: the top 8 are 0x66 ('f') and the 4
// left over are dropped. Higher bits shifted out of `bits` are never used, because only the 8 bits
// below `count` are read.
std::string Unbase64(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        bits = bits << 6 | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A small stand-in for the player's bundle: the export only copies it.
tty::web::PlayerBundle FakeBundle(std::size_t scriptBytes = 64) {
    // The second string is a script that defines an object with a create function. The comment
    // padded after it with scriptBytes letters lets a test choose the script's size, for example
    // one too large to write under a file-size limit.
    return {"", "var AsciinemaPlayer = {create: function () {}}; // " + std::string(scriptBytes, 'x'), "p{}",
            "notices of the player\n"};
}

TEST(WebText, ScriptHtmlAndBase64) {
    // Each row gives an input and what ScriptSafe and HtmlEscape must make of it.
    struct Row {
        std::string in, script, html;
    };
    const Row rows[] = {
        {"plain", "plain", "plain"},
        {"</script>", "<\\/script>", "&lt;/script&gt;"},
        {"a</b</", "a<\\/b<\\/", "a&lt;/b&lt;/"},
        {"<!-- <", "<!-- <", "&lt;!-- &lt;"},
        {"x\xE2\x80\xA8y\xE2\x80\xA9z", "x\\u2028y\\u2029z", "x\xE2\x80\xA8y\xE2\x80\xA9z"},
        {"\xE2\x80\xA0 \xE2\x80", "\xE2\x80\xA0 \xE2\x80", "\xE2\x80\xA0 \xE2\x80"},
        {"&\"'", "&\"'", "&amp;&quot;&#39;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(ScriptSafe(row.in), row.script);
        EXPECT_EQ(HtmlEscape(row.in), row.html);
    }
    // Each length modulo 3 is covered, so outputs with one '=', two '=' and none all occur. The
    // last input is built with an explicit length so its zero byte is kept, next to bytes with the
    // top bit set.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\x00\xFE", 3), "/wD+"},
    };
    for (const auto& [in, out] : vectors) EXPECT_EQ(Base64(in), out) << in;
}

TEST(WebText, GzipRoundTrip) {
    std::string text;
    // About 200000 numbers from k * 7919 modulo 100003, with a newline after every thirteenth.
    // That is over a megabyte of text with some repetition, so it compresses, but is not trivially
    // uniform.
    for (int k = 0; k < 200000; ++k) text += std::to_string(k * 7919 % 100003) + (k % 13 ? " " : "\n");
    tty::web::GzipWriter gzip;
    // Fed in 70000-byte slices that cut through numbers. This checks that the writer keeps its
    // deflate state across Append calls, rather than compressing each slice on its own.
    for (std::size_t at = 0; at < text.size(); at += 70000)
        gzip.Append(std::string_view(text).substr(at, 70000));
    // BytesIn counts the uncompressed bytes given to Append, not the compressed output.
    EXPECT_EQ(gzip.BytesIn(), text.size());
    const std::string packed = gzip.Finish();
    // Less than half the size shows the data was really compressed and not merely wrapped in gzip
    // framing.
    EXPECT_LT(packed.size(), text.size() / 2);
    EXPECT_EQ(Gunzip(packed), text);
}

class WebExport : public ::testing::Test {
protected:
    // Web options with only the output path set, so each test starts from the defaults and changes
    // just what it checks.
    tty::web::WebOptions Options(const std::string& output) {
        tty::web::WebOptions options;
        options.convert.output = output;
        return options;
    }
    TempDir m_dir;
};

TEST_F(WebExport, PageHoldsTheFilmEscapedAndSized) {
    // The checks below show this film is five frames of 200 ms each on a 12-column, 3-row screen,
    // titled "numbers".
    auto film = NumberedFilm(5, 200, 12, 3);
    const std::string page = m_dir.Join("page.html");
    tty::web::WebOptions options = Options(page);
    options.loop = true;
    options.speed = 2;
    const auto result = tty::web::ExportPage(film, options, FakeBundle());
    ASSERT_TRUE(result.ok) << result.message;
    const std::string html = Slurp(page);
    // Every script element ends where we end it, and nowhere else.
    std::size_t opened = 0;
    // Counts each "<script" opening, then each "</" that begins "</script>". Three of each means
    // that no film text, title or notice added a stray closing tag that would end a script element
    // early.
    for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
        ++opened;
    std::size_t closed = 0;
    for (std::size_t at = html.find("</"); at != std::string::npos; at = html.find("</", at + 1))
        closed += html.compare(at, 9, "</script>") == 0;
    EXPECT_EQ(opened, 3u);
    EXPECT_EQ(closed, 3u);
    EXPECT_NE(html.find("<title>numbers</title>"), std::string::npos);
    // The player's options are written in this order, with these spaces, so the page can be
    // matched as plain text.
    EXPECT_NE(html.find("\"cols\": 12, \"rows\": 3, \"loop\": true, \"speed\": 2"), std::string::npos);
    EXPECT_NE(html.find("notices of the player"), std::string::npos);
    // The film, unpacked as the page does, is an asciicast of one event a frame and one at its end.
    const std::string mark = "id=\"film\">";
    // The element with id "film" holds base64 of gzip of the asciicast. Its body runs up to the
    // next "</script>", which ScriptSafe ensures cannot occur inside the data.
    const std::size_t from = html.find(mark) + mark.size();
    const std::string cast =
        Gunzip(Unbase64(std::string_view(html).substr(from, html.find("</script>", from) - from)));
    std::string error;
    auto reader = film::OpenAsciicast(film::MemoryStream(cast), error);
    ASSERT_TRUE(reader) << error;
    film::RecordedEvent event;
    film::RecordingPlace place;
    std::vector<std::uint64_t> times;
    while (reader->Next(event, place)) times.push_back(event.timeUs);
    // Five frames 200 ms apart give events at 0, 0.2, 0.4, 0.6 and 0.8 s, plus one at 1 s where
    // the last frame ends: six in all.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 200000, 400000, 600000, 800000, 1000000}));
}

TEST_F(WebExport, TitleOfAFilmIsEscaped) {
    // The one frame's text is a closing script tag, and the title mixes markup, quotes, an
    // ampersand and a closing title tag.
    std::vector<MemoryFilm::Frame> frames = {{{"</script>"}, std::chrono::milliseconds(100)}};
    MemoryFilm film("<b>\"&</title>", std::move(frames));
    const std::string page = m_dir.Join("title.html");
    ASSERT_TRUE(tty::web::ExportPage(film, Options(page), FakeBundle()).ok);
    const std::string html = Slurp(page);
    // Every character of the title is escaped inside the title element.
    EXPECT_NE(html.find("<title>&lt;b&gt;&quot;&amp;&lt;/title&gt;</title>"), std::string::npos);
    // The raw end of the title followed by a quote, as it would appear if written unescaped inside
    // a quoted string, occurs nowhere in the page.
    EXPECT_EQ(html.find("</title>\""), std::string::npos);
}

// What a poster counts as showing something: a character, or a space in a colour.
TEST(WebPoster, WhatShowsOnAPicture) {
    // Builds one cell; style defaults to plain and width to one column.
    const auto cell = [](std::string text, film::Style style = {}, int width = 1) {
        return film::Cell{std::move(text), width, style};
    };
    film::Style background;
    background.background = film::Color::Basic(4);
    film::Style reverse;
    reverse.attributes = film::kReverse;
    film::Style hidden;
    hidden.attributes = film::kInvisible;
    film::Style bold;
    bold.attributes = film::kBold;
    bold.foreground = film::Color::Basic(1);
    // Each row is a picture row and whether the picture counts as showing anything. A space counts
    // only through a background colour: bold with a foreground colour does not, and neither does
    // reverse video on a space. Reverse on a letter does count. An invisible letter and a
    // zero-width cell do not count, but a two-column character does.
    const std::pair<std::vector<film::Cell>, bool> rows[] = {
        {{}, false},
        {{cell(" "), cell(" ")}, false},
        {{cell(" ", bold)}, false},
        {{cell(" "), cell("x")}, true},
        {{cell(" ", background)}, true},
        {{cell(" ", reverse)}, false},  // a recording's cursor on a blank screen
        {{cell("x", reverse)}, true},
        {{cell("x", hidden)}, false},
        {{cell("\xCC\x81", {}, 0)}, false},
        {{cell("\xE7\x8C\xAB", {}, 2)}, true},
    };
    for (const auto& [cells, shows] : rows) {
        film::Picture picture;
        // The first row is always one plain space, so the result depends only on the row under
        // test.
        picture.rows = {{cell(" ")}, cells};
        EXPECT_EQ(tty::web::ShowsAnything(picture), shows) << picture.RowText(1);
    }
}

TEST_F(WebExport, PageRefusesAFilmOverTheLimitAndPointsToTheFolder) {
    // Four hundred frames of a 40 by 10 screen, with the cast limited to 4096 bytes, is over the
    // limit. The refusal must name --export-dir and leave the temporary folder empty.
    auto film = NumberedFilm(400, 100, 40, 10);
    const std::string page = m_dir.Join("big.html");
    tty::web::WebOptions options = Options(page);
    options.maxCastBytes = 4096;
    const auto result = tty::web::ExportPage(film, options, FakeBundle());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("--export-dir"), std::string::npos) << result.message;
    EXPECT_TRUE(Entries(m_dir.Path()).empty());
}

// The folder as the player reads it, checked by the player's rules.
struct Segmented {
    // The index's duration, each segment's start and each marker's time, all in seconds as the
    // JSON holds them, with each marker's label.
    double duration = 0;
    std::vector<double> starts;
    std::vector<std::pair<double, std::string>> markers;
    // A segment's snapshot size, the init bytes that draw its first picture on a terminal, and its
    // output events as (time, bytes).
    struct Segment {
        int cols = 0, rows = 0;
        std::string init;
        std::vector<std::pair<double, std::string>> events;
    };
    std::vector<Segment> segments;
};

// Reads index.json, requiring version 1, then each segment file named by its url relative to dir.
// The urls are copied into strings before any segment is parsed, and each segment gets its own
// parser, so no element is read after its parser has parsed another document. The JSON is loaded
// into padded strings because simdjson needs padding past the end of its input.
Segmented ReadFolder(const std::string& dir) {
    Segmented out;
    simdjson::dom::parser parser;
    const simdjson::padded_string index = simdjson::padded_string(Slurp(dir + "/index.json"));
    simdjson::dom::element root = parser.parse(index);
    EXPECT_EQ(int64_t(root["version"]), 1);
    out.duration = double(root["duration"]);
    for (simdjson::dom::array marker : root["markers"].get_array())
        out.markers.emplace_back(double(marker.at(0)), std::string(std::string_view(marker.at(1))));
    std::vector<std::string> urls;
    for (simdjson::dom::element s : root["segments"].get_array()) {
        out.starts.push_back(double(s["start"]));
        urls.emplace_back(std::string_view(s["url"]));
    }
    for (const std::string& url : urls) {
        simdjson::dom::parser segmentParser;
        const simdjson::padded_string text = simdjson::padded_string(Slurp(dir + "/" + url));
        simdjson::dom::element seg = segmentParser.parse(text);
        Segmented::Segment segment;
        segment.cols = static_cast<int>(int64_t(seg["snapshot"]["cols"]));
        segment.rows = static_cast<int>(int64_t(seg["snapshot"]["rows"]));
        segment.init = std::string(std::string_view(seg["snapshot"]["init"]));
        for (simdjson::dom::array e : seg["events"].get_array()) {
            // Every segment event must be an output event ("o"). Markers live only in the index.
            EXPECT_EQ(std::string_view(e.at(1)), "o");
            segment.events.emplace_back(double(e.at(0)), std::string(std::string_view(e.at(2))));
        }
        out.segments.push_back(std::move(segment));
    }
    return out;
}

// The player's rules for a segmented folder: the first segment starts at 0; starts strictly
// increase and stay below the duration; a later segment's first event is at its start. Each
// segment's events never go back in time and lie in [its start, the next start), or in [its start,
// duration] for the last segment, whose last event is at the duration. For starts 0 and 0.3 with
// duration 0.5, segment 0 holds times below 0.3, and segment 1 runs from 0.3 to exactly 0.5.
void ExpectPlayerRules(const Segmented& folder) {
    // ASSERT here returns from this function only, so the loop below never indexes an empty list.
    ASSERT_FALSE(folder.starts.empty());
    EXPECT_EQ(folder.starts[0], 0.0) << "the first segment starts at 0";
    for (std::size_t s = 0; s < folder.segments.size(); ++s) {
        SCOPED_TRACE("segment " + std::to_string(s));
        const auto& events = folder.segments[s].events;
        ASSERT_FALSE(events.empty());
        const bool last = s + 1 == folder.segments.size();
        const double end = last ? folder.duration : folder.starts[s + 1];
        if (s > 0) {
            EXPECT_GT(folder.starts[s], folder.starts[s - 1]);
            EXPECT_LT(folder.starts[s], folder.duration);
            EXPECT_EQ(events.front().first, folder.starts[s])
                << "a later segment's first event is at its start";
        }
        double previous = -1;
        for (const auto& [t, bytes] : events) {
            EXPECT_GE(t, previous);
            EXPECT_GE(t, folder.starts[s]);
            if (last) {
                EXPECT_LE(t, end);
            } else {
                EXPECT_LT(t, end);
            }
            previous = t;
        }
        if (last) {
            EXPECT_EQ(events.back().first, folder.duration) << "the last event is at the duration";
        }
    }
}

// What the emulator shows, row by row, trailing blanks dropped.
std::vector<std::string> Shown(const readback::Emulator& vt, int cols, int rows) {
    // A cell with no characters counts as a space. Trailing spaces are then cut: for an all-blank
    // row, find_last_not_of gives npos, npos + 1 wraps to 0, and the row becomes "".
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
        std::string row;
        for (int c = 0; c < cols; ++c) {
            const std::u32string chars = vt.Chars(c, r);
            if (chars.empty()) {
                row += ' ';
            } else {
                for (const char32_t ch : chars) film::AppendUtf8(row, ch);
            }
        }
        row.erase(row.find_last_not_of(' ') + 1);
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> Expected(film::Film& film, std::uint64_t k) {
    // Frame k's lines with trailing blanks cut as Shown cuts them, so the two compare row by row.
    // The result has as many rows as the frame has lines, while Shown always gives the screen's
    // row count.
    std::vector<std::string> out;
    for (std::string line : film.ReadFrame(k).lines) {
        line.erase(line.find_last_not_of(' ') + 1);
        out.push_back(line);
    }
    return out;
}

// The frame shown at t: the last that started by then.
std::uint64_t FrameAt(film::Film& film, double t) {
    // Scans all known frames and keeps the last whose start is at or before t. With starts 0, 0.1,
    // 0.1 and 0.2 s, t = 0.1 gives frame 2, the last of the two that begin together. The 1e-9
    // slack absorbs rounding between whole microseconds and the seconds stored as doubles in the
    // JSON.
    std::uint64_t k = 0;
    for (std::uint64_t i = 0; i < film.FramesKnown(); ++i)
        if (static_cast<double>(film.TimeOf(i).startUs) / 1e6 <= t + 1e-9) k = i;
    return k;
}

// The first frame that starts at t: the picture a segment starting there opens on.
std::uint64_t FirstFrameAt(film::Film& film, double t) {
    // With starts 0, 0.1, 0.1 and 0.2 s, t = 0.1 gives frame 1, the first of the two that begin
    // together, while FrameAt gives frame 2. A t past every start falls back to the last frame.
    for (std::uint64_t i = 0; i < film.FramesKnown(); ++i)
        if (static_cast<double>(film.TimeOf(i).startUs) / 1e6 >= t - 1e-9) return i;
    return film.FramesKnown() - 1;
}

TEST_F(WebExport, FolderKeepsThePlayersRulesAndShowsOurPictures) {
    struct Case {
        const char* name;
        // A zero duration makes the next frame start at the same time. A trailing zero gives a
        // last frame that ends where it starts.
        std::vector<int> durationsMs;  // one a frame
    };
    const Case cases[] = {
        {"even", std::vector<int>(60, 100)},
        {"frames at the same time", {100, 0, 0, 100, 0, 50, 0, 0, 0, 200, 0, 100, 0, 0, 30, 30, 0, 100}},
        {"a last frame without duration", {100, 100, 100, 100, 100, 100, 100, 0}},
        {"one frame", {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MemoryFilm::Frame> frames;
        for (std::size_t k = 0; k < c.durationsMs.size(); ++k) {
            // Every frame keeps four rows of 16 columns. Row k % 4 gets "frame " and up to six '#'
            // over the same number of dots, so its width stays 16. Row (k + 2) % 4 becomes the
            // frame number with up to ten '=', at most 12 columns. Neighbouring frames therefore
            // differ in several rows.
            std::vector<std::string> lines(4, std::string(16, '.'));
            lines[k % 4].replace(0, 6 + k % 7, "frame " + std::string(k % 7, '#'));
            lines[(k + 2) % 4] = std::to_string(k) + std::string(k % 11, '=');
            frames.push_back({std::move(lines), std::chrono::milliseconds(c.durationsMs[k])});
        }
        MemoryFilm film("shapes", std::move(frames));
        const std::string dir = m_dir.Join(c.name);
        tty::web::FolderOptions options;
        options.web = Options(dir);
        // A 100-byte target makes segments of a few frames, so the longer cases must split into
        // more than three segments.
        options.segmentBytes = 100;  // a few frames a segment
        const auto result = tty::web::ExportFolder(film, options, FakeBundle());
        ASSERT_TRUE(result.ok) << result.message;
        const Segmented folder = ReadFolder(dir);
        ExpectPlayerRules(folder);
        if (c.durationsMs.size() > 10) {
            EXPECT_GT(folder.segments.size(), 3u);
        }

        const int cols = folder.segments[0].cols;
        const int rows = folder.segments[0].rows;
        EXPECT_EQ(cols, 16);
        EXPECT_EQ(rows, 4);
        // The straight terminal is fed every segment's events in order and never an init, as when
        // the film plays on from the start. A new seeked terminal for each segment gets that
        // segment's init and then its events, as after a seek.
        readback::Emulator straight(cols, rows);  // the film played on from the start
        for (std::size_t s = 0; s < folder.segments.size(); ++s) {
            const auto& segment = folder.segments[s];
            readback::Emulator seeked(cols, rows);  // a seek to the segment's start
            seeked.Feed(segment.init);
            // The first segment's init is not checked against a picture. A later one must draw the
            // first frame that starts at its start.
            if (s > 0) {
                EXPECT_EQ(Shown(seeked, cols, rows), Expected(film, FirstFrameAt(film, folder.starts[s])))
                    << "segment " << s << "'s init";
            }
            for (std::size_t e = 0; e < segment.events.size(); ++e) {
                const auto& [t, bytes] = segment.events[e];
                seeked.Feed(bytes);
                straight.Feed(bytes);
                // When several events share one time (frames of zero duration), the pictures are
                // compared only after the last of them. By then FrameAt also picks the last frame
                // starting at that time.
                const bool sameTimeFollows =
                    e + 1 < segment.events.size() && segment.events[e + 1].first == t;
                if (sameTimeFollows) continue;
                const auto want = Expected(film, FrameAt(film, t));
                EXPECT_EQ(Shown(seeked, cols, rows), want) << "segment " << s << " at " << t;
                EXPECT_EQ(Shown(straight, cols, rows), want) << "played on, at " << t;
            }
        }
    }
}

TEST_F(WebExport, FolderHoldsTheMarkersAndThePage) {
    // Ten frames of 100 ms fit one segment at the default size, and the duration comes out as 1.0
    // s. The folder holds exactly the page, the player's files, the notices, the index, one
    // segment and the marker file.
    auto film = NumberedFilm(10, 100, 12, 3);
    const std::string dir = m_dir.Join("web");
    tty::web::FolderOptions options;
    options.web = Options(dir);
    ASSERT_TRUE(tty::web::ExportFolder(film, options, FakeBundle()).ok);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{".zentrope-export", "LICENSES.txt", "asciinema-player.css",
                                                   "asciinema-player.min.js", "index.html", "index.json",
                                                   "segment-000000.json"}));
    const std::string html = Slurp(dir + "/index.html");
    // The folder's page tells the player the segmented format, and mentions serving the folder
    // with python3 -m http.server.
    EXPECT_NE(html.find("format: \"segmented\""), std::string::npos);
    EXPECT_NE(html.find("python3 -m http.server"), std::string::npos);
    EXPECT_EQ(ReadFolder(dir).duration, 1.0);
}

TEST_F(WebExport, FolderIsWrittenOnlyWhereItMay) {
    auto film = NumberedFilm(3, 100, 8, 2);
    // Exports the three-frame film to dir, with --force or without.
    const auto exportTo = [&](const std::string& dir, bool force) {
        tty::web::FolderOptions options;
        options.web = Options(dir);
        options.web.convert.force = force;
        return tty::web::ExportFolder(film, options, FakeBundle());
    };
    const std::string missing = m_dir.Join("missing");
    const std::string empty = m_dir.Join("empty");
    const std::string other = m_dir.Join("other");
    // file is a plain file. link, made after the first export, is a symbolic link to that export.
    const std::string file = m_dir.Write("file", "not a folder");
    const std::string link = m_dir.Join("link");
    ASSERT_EQ(::mkdir(empty.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    m_dir.Write("other/keep.txt", "someone's");
    // "missing" is exported to first, so by the time the rows run it holds an earlier export.
    ASSERT_TRUE(exportTo(missing, false).ok);
    ASSERT_EQ(::symlink(missing.c_str(), link.c_str()), 0);
    struct Row {
        std::string dir;
        bool force;
        bool ok;
        const char* why;  // part of the message when refused
    };
    // The rows run in order. An empty folder takes an export without --force. An earlier export is
    // refused without --force and replaced with it. A folder with someone's file is refused even
    // with --force. A plain file and a link to an export are both refused as "not a folder", so
    // the link is not followed.
    const Row rows[] = {
        {empty, false, true, ""},
        {missing, false, false, "--force"},
        {missing, true, true, ""},
        {other, false, false, "not an export"},
        {other, true, false, "not an export"},
        {file, true, false, "not a folder"},
        {link, true, false, "not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dir + (row.force ? " with --force" : ""));
        const auto before = Entries(m_dir.Path());
        const auto result = exportTo(row.dir, row.force);
        EXPECT_EQ(result.ok, row.ok) << result.message;
        // For the rows that succeed, why is "", and find("") returns 0, so this check passes for
        // them.
        EXPECT_NE(result.message.find(row.why), std::string::npos) << result.message;
        // The temporary folder's entries are unchanged, so no working or backup folder is left
        // beside the target, whether the export succeeded or was refused.
        EXPECT_EQ(Entries(m_dir.Path()), before) << "nothing beside it";
        if (row.ok) {
            EXPECT_TRUE(Entries(row.dir).count("index.json"));
        }
    }
    EXPECT_EQ(Slurp(other + "/keep.txt"), "someone's");
    EXPECT_EQ(Entries(other), std::set<std::string>{"keep.txt"});
    // RemoveExport refuses a folder that lacks the export's marker and leaves its contents as they
    // were.
    EXPECT_FALSE(tty::web::RemoveExport(other)) << "a folder without our marker is never deleted";
    EXPECT_EQ(Entries(other), std::set<std::string>{"keep.txt"});
}

// Exports the numbered film into dir, with or without --force.
tty::ConvertResult ExportNumbered(const std::string& dir, bool force) {
    // Three frames of 100 ms on an 8 by 2 screen, exported to dir.
    auto film = NumberedFilm(3, 100, 8, 2);
    tty::web::FolderOptions options;
    options.web.convert.output = dir;
    options.web.convert.force = force;
    return tty::web::ExportFolder(film, options, FakeBundle());
}

// An earlier export is replaced only when it holds nothing but what it wrote, as its marker
// lists it (or, for a marker of an earlier version that lists nothing, our fixed names): anything
// else of anyone's is named and the folder left as it was, down to its links' targets.
TEST_F(WebExport, AnEarlierExportWithFilesNotOursIsLeftWhole) {
    // A file and a folder outside every export, which links made inside an export point to. They
    // must survive a refused export unchanged.
    const std::string outside = m_dir.Write("outside.txt", "someone's");
    const std::string outsideDir = m_dir.Join("outside-folder");
    ASSERT_EQ(::mkdir(outsideDir.c_str(), 0755), 0);
    m_dir.Write("outside-folder/kept", "kept");
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string oldMarker = "zentrope-tty web export\n";
    struct Row {
        const char* name;
        bool force;
        std::function<void(const std::string&)> change;
        const char* said;  // the message names these; empty: replaced
    };
    // Entries not its own are listed in sorted order, at most three by name, then "and N more":
    // five files give "(a, b, c and 2 more)". A link in place of a file of its own, or a folder or
    // link under a segment's name, counts as not its own. A marker that lists only index.json
    // makes the export's other files count as someone's. A marker of an earlier version that lists
    // no files falls back to fixed names, which "segment-x.json" does not match. A marker with
    // other text is "not an export".
    const Row rows[] = {
        {"a note of the user's", true, [&](const std::string& e) { write(e + "/NOTES.txt", "notes\n"); },
         "files it did not write (NOTES.txt)"},
        {"a note, without --force", false, [&](const std::string& e) { write(e + "/NOTES.txt", "notes\n"); },
         "(NOTES.txt)"},
        {"a note and a folder of photos", true,
         [&](const std::string& e) {
             write(e + "/NOTES.txt", "notes\n");
             ::mkdir((e + "/photos").c_str(), 0755);
             write(e + "/photos/p.jpg", "jpeg");
         },
         "(NOTES.txt, photos)"},
        {"a link in place of its page", true,
         [&](const std::string& e) {
             ::unlink((e + "/index.html").c_str());
             ::symlink(outside.c_str(), (e + "/index.html").c_str());
         },
         "(index.html)"},
        {"a link to a folder by a segment's name", true,
         [&](const std::string& e) { ::symlink(outsideDir.c_str(), (e + "/segment-000001.json").c_str()); },
         "(segment-000001.json)"},
        {"a folder by a segment's name", true,
         [&](const std::string& e) { ::mkdir((e + "/segment-000002.json").c_str(), 0755); },
         "(segment-000002.json)"},
        {"five files of the user's", true,
         [&](const std::string& e) {
             for (const char* n : {"a", "b", "c", "d", "e"}) write(e + "/" + n, n);
         },
         "(a, b, c and 2 more)"},
        {"a file of its own removed", true, [&](const std::string& e) { ::unlink((e + "/index.html").c_str()); },
         ""},
        {"an earlier version's marker over its files", true,
         [&](const std::string& e) { write(e + "/.zentrope-export", oldMarker); }, ""},
        {"an earlier version's marker and a note", true,
         [&](const std::string& e) {
             write(e + "/.zentrope-export", oldMarker);
             write(e + "/notes.txt", "notes\n");
         },
         "(notes.txt)"},
        {"an earlier version's marker and a name like ours", true,
         [&](const std::string& e) {
             write(e + "/.zentrope-export", oldMarker);
             write(e + "/segment-x.json", "{}");
         },
         "(segment-x.json)"},
        {"a marker that lists only its index", true,
         [&](const std::string& e) {
             write(e + "/.zentrope-export", oldMarker + "the files it wrote, one a line:\nindex.json\n");
         },
         "(LICENSES.txt, asciinema-player.css, asciinema-player.min.js and 2 more)"},
        {"a marker that is not ours", true,
         [&](const std::string& e) { write(e + "/.zentrope-export", "something else\n"); }, "not an export"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The folders are named e1, e2 and so on in row order, so row three's folder, with its
        // photos, is e3.
        const std::string dir = m_dir.Join(std::string(1, 'e').append(std::to_string(++n)));
        ASSERT_TRUE(ExportNumbered(dir, false).ok);
        const std::set<std::string> exported = Entries(dir);
        row.change(dir);
        std::map<std::string, std::string> before;
        for (const std::string& name : Entries(dir)) before[name] = Slurp(dir + "/" + name);
        const auto beside = Entries(m_dir.Path());
        const auto result = ExportNumbered(dir, row.force);
        EXPECT_EQ(Entries(m_dir.Path()), beside) << "nothing beside it";
        // An empty `said` marks a row where the export must replace the earlier one.
        if (*row.said == '\0') {
            EXPECT_TRUE(result.ok) << result.message;
            EXPECT_EQ(Entries(dir), exported);
            continue;
        }
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(row.said), std::string::npos) << result.message;
        std::map<std::string, std::string> after;
        for (const std::string& name : Entries(dir)) after[name] = Slurp(dir + "/" + name);
        EXPECT_EQ(after, before);
    }
    EXPECT_EQ(Slurp(outside), "someone's");
    EXPECT_EQ(Slurp(outsideDir + "/kept"), "kept");
    // The photos inside the refused export e3 were not deleted through the folder that holds them.
    EXPECT_EQ(Slurp(m_dir.Join("e3/photos/p.jpg")), "jpeg");
}

// An export never goes inside one of ours (by any path), nor in place of `.`, `..` or the
// current folder: each is refused plainly, and nothing is written anywhere.
TEST_F(WebExport, AnExportGoesNeitherInsideAnExportNorInPlaceOfTheCurrentFolder) {
    // E is an earlier export, reachable also through the link "link". The rows run from "here",
    // which contains "sub".
    const std::string earlier = m_dir.Join("E");
    ASSERT_TRUE(ExportNumbered(earlier, false).ok);
    ASSERT_EQ(::symlink(earlier.c_str(), m_dir.Join("link").c_str()), 0);
    const std::string here = m_dir.Join("here");
    ASSERT_EQ(::mkdir(here.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(m_dir.Join("here/sub").c_str(), 0755), 0);
    struct Row {
        std::string dir;  // from here
        const char* said;
    };
    // Every target must be refused: a path inside E, given directly, with a trailing slash, deeper
    // down or through the link; any path that names "." or ".." in its last step; and "../here",
    // the current folder under another name.
    const Row rows[] = {
        {"../E/sub", "inside"},
        {"../E/sub/", "inside"},
        {"../E/sub/deeper", "inside"},
        {"../link/sub", "inside"},
        {".", "cannot export to .: "},
        {"./", "cannot export to ./: "},
        {"..", "cannot export to ..: "},
        {"sub/..", "cannot export to sub/..: "},
        {"sub/.", "cannot export to sub/.: "},
        {"../here", "it is the current folder"},
    };
    // The names two levels deep under the temporary folder, used to check that no row made or
    // removed anything.
    const auto everything = [&] {
        std::set<std::string> all;
        for (const std::string& top : Entries(m_dir.Path())) {
            all.insert(top);
            for (const std::string& inner : Entries(m_dir.Join(top))) all.insert(top + "/" + inner);
        }
        return all;
    };
    const auto before = everything();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dir);
        // In a child, which may change its folder.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Exit status 3 (chdir failed, or the message was not fully written) fails the exit
            // check below.
            if (::chdir(here.c_str()) != 0) ::_exit(3);
            const auto result = ExportNumbered(row.dir, true);
            const std::string said = (result.ok ? "ok: " : "") + result.message;
            ::_exit(::write(pipeFds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 3);
        }
        ::close(pipeFds[1]);
        const std::string said = ReadToEnd(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(said.rfind("ok: ", 0), std::string::npos) << said;
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        // None of the refusals may come from finding the folder busy.
        EXPECT_EQ(said.find("busy"), std::string::npos) << said;
        EXPECT_EQ(everything(), before);
    }
}

// Makes a working folder of an export by hand, as one that was stopped leaves it: its lock file
// and the given files.
std::string Leftover(const TempDir& dir, const std::string& name, const std::vector<std::string>& files) {
    // Makes a folder with mode 0700 holding an empty lock file and the given files. The marker
    // file lists only index.json, and every other file holds "{}". Returns the folder's path.
    const std::string path = dir.Join(name);
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    dir.Write(name + "/" + tty::web::kWorkingLock, "");
    for (const std::string& file : files) {
        // A marker of ours: the export was stopped as it put the folder in place.
        dir.Write(name + "/" + file, file == tty::web::kExportMarker
                                         ? "zentrope-tty web export\nthe files it wrote, one a line:\nindex.json\n"
                                         : "{}");
    }
    return path;
}

// The working folders that stopped exports left beside DIR go at the next export into DIR when
// their lock is free and they hold only what an export writes; one locked (its export runs), one
// that holds a file or a link not ours, one without our lock and a link to one are left, and
// a folder of files not ours is named.
TEST_F(WebExport, TheNextExportRemovesOnlyTheWorkingFoldersOfStoppedExports) {
    // Names a working folder of an export may hold: parts, a segment, the index and the marker.
    const std::vector<std::string> ours = {"part-000000-000000.json", "part-000003-000012.json",
                                           "segment-000000.json", "index.json", tty::web::kExportMarker};
    const std::string outside = m_dir.Write("outside.txt", "someone's");
    // As the expected results show, only .D.aB3dE9 goes in the first run. .D.Lockd1 is locked;
    // .D.mine00 holds mine.txt; .D.link00 holds a link; .D.nolock has no lock file; .D.symlnk is a
    // link to a folder; .D.toolong and .E.aB3dE9 do not match D's working folders.
    const std::string abandoned = Leftover(m_dir, ".D.aB3dE9", ours);
    Leftover(m_dir, ".D.Lockd1", ours);
    // An exclusive, non-blocking flock on the lock file stands for an export still running. It is
    // held until the descriptor is closed further down.
    const int held = ::open(m_dir.Join(".D.Lockd1/.zentrope-working").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    Leftover(m_dir, ".D.mine00", {"part-000000-000000.json", "mine.txt"});
    const std::string linked = Leftover(m_dir, ".D.link00", {"index.json"});
    ASSERT_EQ(::symlink(outside.c_str(), (linked + "/index.html").c_str()), 0);
    ASSERT_EQ(::mkdir(m_dir.Join(".D.nolock").c_str(), 0700), 0);
    m_dir.Write(".D.nolock/segment-000000.json", "{}");
    Leftover(m_dir, "elsewhere", ours);
    ASSERT_EQ(::symlink(m_dir.Join("elsewhere").c_str(), m_dir.Join(".D.symlnk").c_str()), 0);
    Leftover(m_dir, ".D.toolong", ours);
    Leftover(m_dir, ".E.aB3dE9", ours);

    const auto result = ExportNumbered(m_dir.Join("D"), false);
    ASSERT_TRUE(result.ok) << result.message;
    // Removed folders are reported in the warning by full path.
    EXPECT_NE(result.warning.find("removed " + abandoned), std::string::npos) << result.warning;
    EXPECT_NE(result.warning.find(".D.mine00, the working folder of an export that was stopped: it holds files "
                                  "that are not ours (mine.txt)"),
              std::string::npos)
        << result.warning;
    EXPECT_NE(result.warning.find(".D.link00, the working folder of an export that was stopped: it holds files "
                                  "that are not ours (index.html)"),
              std::string::npos)
        << result.warning;
    // A folder whose lock is held is neither removed nor mentioned.
    EXPECT_EQ(result.warning.find("Lockd1"), std::string::npos) << result.warning;
    const std::set<std::string> leftAll = {"D",          ".D.Lockd1", ".D.mine00", ".D.link00", ".D.nolock",
                                           "elsewhere",  ".D.symlnk", ".D.toolong", ".E.aB3dE9", "outside.txt"};
    EXPECT_EQ(Entries(m_dir.Path()), leftAll);
    // Each of these keeps its lock file and its two entries: three names.
    EXPECT_EQ(Entries(m_dir.Join(".D.mine00")).size(), 3u);
    EXPECT_EQ(Entries(m_dir.Join(".D.link00")).size(), 3u);
    // "elsewhere", reached only through the link .D.symlnk, keeps all its files and its lock.
    EXPECT_EQ(Entries(m_dir.Join("elsewhere")).size(), ours.size() + 1);
    EXPECT_EQ(Slurp(outside), "someone's");

    // Its export ended (its lock given up), the locked one goes at the next.
    ::close(held);
    // With the lock free, the next export removes .D.Lockd1. --force is needed now because D holds
    // the first export.
    const auto again = ExportNumbered(m_dir.Join("D"), true);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_NE(again.warning.find("removed " + m_dir.Join(".D.Lockd1")), std::string::npos) << again.warning;
    EXPECT_FALSE(Entries(m_dir.Path()).count(".D.Lockd1"));
}

// An export holds its working folder's lock for its whole run, through the jobs it forks and
// their ending; killed, it leaves the folder, which the next export removes.
TEST_F(WebExport, AKilledExportsWorkingFolderGoesAtTheNext) {
    const std::string dir = m_dir.Join("D");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The child opens a working folder for D and writes a part. A forked job writes a second
        // part and reports "done". The child then sends the folder's path and pauses forever, so
        // its own lock stays held.
        tty::web::TempFolder temp(dir);
        bool ok = temp.Ok() && temp.WriteFile("part-000000-000000.json", "{}");
        {
            tty::web::ForkedJobs jobs(1);
            ok = ok && jobs.Start([&] { return temp.WriteFile("part-000001-000000.json", "{}") ? "done" : ""; });
            ok = ok && jobs.TakeOldest() == std::optional<std::string>("done");
        }
        const std::string said = ok ? temp.Path() : std::string();
        if (::write(pipeFds[1], said.data(), said.size()) < 0) ::_exit(1);
        ::close(pipeFds[1]);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    // An empty reply means the child could not write. It is killed first, so the failed ASSERT
    // below does not leave it running.
    const std::string working = ReadToEnd(pipeFds[0]);
    const auto stop = [&] {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    if (working.empty()) stop();
    ASSERT_FALSE(working.empty()) << "the stand-in export could not write";
    const std::string name = working.substr(working.rfind('/') + 1);

    // While the child lives, an export into D succeeds and its working folder is left alone, with
    // both parts. The lock is still held after the forked job has ended.
    const auto whileRunning = ExportNumbered(dir, false);
    EXPECT_TRUE(whileRunning.ok) << whileRunning.message;
    EXPECT_EQ(whileRunning.warning, "");
    EXPECT_EQ(Entries(working), (std::set<std::string>{tty::web::kWorkingLock, "part-000000-000000.json",
                                                      "part-000001-000000.json"}));
    // Once the child is killed, its lock goes with it, and the next export removes the folder and
    // says so in exactly this warning.
    stop();
    const auto next = ExportNumbered(dir, true);
    EXPECT_TRUE(next.ok) << next.message;
    EXPECT_EQ(next.warning, "removed " + working + ", the working folder of an export that was stopped");
    EXPECT_EQ(Entries(m_dir.Path()), std::set<std::string>{"D"});
}

// Runs body in a child whose files may not pass 64 KiB (a write past it fails with EFBIG):
// the child's exit status, or -1 when it did not exit.
int ExitWithSmallFiles(const std::function<int()>& body) {
    // Returns -1 when fork fails or the child did not exit normally, for example when it was
    // killed by a signal.
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child. The soft and hard limits are both 64 KiB, so body cannot raise them. _exit skips
        // the destructors the child copied from the test.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(WebExport, FolderLeavesNothingWhenWritingFails) {
    auto film = NumberedFilm(3, 100, 8, 2);
    const std::string fresh = m_dir.Join("fresh");
    const std::string earlier = m_dir.Join("earlier");
    tty::web::FolderOptions options;
    options.web = Options(earlier);
    ASSERT_TRUE(tty::web::ExportFolder(film, options, FakeBundle()).ok);
    const std::string earlierIndex = Slurp(earlier + "/index.json");
    // Both a fresh target and an earlier export are tried, with --force. The 128 KiB script cannot
    // be written under the 64 KiB limit.
    for (const std::string& dir : {fresh, earlier}) {
        SCOPED_TRACE(dir);
        const auto before = Entries(m_dir.Path());
        // The player's script (128 KiB here) cannot be written.
        EXPECT_EQ(ExitWithSmallFiles([&] {
                      tty::web::FolderOptions o;
                      o.web = Options(dir);
                      o.web.convert.force = true;
                      const auto result = tty::web::ExportFolder(film, o, FakeBundle(128 * 1024));
                      // The child exits 0 if the export succeeded, 1 if it failed with "cannot
                      // write", and 2 for any other failure, so only the expected failure passes.
                      return result.ok ? 0 : result.message.find("cannot write") != std::string::npos ? 1 : 2;
                  }),
                  1);
        EXPECT_EQ(Entries(m_dir.Path()), before);
    }
    // The failed export left the earlier export's index as it was.
    EXPECT_EQ(Slurp(earlier + "/index.json"), earlierIndex);
}

// An asciicast recording of scrolls, regions, the alternate screen and colours, now and then two
// events at one time (one frame) and a marker; each event padded with `padding` letters.
std::string RunsCast(int events, std::size_t padding, int& markers) {
    // Pieces that scroll up, move a row down from the top, write inside a scroll region, enter and
    // leave the alternate screen, and set 256 and 24-bit colours and bold.
    const char* pieces[] = {
        "line that scrolls the screen up\r\n",
        "\x1b[1;1H\x1bMrow pushed down from the top",
        "\x1b[3;8r\x1b[8;1Hinside a region\r\n\x1b[r",
        "\x1b[?1049h\x1b[2J\x1b[Hthe alternate screen",
        "\x1b[?1049l",
        "\x1b[38;5;123m256\x1b[48;2;10;20;30m24-bit\x1b[0m\r\n",
        "\x1b[5;3H\x1b[1;4mbold\x1b[m",
    };
    // Asciicast version 2 on a 40 by 10 screen. Each event is an SGR code i % 7, a piece picked by
    // the generator, the index and `padding` letters, all escaped as a JSON string.
    std::string cast = "{\"version\": 2, \"width\": 40, \"height\": 10}\n";
    std::uint32_t seed = 11;
    markers = 0;
    int tenths = 0;
    for (int i = 0; i < events; ++i) {
        // A linear congruential step. The piece is taken from bits 16 and above, whose sequence
        // varies more than the low bits.
        seed = seed * 1103515245u + 12345u;
        std::string bytes;
        tty::AppendJsonString(bytes, std::string("\x1b[") + std::to_string(i % 7) + "m" +
                                         pieces[(seed >> 16) % std::size(pieces)] + std::to_string(i) +
                                         std::string(padding, static_cast<char>('a' + i % 26)));
        // Time goes up by a tenth of a second except at every fifth event. Events 0 to 3 are at
        // 0.1 to 0.4 s, and event 4 shares 0.4 s with event 3, making one frame of two events.
        // Tenths 123 are written as "12.3".
        if (i % 5 != 4) ++tenths;
        const std::string time = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
        cast += "[" + time + ", \"o\", " + bytes + "]\n";
        // A marker after events 5, 102, 199 and so on. For 1500 events that is 5 + 97m for m from
        // 0 to 15: 16 markers.
        if (i % 97 == 5) {
            cast += "[" + time + ", \"m\", \"chapter " + std::to_string(++markers) + "\"]\n";
        }
    }
    return cast;
}

// A recording long enough for many runs: exported one run after another here, and by forked
// processes side by side, the folder is the same byte for byte; it keeps the player's rules, a
// run's first segment opens on our picture, and every marker is in the index once.
TEST_F(WebExport, ARecordingInRunsIsTheSameFolderWhateverTheProcesses) {
    int markers = 0;
    // 1500 events in ticks of a tenth, so about two minutes of recording.
    const std::string cast = RunsCast(1500, 0, markers);
    const std::string path = m_dir.Write("runs.cast", cast);
    std::vector<std::string> exported;
    // The same recording is exported by one process and by three. Segments of 2048 bytes and runs
    // of 8192 bytes make many runs, each of several segments.
    for (const std::size_t processes : {std::size_t{1}, std::size_t{3}}) {
        film::OpenOptions open;
        open.readsInOrder = true;
        film::OpenResult opened = film::OpenFilm(path, open);
        ASSERT_TRUE(opened.film) << opened.error;
        tty::web::FolderOptions options;
        options.web = Options(m_dir.Join("by-" + std::to_string(processes)));
        options.segmentBytes = 2048;
        options.runBytes = 8192;
        options.processes = processes;
        const auto result = tty::web::ExportFolder(*opened.film, options, FakeBundle());
        ASSERT_TRUE(result.ok) << result.message;
        std::string all;
        // Each file's name and bytes, in sorted order, so the two exports must match in names and
        // content.
        for (const std::string& name : Entries(options.web.convert.output))
            all += name + "\n" + Slurp(options.web.convert.output + "/" + name);
        exported.push_back(all);
    }
    ASSERT_EQ(exported[0], exported[1]);

    const Segmented folder = ReadFolder(m_dir.Join("by-3"));
    ExpectPlayerRules(folder);
    // More than 20 segments, and each of the 16 markers in the index once.
    EXPECT_GT(folder.segments.size(), 20u);
    EXPECT_EQ(folder.markers.size(), static_cast<std::size_t>(markers));
    // Opened again without readsInOrder and fully indexed, so FirstFrameAt can see every frame's
    // start.
    film::OpenResult reread = film::OpenFilm(path, {});
    ASSERT_TRUE(reread.film);
    film::Film& film = *reread.film;
    while (film.IndexWorkLeft()) film.Index(1 << 20);
    for (std::size_t s = 0; s < folder.segments.size(); ++s) {
        readback::Emulator seeked(40, 10);
        seeked.Feed(folder.segments[s].init);
        if (s > 0) {
            EXPECT_EQ(Shown(seeked, 40, 10), Expected(film, FirstFrameAt(film, folder.starts[s])))
                << "segment " << s << "'s init";
        }
    }
}

// A run that cannot write its segment in its forked process fails the export, and nothing is left.
TEST_F(WebExport, ARecordingInRunsLeavesNothingWhenARunFails) {
    int markers = 0;
    // With 1000 letters per event, the 1500 events make over 1.5 MB. Runs of 600 KiB and segments
    // of 1 MiB give each run one segment larger than the 64 KiB file limit.
    const std::string path = m_dir.Write("runs.cast", RunsCast(1500, 1000, markers));
    const std::string dir = m_dir.Join("web");
    const auto before = Entries(m_dir.Path());
    // Each run's one segment (150 KiB or more) cannot be written.
    EXPECT_EQ(ExitWithSmallFiles([&] {
                  film::OpenOptions open;
                  open.readsInOrder = true;
                  film::OpenResult opened = film::OpenFilm(path, open);
                  if (!opened.film) return 3;
                  tty::web::FolderOptions options;
                  options.web = Options(dir);
                  options.segmentBytes = 1 << 20;
                  options.runBytes = 600 * 1024;
                  options.processes = 3;
                  const auto result = tty::web::ExportFolder(*opened.film, options, FakeBundle());
                  // The child exits 1 only when the failure carries the text strerror gives for
                  // EFBIG, 2 for any other failure, 0 on success and 3 if the film will not open.
                  return result.ok ? 0 : result.message.find("File too large") != std::string::npos ? 1 : 2;
              }),
              1);
    // Nothing is left beside the target from any of the forked runs.
    EXPECT_EQ(Entries(m_dir.Path()), before);
}

}  // namespace

namespace {

TEST(WebOptions, ParsedAndRefused) {
    struct Row {
        std::vector<std::string> args;
        std::string error;  // empty: parsed
    };
    // An empty error means the arguments must parse into options that write an output. Otherwise
    // the exact message is expected: one output at a time, --unit only with --convert, --to and
    // --cast-version only with --convert, and an output name required.
    const Row rows[] = {
        {{"--export", "o.html", "--loop", "--speed", "2", "f"}, ""},
        {{"--export-dir=d", "--force", "f"}, ""},
        {{"--export", "o.html", "--convert", "c.txt", "f"},
         "--convert, --export and --export-dir write one output at a time"},
        {{"--export", "o.html", "--export-dir", "d", "f"},
         "--convert, --export and --export-dir write one output at a time"},
        {{"--export", "o.html", "--unit", "100", "f"}, "--unit goes with --convert"},
        {{"--export-dir", "d", "--cast-version", "3", "f"}, "--to and --cast-version go with --convert"},
        {{"--export", "", "f"}, "--export needs the output file"},
        {{"--export-dir"}, "--export-dir needs the output folder"},
    };
    for (const Row& row : rows) {
        // Only the first argument names the row in a failure's trace.
        SCOPED_TRACE(row.args.front());
        const tty::ParsedOptions parsed = tty::ParseOptions(row.args);
        EXPECT_EQ(parsed.error, row.error);
        if (row.error.empty()) {
            ASSERT_TRUE(parsed.options);
            EXPECT_TRUE(parsed.options->Writes());
        }
    }
    // --export, --loop and --speed land in their own fields.
    const tty::ParsedOptions page = tty::ParseOptions({"--export", "o.html", "--loop", "--speed", "2", "f"});
    ASSERT_TRUE(page.options);
    EXPECT_EQ(page.options->exportPage, "o.html");
    EXPECT_TRUE(page.options->loop);
    EXPECT_EQ(page.options->speed, 2);
}

// The program without the player's files beside it says, in one line, what is missing.
TEST(WebProgram, WithoutThePlayerSaysWhatIsMissing) {
    TempDir dir;
    // The built program is copied alone into a fresh folder, so none of the player's files sit
    // beside it.
    const std::string program = dir.Join("zentrope-tty");
    {
        std::ifstream in(ZENTROPE_TTY_BIN, std::ios::binary);
        std::ofstream out(program, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string page = dir.Join("page.html");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's standard error goes to the pipe. If exec fails, the child exits 127, which fails
    // the exit check.
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        const std::string film = std::string(ZENTROPE_EXAMPLES) + "/walker.txt";
        ::execl(program.c_str(), program.c_str(), "--export", page.c_str(), film.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    const std::string said = ReadToEnd(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 1 and exactly one line of error, naming the player's script, and no page
    // written.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the web player (asciinema-player.min.js"), std::string::npos) << said;
    EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"zentrope-tty"});
}

}  // namespace

namespace {

// Our text readers' plain ASCII frames skip the decoding: what they export is byte for byte what
// the same frames give as pictures (a film held in memory is always read as pictures).
TEST(WebExportText, PlainAsciiFramesExportAsTheirPictures) {
    TempDir dir;
    // Forty frames of three lines each, written as a text film with a "-------- ours" line before
    // each frame. Every frame with k % 7 == 3 has a line with accented, dash and two-column
    // characters, so plain ASCII frames and decoded ones alternate in one film.
    std::string text;
    std::vector<MemoryFilm::Frame> frames;
    for (int k = 0; k < 40; ++k) {
        std::vector<std::string> lines = {
            "frame " + std::to_string(k) + std::string(static_cast<std::size_t>(k % 9), '*'),
            k % 7 == 3 ? "caf\xC3\xA9 \xE2\x80\x94 wide \xE7\x8C\xAB" : "  plain ascii ~|}{",
            std::string(static_cast<std::size_t>(k % 13), ' ') + "o"};
        text += "-------- ours\n";
        for (const std::string& line : lines) text += line + "\n";
        frames.push_back({lines, std::chrono::milliseconds(0)});
    }
    const std::string path = dir.Write("ours.txt", text);
    film::OpenResult opened = film::OpenFilm(path, {});
    ASSERT_TRUE(opened.film) << opened.error;
    // The same frames held in memory in the same format, with their durations dropped to match the
    // text file's frames.
    MemoryFilm memory("ours", std::move(frames), film::Format::zentrope);
    memory.DropDurations();
    std::vector<std::string> exported;
    for (film::Film* f : {opened.film.get(), static_cast<film::Film*>(&memory)}) {
        tty::web::FolderOptions options;
        options.web.convert.output = dir.Join(f == &memory ? "memory" : "reader");
        // Small 200-byte segments give many segments to compare.
        options.segmentBytes = 200;
        const auto result = tty::web::ExportFolder(*f, options, FakeBundle());
        ASSERT_TRUE(result.ok) << result.message;
        std::string all;
        // Only the segments and the index are compared: the page and player files are left out.
        for (const std::string& name : Entries(options.web.convert.output))
            if (name.rfind("segment-", 0) == 0 || name == "index.json")
                all += name + "\n" + Slurp(options.web.convert.output + "/" + name);
        exported.push_back(all);
    }
    // More than 40 newlines, so the comparison is not between two near-empty outputs.
    EXPECT_GT(std::count(exported[0].begin(), exported[0].end(), '\n'), 40);
    EXPECT_EQ(exported[0], exported[1]);
}

// A recording's frames redraw only the rows whose ids changed, after a scroll of those that
// moved: each frame's bytes, played on a terminal from the first frame, show our picture of it
// cell by cell and style by style, through scrolls up and down, scroll regions, the alternate
// screen, colours, wide characters and a resize; and a frame from anything shows it as well.
TEST(WebFrameEvents, ARecordingRedrawsOnlyWhatChangedAndShowsOurPictures) {
    // The pieces add scrolling down by two and deleting and inserting characters on a row, to
    // those used in the asciicast runs.
    const char* pieces[] = {
        "line that scrolls the screen up\r\n",
        "\x1b[1;1H\x1bMrow pushed down from the top",
        "\x1b[1;1H\x1b[2Tdown by two",
        "\x1b[3;8r\x1b[8;1Hinside a region\r\n\x1b[r",
        "\x1b[?1049h\x1b[2J\x1b[Hthe alternate screen",
        "\x1b[?1049l",
        "\x1b[38;5;123m256\x1b[48;2;10;20;30m24-bit\x1b[0m\r\n",
        "\xe4\xb8\xad\xe6\x96\x87 wide\r\n",
        "\x1b[5;3H\x1b[1;4mbold\x1b[m",
        "\x1b[2;1H\x1b[2Kab\x1b[2;1H\x1b[1P\x1b[2@",  // on a row without wide characters
    };
    std::vector<recordingtest::Record> records;
    std::uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string bytes = pieces[(seed >> 16) % std::size(pieces)];
        // At record 250 the screen shrinks to 8 rows of 30 columns, smaller than the film's size,
        // so that frame is drawn whole. At 320 it goes back to 10 by 40.
        if (i == 250) bytes = "\x1b[8;8;30t" + bytes;  // smaller than the film's size: drawn whole
        if (i == 320) bytes = "\x1b[8;10;40t" + bytes;
        records.push_back(
            {static_cast<std::uint64_t>(i) * 1000, "\x1b[" + std::to_string(i % 7) + "m" + bytes});
    }
    // A resize to 10 by 40 at time 0 comes first, so the film measures 40 by 10. Records then
    // follow 1 ms apart.
    records.insert(records.begin(), {0, "\x1b[8;10;40t"});
    TempDir dir;
    const std::string path = dir.Write("scrolls.ttyrec", recordingtest::TtyrecBytes(records));
    film::OpenOptions open;
    open.format = film::Format::ttyrec;
    open.readsInOrder = true;
    film::OpenResult opened = film::OpenFilm(path, open);
    ASSERT_TRUE(opened.film) << opened.error;
    film::Film& f = *opened.film;
    while (!f.AllKnown()) f.Index(1 << 20);
    const tty::MeasuredFilm measured = tty::MeasureFilm(f, 200, 100);
    ASSERT_TRUE(measured.geometry) << measured.problem;
    const tty::FilmGeometry geometry = *measured.geometry;
    ASSERT_EQ(geometry.cols, 40);
    ASSERT_EQ(geometry.rows, 10);
    // With k % 97 == 50 (frames 50, 147, 244 and 341), a frame is rendered to draw correctly on
    // any screen. Every other frame assumes the previous frame's screen.
    tty::FrameEvents events(f, geometry, {});
    film::Emulator terminal(geometry.cols, geometry.rows);  // the cursor is hidden: cells as written
    std::size_t bytes = 0;
    for (std::uint64_t k = 0; k < events.Frames(); ++k) {
        const bool fromAnything = k % 97 == 50;
        const std::string& frame = events.Render(k, fromAnything).bytes;
        bytes += frame.size();
        terminal.Write(frame);
        // The terminal's picture must equal ours cell by cell, styles included.
        const film::Picture picture = f.ReadPicture(k);
        const film::Picture shown = terminal.Draw(false);
        for (std::size_t r = 0; r < shown.rows.size(); ++r) {
            // Our row, and blanks to the film's width.
            std::vector<film::Cell> want =
                r < picture.rows.size() ? picture.rows[r] : std::vector<film::Cell>{};
            // RowWidth counts columns, so a two-column character counts twice. Default cells then
            // pad the row out to the film's width.
            for (int width = r < picture.rows.size() ? picture.RowWidth(r) : 0; width < geometry.cols;
                 ++width)
                want.emplace_back();
            ASSERT_EQ(shown.rows[r], want) << "frame " << k << ", row " << r;
        }
    }
    // Scrolls are sent as scrolls: far less than a screen a frame.
    EXPECT_LT(bytes, events.Frames() * 200);
}

}  // namespace

namespace {

// The player's options as a page holds them: the JSON object after the player's element.
std::string PageOptions(const std::string& html) {
    // The text between the player element's argument and the next ");\n": the options object. If
    // the call is not found, the result is empty and will not parse.
    const std::string mark = "document.getElementById(\"player\"), ";
    const std::size_t from = html.find(mark);
    if (from == std::string::npos) return {};
    const std::size_t at = from + mark.size();
    return html.substr(at, html.find(");\n", at) - at);
}

// Until it is started the page shows a poster: by default the first frame that is not blank,
// else the frame on the screen at --poster's time, as the bytes that draw it on a blank
// terminal; --autoplay starts it at once, without one. The folder's page says the same.
TEST(WebPoster, PagesShowAFrameUntilStartedOrPlayAtOnce) {
    using std::chrono::milliseconds;
    TempDir dir;
    // Frames of 100, 200, 300 and 400 ms start at 0, 100000, 300000 and 600000 µs. Frames 0 and 1
    // hold only spaces and empty lines. Frame 2 is the first that shows text, and it includes a
    // closing script tag.
    MemoryFilm film("poster", {{{"   ", ""}, milliseconds(100)},
                               {{"", "    "}, milliseconds(200)},
                               {{"", "  hello </script>"}, milliseconds(300)},
                               {{"world"}, milliseconds(400)}});
    MemoryFilm blank("blank", {{{" "}, milliseconds(100)}, {{"  "}, milliseconds(100)}});
    struct Row {
        MemoryFilm* film;
        std::optional<std::uint64_t> posterUs;
        bool autoplay;
        std::uint64_t frame;  // the poster's
    };
    // A poster time picks the frame on screen then: 299999 µs is still frame 1, 300000 is frame 2,
    // and a time past the end gives the last frame. A film that is all blank falls back to frame
    // 0. With autoplay there is no poster.
    const Row rows[] = {
        {&film, std::nullopt, false, 2},  // the first frame that is not blank
        {&film, 0, false, 0},
        {&film, 299'999, false, 1},
        {&film, 300'000, false, 2},
        {&film, 600'000, false, 3},
        {&film, 90'000'000, false, 3},  // past the end: the last frame
        {&blank, std::nullopt, false, 0},
        {&film, std::nullopt, true, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("row " + std::to_string(n));
        const std::string name = std::to_string(n++);
        tty::web::WebOptions options;
        options.convert.output = dir.Join(name + ".html");
        options.posterUs = row.posterUs;
        options.autoplay = row.autoplay;
        // Each row is exported both as a page and as a folder, and both pages must say the same.
        ASSERT_TRUE(tty::web::ExportPage(*row.film, options, FakeBundle()).ok);
        tty::web::FolderOptions folder;
        folder.web = options;
        folder.web.convert.output = dir.Join(name);
        ASSERT_TRUE(tty::web::ExportFolder(*row.film, folder, FakeBundle()).ok);
        for (const std::string& page : {options.convert.output, folder.web.convert.output + "/index.html"}) {
            const std::string json = PageOptions(Slurp(page));
            simdjson::dom::parser parser;
            simdjson::dom::element player;
            ASSERT_EQ(parser.parse(simdjson::padded_string(json)).get(player), simdjson::SUCCESS) << json;
            std::string_view poster;
            bool autoplay = false;
            // The options hold a poster exactly when autoplay is off, and autoPlay is true exactly
            // when it is on.
            EXPECT_EQ(player["poster"].get(poster) == simdjson::SUCCESS, !row.autoplay) << json;
            EXPECT_EQ(player["autoPlay"].get(autoplay) == simdjson::SUCCESS && autoplay, row.autoplay)
                << json;
            if (row.autoplay) continue;
            // The poster is a data URL of plain text, whose body is the terminal bytes that draw
            // the frame on a blank screen.
            const std::string_view text = "data:text/plain,";
            ASSERT_EQ(poster.substr(0, text.size()), text);
            const int cols = static_cast<int>(int64_t(player["cols"]));
            const int rowsShown = static_cast<int>(int64_t(player["rows"]));
            readback::Emulator terminal(cols, rowsShown);
            terminal.Feed(poster.substr(text.size()));
            std::vector<std::string> want = Expected(*row.film, row.frame);
            // A frame with fewer lines than the screen is padded with empty rows, which is what
            // Shown gives for blank rows.
            want.resize(static_cast<std::size_t>(rowsShown));
            EXPECT_EQ(Shown(terminal, cols, rowsShown), want);
        }
    }
}

}  // namespace
