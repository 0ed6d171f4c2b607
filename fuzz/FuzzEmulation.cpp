// The emulation fuzzer. Each input is a film's bytes, put through the terminal emulator one of
// four ways, which its first byte chooses: as a VT100 animation or ANSI art at a line speed
// its last byte gives, as a ttyrec recording, or as a ttyrec of the input cut into records at
// lengths its own bytes give (so that any input reaches the emulator). Keyframes are taken
// every few hundred bytes, and:
//
//  - jumping back draws what playing on drew: the first frames, then frames spread over the
//    rest of the film, read in order, then read again from the last to the first;
//  - the pictures drawn on a screen hold no control of the recording's;
//  - the screen, which hashes a drawing's row only for a row stamp it has not seen, writes for
//    the first pictures drawn again only where their rows changed what a screen writes that
//    hashes every row (at a depth the input's second byte gives, with the terminal's size);
//  - the emulator's CSI cut: cutting the bytes whole and in pieces gives the same bytes;
//  - the emulator's tracked picture, drawn again only where libvterm reported changes, equals
//    the picture read whole after each piece of the input, and a row id seen again holds the
//    same cells.
//
// An emulated frame costs far more than a text film's, above all under the sanitizers (about a
// millisecond to draw 80x24): inputs are at most 2 KiB, five frames of one film are read each
// way, the terminal's size comes from the input (most smaller than 80x24; three ANSI arts in
// four get one too, rather than growing as tall as they draw), and the tracked picture is
// drawn after at most 8 pieces, so that a hundred inputs or more run a second.
#include "EmulatedFilm.h"
#include "EscapeFilm.h"
#include "Film.h"
#include "Screen.h"
#include "TerminalBytes.h"
#include "TtyrecReader.h"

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

constexpr std::size_t kMaxInputBytes = 2048;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "emulation fuzzer: %s\n", what);
    std::abort();
}

const std::string& FilmPath() {
    static const std::string path = [] {
        char dir[] = "/tmp/zentrope-fuzz-emulation-XXXXXX";
        if (!::mkdtemp(dir)) Fail("no temporary folder");
        return std::string(dir) + "/film";
    }();
    return path;
}

using fuzzcheck::CheckTerminalBytes;
void CheckKeptRowHashes(std::span<const film::Picture> pictures, tty::ColorDepth depth);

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

// The first frames are read one after another (the kept row hashes check them so).
constexpr std::uint64_t kConsecutive = 3;

// Which of a film's frames are read, in order: the first kConsecutive, then up to kSpread more
// spread evenly over the rest, the last among them.
std::vector<std::uint64_t> FramesRead(std::uint64_t frames) {
    constexpr std::uint64_t kSpread = 2;
    std::vector<std::uint64_t> read;
    for (std::uint64_t k = 0; k < frames && k < kConsecutive; ++k) read.push_back(k);
    if (frames > kConsecutive) {
        const std::uint64_t rest = frames - kConsecutive;
        const std::uint64_t spread = std::min(rest, kSpread);
        for (std::uint64_t i = 1; i <= spread; ++i) read.push_back(kConsecutive - 1 + rest * i / spread);
    }
    return read;
}

// Playing on, then jumping back: the same screens, and none passes a control on.
void CheckEmulated(film::EmulatedFilm& f, tty::ColorDepth depth) {
    while (f.IndexWorkLeft()) f.Index(2000);
    for (std::uint64_t k = 1; k < f.FramesKnown(); ++k) {
        if (f.TimeOf(k).startUs < f.TimeOf(k - 1).startUs) Fail("a frame starts before the one before it");
    }
    const std::vector<std::uint64_t> read = FramesRead(f.FramesKnown());
    std::vector<film::Picture> forward;
    tty::Screen screen(60, 20);
    tty::StringSink sink;
    for (const std::uint64_t k : read) {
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
    // The consecutive frames, as a recording's are drawn one after another.
    CheckKeptRowHashes(std::span(forward).first(std::min<std::size_t>(forward.size(), kConsecutive)), depth);
    for (std::size_t i = read.size(); i-- > 0;) {
        const film::Picture back = f.ReadPicture(read[i]);
        if (back.rows != forward[i].rows || back.problem != forward[i].problem)
            Fail("a jump back drew another screen");
    }
}

// What the input says of how it is drawn: the terminal's size for a recording and a VT100
// animation and the tracked picture, and the depth of the screen that checks the kept row
// hashes. A size of its own an input, most smaller than 80x24, costs less a frame than one
// size for all and reaches more shapes.
struct Drawing {
    std::pair<int, int> size{80, 24};
    std::optional<int> consoleRows;  // ANSI art's, when not its own
    tty::ColorDepth depth = tty::ColorDepth::truecolor;
};

// The ttyrec at path through the emulated film, keyframes every few hundred bytes of output.
void CheckRecording(const std::string& path, const Drawing& drawing) {
    std::string error;
    auto reader = film::TtyrecReader::Open(::open(path.c_str(), O_RDONLY | O_CLOEXEC), drawing.size, error);
    if (!reader) return;
    film::EmulatedFilm f(std::move(reader), OftenKeyframed());
    CheckEmulated(f, drawing.depth);
}

// The file at path as a VT100 animation or as ANSI art, at 0 baud or from 2700 to 78900.
void CheckEscapeFilm(const std::string& path, film::Format format, int baud, const Drawing& drawing) {
    film::OpenOptions options;
    options.baud = baud;
    // ANSI art grows as tall as it draws (hundreds of rows, each drawn at every frame read)
    // unless it is given a size: three inputs in four give it one, of the console's width.
    if (format == film::Format::vt) options.size = drawing.size;
    if (format == film::Format::ansi && drawing.consoleRows) options.size = {80, *drawing.consoleRows};
    std::string error;
    auto f = film::OpenEscapeFilm(path, format, options, error, OftenKeyframed());
    if (!f) Fail("an escape-code film refused");
    CheckEmulated(*f, drawing.depth);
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

// In the input's size, at most kMostPieces pieces: longer content is cut in longer pieces.
void CheckTrackedPicture(const std::string& content, std::size_t piece, std::pair<int, int> size) {
    constexpr std::size_t kMostPieces = 8;
    piece = std::max(piece, (content.size() + kMostPieces - 1) / kMostPieces);
    const auto [cols, rows] = size;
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
void CheckKeptRowHashes(std::span<const film::Picture> pictures, tty::ColorDepth depth) {
    if (pictures.empty()) return;
    // The first picture's size, within 60x20: every cell of the copies costs.
    int cols = 1;
    for (std::size_t r = 0; r < pictures[0].rows.size(); ++r) cols = std::max(cols, pictures[0].RowWidth(r));
    cols = std::min(cols, 60);
    const int height = std::clamp(static_cast<int>(pictures[0].rows.size()), 1, 20);
    tty::CellGrid drawing(cols, height);
    tty::TerminalState kept(cols, height, depth), fresh(cols, height, depth);
    const std::string blank(static_cast<std::size_t>(cols), ' ');
    std::vector<std::uint64_t> drawn;
    for (const film::Picture& picture : pictures) {
        const std::size_t rows = std::min<std::size_t>(picture.rows.size(), static_cast<std::size_t>(height));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return -1;
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string& path = FilmPath();
    const unsigned way = size > 0 ? data[0] % 4 : 0;
    Drawing drawing;
    if (size > 1) {
        const unsigned b = data[1];
        drawing.depth = static_cast<tty::ColorDepth>(b % 4);
        drawing.size = {8 + static_cast<int>(b / 4 % 8) * 10, 2 + static_cast<int>(b / 32) * 3};
        if ((b & 192u) != 192u) drawing.consoleRows = drawing.size.second;
    }
    if (way == 3) {
        // The input's bytes cut into records at lengths its own bytes give.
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
        CheckRecording(path, drawing);
    } else {
        WriteFile(path, content);
        if (way == 2) {
            CheckRecording(path, drawing);
        } else {
            const int baud = size == 0 || data[size - 1] == 0 ? 0 : 2400 + data[size - 1] * 300;
            CheckEscapeFilm(path, way == 0 ? film::Format::vt : film::Format::ansi, baud, drawing);
        }
    }
    CheckCsiCut(content, size > 0 ? 1 + data[size - 1] % 7 : 1);
    CheckTrackedPicture(content, size > 0 ? 1 + data[size - 1] % 97 : 1, drawing.size);
    return 0;
}
