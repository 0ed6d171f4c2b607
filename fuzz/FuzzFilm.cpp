// The film fuzzer. Each input is a film file, read three ways, and every way is checked:
//
//  - as our format, by the terminal side's reader and by the window's player on the fake window
//    system (its timer's frames until the end stops playback): both must accept or refuse the
//    file alike and give the same frames (inputs are at most 8 KiB, within the 64 KiB a line
//    may take, so no line is cut);
//  - as a count-line and as a fixed-height film, with a height taken from the first byte: the
//    index, read in small slices, must give frames whose lines are the file's own, and a jump
//    back must read what reading on read;
//  - every frame's lines decoded and drawn on a screen by each encoding: the bytes written to
//    the terminal must hold no control byte but those of our own cursor moves.
//
// The same bytes through the terminal emulator (recordings, VT100 animations, ANSI art) are the
// emulation fuzzer's (FuzzEmulation.cpp), on shorter inputs: an emulated frame costs far more.
#include "Film.h"
#include "Screen.h"
#include "TerminalBytes.h"
#include "TextPicture.h"
#include "WindowFrames.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using FrameLines = std::vector<std::string>;

constexpr std::size_t kMaxInputBytes = 8 * 1024;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "film fuzzer: %s\n", what);
    std::abort();
}

const std::string& FilmPath() {
    static const std::string path = [] {
        char dir[] = "/tmp/zentrope-fuzz-film-XXXXXX";
        if (!::mkdtemp(dir)) Fail("no temporary folder");
        return std::string(dir) + "/film.txt";
    }();
    return path;
}

std::optional<std::vector<FrameLines>> WindowFrames(const std::string& path) {
    windowframes::Shown shown = windowframes::WindowFrames(path, "zentrope-fuzz");
    if (!shown.created) Fail("no dialog");
    if (shown.tickWithoutSeparator) Fail("a tick's text does not start with two line ends");
    return std::move(shown.frames);
}

std::vector<FrameLines> ReadAll(film::Film& f, std::size_t slice) {
    while (!f.AllKnown()) f.Index(slice);
    std::vector<FrameLines> frames;
    for (std::uint64_t k = 0; k < f.FramesKnown(); ++k) frames.push_back(f.ReadFrame(k).lines);
    return frames;
}

using fuzzcheck::CheckTerminalBytes;

// The first frames only, and of each the start of the lines the screen shows: a frame's bytes
// are what matters, not how many frames or how long lines there are (decoding a line whole
// costs its length for the 40 columns drawn). Each frame is decoded by one encoding, the next
// frame by the next, on a screen of that encoding's that draws on from its last frame.
void CheckScreenNeverGetsControls(const std::vector<FrameLines>& frames) {
    constexpr std::size_t kFramesChecked = 8, kRows = 8, kLineBytes = 256;
    constexpr film::Encoding kEncodings[] = {film::Encoding::automatic, film::Encoding::utf8,
                                             film::Encoding::cp1252, film::Encoding::cp437};
    std::vector<tty::Screen> screens(std::size(kEncodings), tty::Screen(40, 8));
    std::vector<tty::StringSink> sinks(std::size(kEncodings));
    for (std::size_t k = 0; k < frames.size() && k < kFramesChecked; ++k) {
        const std::size_t e = (k + frames.size()) % std::size(kEncodings);
        FrameLines frame(frames[k].begin(),
                         frames[k].begin() + static_cast<std::ptrdiff_t>(std::min(frames[k].size(), kRows)));
        for (std::string& line : frame) line.resize(std::min(line.size(), kLineBytes));
        tty::Screen& screen = screens[e];
        screen.Clear();
        const film::Picture picture = film::PictureOfLines(frame, kEncodings[e]);
        for (std::size_t r = 0; r < picture.rows.size() && r < kRows; ++r) {
            int col = 0;
            for (const film::Cell& cell : picture.rows[r]) col = screen.PutCell(col, static_cast<int>(r), cell);
        }
        screen.Flush(sinks[e]);
    }
    for (const tty::StringSink& sink : sinks) CheckTerminalBytes(sink.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lines up to the cut only, where both sides read them whole; and short enough that every
    // frame of every reading is checked at a hundred inputs a second.
    static_assert(kMaxInputBytes <= film::kMaxLineBytes);
    if (size > kMaxInputBytes) return -1;
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string& path = FilmPath();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size())
            Fail("cannot write the input");
        std::fclose(f);
    }

    // Our format, both sides.
    const auto window = WindowFrames(path);
    film::OpenResult ours = film::OpenFilm(path, {film::Format::zentrope, {}});
    if (window.has_value() != static_cast<bool>(ours.film))
        Fail("one side refused the file, the other did not");
    if (ours.film) {
        const std::vector<FrameLines> frames = ReadAll(*ours.film, 1 + size % 97);
        if (frames != *window) Fail("the two sides read different frames");
        CheckScreenNeverGetsControls(frames);
    }

    // Count-line and fixed-height films: every frame's lines stand in the file, and a jump back
    // reads what reading on read.
    const int lines = size > 0 ? 1 + data[0] % 16 : 1;
    for (const film::Format format : {film::Format::count, film::Format::fixed}) {
        film::OpenResult r = film::OpenFilm(path, {format, lines});
        if (!r.film) continue;
        const std::vector<FrameLines> frames = ReadAll(*r.film, 7);
        for (const FrameLines& frame : frames) {
            if (frame.size() != static_cast<std::size_t>(lines)) Fail("a frame of the wrong height");
            for (const std::string& line : frame) {
                if (line.find('\n') != std::string::npos) Fail("a line holds a line feed");
                if (!line.empty() && content.find(line) == std::string::npos) Fail("a line not in the file");
            }
        }
        for (std::uint64_t k = r.film->FramesKnown(); k-- > 0;) {
            if (r.film->ReadFrame(k).lines != frames[k]) Fail("a jump back read another frame");
            if (k > 0 && r.film->HasDurations() &&
                r.film->TimeOf(k).startUs !=
                    r.film->TimeOf(k - 1).startUs + r.film->TimeOf(k - 1).durationUs) {
                Fail("frame times do not follow one another");
            }
        }
        CheckScreenNeverGetsControls(frames);
    }
    return 0;
}
