// Our format read by the terminal side's reader and by the window's player, on the fake window
// system, must give the same frames: a table of files that sit on the edges of the rules, and
// generated files. The window's frames are what its timer shows: the body lines of each frame,
// until the end of the file stops playback.
#include "FilmTestSupport.h"
#include "TempFiles.h"
#include "WindowFrames.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::string_literals;
using filmtest::FrameLines;

namespace {

// The frames the window shows for the file at path, or nullopt when it refuses the file.
std::optional<std::vector<FrameLines>> WindowFrames(const std::string& path) {
    windowframes::Shown shown = windowframes::WindowFrames(path, "zentrope-test");
    EXPECT_TRUE(shown.created);
    EXPECT_FALSE(shown.tickWithoutSeparator) << "a tick's text does not start with two line ends";
    return std::move(shown.frames);
}

std::optional<std::vector<FrameLines>> TerminalFrames(const std::string& path) {
    film::OpenResult r = film::OpenFilm(path, {film::Format::zentrope, {}});
    if (!r.film) return std::nullopt;
    while (!r.film->AllKnown()) r.film->Index(1000);
    return filmtest::AllFrames(*r.film);
}

void ExpectSameFrames(const std::string& name, const std::string& content) {
    TempDir dir;
    const std::string path = dir.Write("film.txt", content);
    const auto window = WindowFrames(path);
    const auto terminal = TerminalFrames(path);
    ASSERT_EQ(window.has_value(), terminal.has_value()) << name << ": one side refused the file";
    if (window) {
        ASSERT_EQ(window->size(), terminal->size()) << name;
        for (std::size_t k = 0; k < window->size(); ++k) {
            ASSERT_EQ((*window)[k], (*terminal)[k]) << name << ", frame " << k;
        }
    }
}

TEST(Differential, FilesOnTheEdgesOfTheRules) {
    const std::string longLine(film::kMaxLineBytes, 'w');
    const std::string aBufferOfText(64 * 1024 - 10, 'b');
    const std::pair<const char*, std::string> cases[] = {
        {"plain", "-------- t\nA\nB\n-------- t\nC\nD\n"},
        {"CR LF", "--------\r\nA\r\n--------\r\nB\r\n"},
        {"lone CRs stay in the line", "--------\rA\r\n--------\nB\r\r\n--------\r"},
        {"Ctrl-Z cuts a frame", "--------\nA\n--------\nB\n\x1a--------\nC\n"},
        {"Ctrl-Z in the header", "--------\nA\x1a\n--------\n"},
        {"short last frame", "--------\nA\nB\n--------\nC\n"},
        {"no last line end", "--------\nA\n--------\nB"},
        {"no mark", "------- seven\nA\n------- seven\n"},
        {"empty file", ""},
        {"one separator only", "--------\n"},
        {"repeat on line 100", "--------\n" + Lines("x", 99) + "--------\n" + Lines("y", 99)},
        {"repeat on line 101", "--------\n" + Lines("x", 100) + "--------\n"},
        {"a body line containing the first line", "a--------b\nx a--------b y\nz\n"},
        {"a line of hyphens alone does not end the frame", "-------- t\n--------\n-------- t\nA\n"},
        {"zero-length body, every line a frame", "--------\n--------\nq--------\n\n"},
        {"NUL and high bytes", "--------\n\xE9\0\x81\n--------\n\xC3\xA9\n"s},
        {"a line of the longest length kept", "--------\n" + longLine + "\n--------\n" + longLine},
        {"CR LF split over the read buffer",
         "--------\n" + aBufferOfText + "\r\n--------\n" + aBufferOfText + "x\r\nq\r\n"},
        {"a separator longer than a buffer",
         std::string(70000, '-') + "\n\n" + std::string(70000, '-') + "\n"},
    };
    for (const auto& [name, content] : cases) {
        ExpectSameFrames(name, content);
    }
}

// Files built from the few bytes that matter to the rules, around a header that often holds.
TEST(Differential, GeneratedFiles) {
    std::mt19937 random(20261217);
    const std::string pieces[] = {"--------", "-", "a", " ", "\r", "\n", "\r\n", "\x1a", "t", "\xE9", "\n\n"};
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int i = 0; i < 400; ++i) {
        std::string header = pick(4) == 0 ? "-------" : "--------";
        if (pick(2)) header += "t";
        std::string content = header + (pick(5) ? "\n" : "\r\n");
        const std::size_t count = pick(120);
        for (std::size_t p = 0; p < count; ++p) {
            content += pick(8) == 0 ? header : pieces[pick(std::size(pieces))];
        }
        if (pick(10) == 0) content += std::string(pick(film::kMaxLineBytes + 1), 'L');
        ExpectSameFrames("generated " + std::to_string(i), content);
    }
}

}  // namespace
