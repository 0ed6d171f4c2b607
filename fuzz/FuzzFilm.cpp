// The film fuzzer. Each input is a film file. It is read four ways, and every way is checked:
//
//  - as our format, by the terminal side's reader and by the window's player on the fake window
//    system (its timer's frames until the end stops playback): both must accept or refuse the
//    file alike and give the same frames (inputs are at most 64 KiB, so no line is cut);
//  - as a count-line and as a fixed-height film, with a height taken from the first byte: the
//    index, read in small slices, must give frames whose lines are the file's own, and a jump
//    back must read what reading on read;
//  - every frame's lines decoded and drawn on a screen by each encoding: the bytes written to
//    the terminal must hold no control byte but those of our own cursor moves;
//  - as a ttyrec recording, the file itself and the file cut into records of its own bytes,
//    and as a VT100 animation and ANSI art at a line speed the input's last byte gives,
//    through the terminal emulator with keyframes taken often: a jump back must draw what
//    playing on drew, and the pictures drawn on a screen hold no control of the recording's;
//  - the emulator's CSI cut: cutting the bytes whole and in pieces gives the same bytes;
//  - the emulator's tracked picture, drawn again only where libvterm reported changes, equals
//    the picture read whole after every piece of the input, and a row id seen again holds the
//    same cells;
//  - the screen, which hashes a drawing's row only for a row stamp it has not seen, writes for
//    the recording's pictures drawn again only where their rows changed what a screen writes
//    that hashes every row.
#include "EmulatedFilm.h"
#include "EscapeFilm.h"
#include "Film.h"
#include "Screen.h"
#include "TextPicture.h"
#include "TtyrecReader.h"
#include "WindowFrames.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using FrameLines = std::vector<std::string>;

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

void CheckTerminalBytes(const std::string& out);
void CheckKeptRowHashes(const std::vector<film::Picture>& pictures);

void WriteFile(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size())
        Fail("cannot write the input");
    std::fclose(f);
}

film::EmulatedFilm::Settings OftenKeyframed() {
    film::EmulatedFilm::Settings settings;
    settings.keyframeEveryBytes = 300;
    settings.keyframeMemory = 4096;
    return settings;
}

void CheckEmulated(film::EmulatedFilm& f);

// The ttyrec at path through the emulated film, keyframes every few hundred bytes of output.
void CheckRecording(const std::string& path) {
    std::string error;
    auto reader = film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::nullopt, error);
    if (!reader) return;
    film::EmulatedFilm f(std::move(reader), OftenKeyframed());
    CheckEmulated(f);
}

// The file at path as a VT100 animation and as ANSI art, at 0 baud or from 2700 to 78900.
void CheckEscapeFilms(const std::string& path, int baud) {
    for (const film::Format format : {film::Format::vt, film::Format::ansi}) {
        film::OpenOptions options;
        options.baud = baud;
        std::string error;
        auto f = film::OpenEscapeFilm(path, format, options, error, OftenKeyframed());
        if (!f) Fail("an escape-code film refused");
        for (std::uint64_t k = 1; k < f->FramesKnown(); ++k) {
            if (f->TimeOf(k).startUs < f->TimeOf(k - 1).startUs)
                Fail("a frame starts before the one before it");
        }
        CheckEmulated(*f);
    }
}

// Playing on, then jumping back: the same screens, and none passes a control on.
void CheckEmulated(film::EmulatedFilm& f) {
    while (f.IndexWorkLeft()) f.Index(2000);
    constexpr std::uint64_t kFramesChecked = 64;
    const std::uint64_t n = std::min<std::uint64_t>(f.FramesKnown(), kFramesChecked);
    std::vector<film::Picture> forward;
    tty::Screen screen(60, 20);
    tty::StringSink sink;
    for (std::uint64_t k = 0; k < n; ++k) {
        forward.push_back(f.ReadPicture(k));
        screen.Clear();
        const film::Picture& picture = forward.back();
        for (std::size_t r = 0; r < picture.rows.size() && r < 20; ++r) {
            int col = 0;
            for (const film::Cell& cell : picture.rows[r]) {
                if (col >= 60) break;
                col = screen.PutCell(col, static_cast<int>(r), cell);
            }
        }
        screen.Flush(sink);
    }
    CheckTerminalBytes(sink.text);
    CheckKeptRowHashes(forward);
    for (std::uint64_t k = n; k-- > 0;) {
        const film::Picture back = f.ReadPicture(k);
        if (back.rows != forward[k].rows || back.problem != forward[k].problem)
            Fail("a jump back drew another screen");
    }
}

void CheckCsiCut(const std::string& content, std::size_t piece) {
    film::Emulator::CutState whole;
    std::string once;
    film::Emulator::CutCsiParameters(content, whole, once);
    film::Emulator::CutState split;
    std::string pieces;
    for (std::size_t at = 0; at < content.size(); at += piece) {
        film::Emulator::CutCsiParameters(std::string_view(content).substr(at, piece), split, pieces);
    }
    if (once != pieces) Fail("the CSI cut depends on where writes split");
}

void CheckTrackedPicture(const std::string& content, std::size_t piece) {
    for (const auto& [cols, rows] : {std::pair{80, 24}, std::pair{20, 6}}) {
        film::Emulator emulator(cols, rows);
        film::ScreenPicture tracked;
        // Every row id seen, with its cells: an id seen again must hold the same cells.
        std::map<std::uint64_t, std::vector<film::Cell>> seen;
        std::size_t pieces = 0;
        for (std::size_t at = 0; at < content.size(); at += piece, ++pieces) {
            emulator.Write(std::string_view(content).substr(at, piece));
            // Now and then a resize, and a draw with the cursor hidden.
            if (pieces % 13 == 12) emulator.Resize(cols + 3, rows + 1);
            const bool cursor = pieces % 7 != 3;
            const film::Picture& picture = emulator.Draw(tracked, cursor);
            if (picture.rows != emulator.Draw(cursor).rows)
                Fail("the tracked picture differs from the screen");
            if (picture.rowIds.size() != picture.rows.size()) Fail("a row without an id");
            for (std::size_t r = 0; r < picture.rows.size(); ++r) {
                const auto [it, added] = seen.emplace(picture.rowIds[r], picture.rows[r]);
                if (!added && it->second != picture.rows[r]) Fail("a row id seen again with other cells");
            }
        }
    }
}

// A copy of a grid made cell by cell: every row has a new stamp, so a terminal state hashes
// every row of it.
tty::CellGrid CopyOfCells(const tty::CellGrid& grid) {
    tty::CellGrid copy(grid.Cols(), grid.Rows(), grid.GetCharset());
    for (int row = 0; row < grid.Rows(); ++row) {
        for (int col = 0; col < grid.Cols(); ++col) {
            const tty::CellGrid::Cell& cell = grid.At(col, row);
            copy.Assign(col, row, grid, cell, grid.StyleOf(cell));
        }
    }
    return copy;
}

// The pictures drawn as the terminal side draws a recording: rows that moved scrolled with
// their stamps, only the rows whose ids changed written again. Flushed to one terminal state
// that keeps its rows' hashes, and as a copy to one that hashes every row: the same bytes.
void CheckKeptRowHashes(const std::vector<film::Picture>& pictures) {
    constexpr int kCols = 60, kRows = 20;
    for (const tty::ColorDepth depth : {tty::ColorDepth::truecolor, tty::ColorDepth::basic16}) {
        tty::CellGrid drawing(kCols, kRows);
        tty::TerminalState kept(kCols, kRows, depth), fresh(kCols, kRows, depth);
        const std::string blank(kCols, ' ');
        std::vector<std::uint64_t> drawn;
        for (const film::Picture& picture : pictures) {
            const std::size_t rows = std::min<std::size_t>(picture.rows.size(), kRows);
            const bool withIds = picture.rowIds.size() == picture.rows.size() && drawn.size() == rows;
            const auto ids = std::span(picture.rowIds).first(withIds ? rows : 0);
            if (withIds) {
                if (const int n = film::FollowRowIds(drawn, ids))
                    drawing.ScrollRows(0, static_cast<int>(rows) - 1, n);
            }
            for (std::size_t r = 0; r < rows; ++r) {
                if (withIds && ids[r] == drawn[r]) continue;
                drawing.PutAscii(0, static_cast<int>(r), blank);
                drawing.PutCells(0, static_cast<int>(r), picture.rows[r]);
            }
            drawn.clear();
            if (picture.rowIds.size() == picture.rows.size())
                drawn.assign(picture.rowIds.begin(),
                             picture.rowIds.begin() + static_cast<std::ptrdiff_t>(rows));
            std::string keptBytes, freshBytes;
            kept.AppendChanges(drawing, keptBytes);
            fresh.AppendChanges(CopyOfCells(drawing), freshBytes);
            if (keptBytes != freshBytes) Fail("kept row hashes wrote other bytes than fresh ones");
        }
    }
}

// The first frames only: a frame's bytes are what matters, not how many frames there are.
void CheckScreenNeverGetsControls(const std::vector<FrameLines>& frames) {
    constexpr std::size_t kFramesChecked = 16;
    for (const film::Encoding e :
         {film::Encoding::automatic, film::Encoding::utf8, film::Encoding::cp1252, film::Encoding::cp437}) {
        tty::Screen screen(40, 8);
        tty::StringSink sink;
        for (std::size_t k = 0; k < frames.size() && k < kFramesChecked; ++k) {
            const FrameLines& frame = frames[k];
            screen.Clear();
            const film::Picture picture = film::PictureOfLines(frame, e);
            for (std::size_t r = 0; r < picture.rows.size() && r < 8; ++r) {
                int col = 0;
                for (const film::Cell& cell : picture.rows[r])
                    col = screen.PutCell(col, static_cast<int>(r), cell);
            }
            screen.Flush(sink);
        }
        CheckTerminalBytes(sink.text);
    }
}

// What our screen wrote: no control byte but those of our own sequences.
void CheckTerminalBytes(const std::string& out) {
    bool inRegion = false;  // between a scroll region's setting and its reset
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            // Ours: ESC [ digits ; digits H, ESC [ digits C (on along a row), a style, the
            // full-redraw prefix, a scroll region set (ESC [ top ; bottom r) and reset (ESC [ r),
            // and inside a region the reverse index ESC M.
            std::size_t j = i + 1;
            if (j < out.size() && out[j] == 'M' && inRegion) {
                i = j;
                continue;
            }
            if (j >= out.size() || out[j] != '[') Fail("an ESC that is not ours reached the terminal");
            ++j;
            const std::size_t parameters = j;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
            if (j >= out.size()) Fail("a sequence cut short");
            if (out[j] == 'r') {
                inRegion = j > parameters;
            } else if (out[j] != 'H' && out[j] != 'C' && out[j] != 'J' && out[j] != 'm') {
                Fail("a foreign sequence");
            }
            i = j;
            continue;
        }
        if (c == '\n' && inRegion) continue;  // a line feed scrolls the region
        if (c < 0x20 || c == 0x7F) Fail("a control byte reached the terminal");
        if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0) {
            Fail("a C1 control reached the terminal");
        }
    }
    if (inRegion) Fail("a scroll region was left set");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > film::kMaxLineBytes) return -1;  // lines up to the cut only: both sides read them whole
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

    CheckEscapeFilms(path, size == 0 || data[size - 1] == 0 ? 0 : 2400 + data[size - 1] * 300);

    // As a ttyrec: the file as it is, then the file's bytes cut into records at lengths its
    // own bytes give, so that any input reaches the emulator.
    CheckRecording(path);
    std::string records;
    std::uint32_t second = 1000;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(size - at, 1 + data[at] % 200);
        const std::uint32_t fields[3] = {second, static_cast<std::uint32_t>(data[at]) * 3000,
                                         static_cast<std::uint32_t>(length)};
        for (const std::uint32_t v : fields) {
            for (int i = 0; i < 4; ++i) records.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
        records.append(content, at, length);
        second += data[at] % 3;
        at += length;
    }
    WriteFile(path, records);
    CheckRecording(path);
    CheckCsiCut(content, size > 0 ? 1 + data[size - 1] % 7 : 1);
    // The first 8 KiB: the draws after every piece are what it checks, not the length.
    CheckTrackedPicture(content.substr(0, 8192), size > 0 ? 1 + data[size - 1] % 97 : 1);
    return 0;
}
