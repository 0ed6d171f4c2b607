// Row stamps: every way of writing a grid gives the rows it writes new stamps, so that a stamp
// seen again always names the same cells, and keeps the stamps of the rows it does not write
// (a scroll moves them with their rows). Then the renderer that hashes a row only for a stamp
// it has not seen: after each kind of write, a real terminal shows the drawing, and the bytes
// are those a terminal state writes when it hashes every row afresh.
#include "ScreenReadback.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using film::Color;
using tty::CellGrid;
using tty::ColorDepth;

constexpr int kCols = 20, kRows = 10;

film::Cell MakeCell(std::string text, film::Style style = {}, int width = 1) {
    return film::Cell{std::move(text), width, style};
}

// Line k of a document: its own letters, in colours, with clusters, wide characters and
// 24-bit colours on some lines, so that every kind of cell and table is in the grid, and rows
// whose cells a terminal of 256 colours takes as they are.
std::vector<film::Cell> Line(int k) {
    std::vector<film::Cell> line;
    const film::Style indexed{Color::Indexed(16 + k), Color::Basic(k % 8), film::kBold};
    const film::Style rgb{Color::Rgb(static_cast<std::uint8_t>(10 * k), 200, 30), {}, 0};
    for (int col = 0; col < kCols;) {
        if (k % 2 == 1 && col == 2) {
            line.push_back(MakeCell("e\xCC\x81", k % 4 == 1 ? rgb : film::Style{}));  // a cluster
        } else if (k % 3 == 0 && col == 6) {
            line.push_back(MakeCell("\xE4\xB8\xAD", indexed, 2));  // a wide character
            ++col;
        } else {
            const bool deep = k % 4 != 2 && col % 5 == 0;
            line.push_back(MakeCell(std::string(1, static_cast<char>('A' + k + col % 3)),
                                    deep           ? rgb
                                    : col % 2 == 0 ? indexed
                                                   : film::Style{}));
        }
        ++col;
    }
    return line;
}

void DrawDocument(CellGrid& grid, int first) {
    for (int row = 0; row < grid.Rows(); ++row) grid.PutCells(0, row, Line(first + row));
}

// A way of writing the grid, and the rows that must keep their stamps: (row now, row before).
struct Write {
    const char* name;
    std::function<void(CellGrid&)> write;
    std::vector<std::pair<int, int>> kept;
};

std::vector<std::pair<int, int>> AllBut(int written) {
    std::vector<std::pair<int, int>> rows;
    for (int row = 0; row < kRows; ++row) {
        if (row != written) rows.emplace_back(row, row);
    }
    return rows;
}

std::vector<std::pair<int, int>> Moved(int first, int last, int by) {
    std::vector<std::pair<int, int>> rows;
    for (int row = first; row <= last; ++row) rows.emplace_back(row, row + by);
    return rows;
}

const film::Style kRed{Color::Basic(1), {}, 0};
const film::Style kTeal{Color::Rgb(0, 128, 128), Color::Rgb(5, 5, 5), film::kItalic};

// Every method that writes cells. Each but the scrolls and the whole-grid ones writes row 1,
// whose line has a cluster in 24-bit colour at column 2.
const std::vector<Write>& Writes() {
    static const std::vector<Write> writes = {
        {"Put", [](CellGrid& g) { g.Put(4, 1, U'#', kRed); }, AllBut(1)},
        {"Put a wide character over a cluster", [](CellGrid& g) { g.Put(1, 1, U'\u4E2D', kTeal); },
         AllBut(1)},
        {"PutCell", [](CellGrid& g) { g.PutCell(2, 1, MakeCell("o\xCC\x88", kTeal)); }, AllBut(1)},
        {"PutCells", [](CellGrid& g) { g.PutCells(5, 1, Line(12)); }, AllBut(1)},
        {"PutCells of plain ASCII",
         [](CellGrid& g) {
             g.PutCells(7, 1, std::vector{MakeCell("x"), MakeCell("y")});
         },
         AllBut(1)},
        {"PutText", [](CellGrid& g) { g.PutText(8, 1, U"\u00E9t\u00E9", kTeal); }, AllBut(1)},
        {"PutUtf8", [](CellGrid& g) { g.PutUtf8(0, 1, "utf-8", kRed); }, AllBut(1)},
        {"PutAscii", [](CellGrid& g) { g.PutAscii(3, 1, "ascii"); }, AllBut(1)},
        {"Assign",
         [](CellGrid& g) {
             CellGrid other(2, 1);
             other.PutCell(0, 0, MakeCell("a\xCC\x8A", kTeal));
             g.Assign(9, 1, other, other.At(0, 0), kTeal);
         },
         AllBut(1)},
        {"AssignPlain",
         [](CellGrid& g) {
             CellGrid other(1, 1);
             other.Put(0, 0, U'Q');
             g.AssignPlain(2, 1, other.At(0, 0));
         },
         AllBut(1)},
        {"ScrollRows up", [](CellGrid& g) { g.ScrollRows(0, kRows - 1, 2); }, Moved(0, kRows - 3, 2)},
        {"ScrollRows down", [](CellGrid& g) { g.ScrollRows(0, kRows - 1, -3); }, Moved(3, kRows - 1, -3)},
        {"ScrollRows in a region",
         [](CellGrid& g) { g.ScrollRows(2, 6, 1); },
         {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"ScrollRows by more than the region", [](CellGrid& g) { g.ScrollRows(3, 5, 7); }, {{0, 0}, {9, 9}}},
        {"ClearRow", [](CellGrid& g) { g.ClearRow(1); }, AllBut(1)},
        {"Clear", [](CellGrid& g) { g.Clear(); }, {}},
        {"Resize to the same size", [](CellGrid& g) { g.Resize(kCols, kRows); }, {}},
        // Clusters are written over again and again in row 9 until the store is compacted,
        // which moves the clusters of the rows between to other offsets (row 1's is gone).
        {"clusters compacted",
         [](CellGrid& g) {
             g.Put(2, 1, U'-');
             for (int i = 0; i < 2000; ++i) g.PutCell(12, 9, MakeCell(i % 2 ? "u\xCC\x81" : "i\xCC\x81"));
         },
         {}},
        // New 24-bit styles in row 9 until the table is compacted (when a cluster is next
        // stored), which numbers the styles of the rows between again (row 1's are gone).
        {"24-bit styles compacted",
         [](CellGrid& g) {
             g.PutAscii(0, 1, std::string(kCols, '-'));
             for (int i = 0; i < 400; ++i) {
                 const auto v = static_cast<std::uint8_t>(i);
                 g.Put(i % kCols, 9, U'z',
                       film::Style{Color::Rgb(v, static_cast<std::uint8_t>(i >> 8), 7), {}, 0});
             }
             g.PutCell(12, 9, MakeCell("u\xCC\x81"));
         },
         {}},
    };
    return writes;
}

std::vector<std::uint64_t> Stamps(const CellGrid& grid) {
    std::vector<std::uint64_t> stamps;
    for (int row = 0; row < grid.Rows(); ++row) stamps.push_back(grid.RowStamp(row));
    return stamps;
}

// A row's cells as they read: text, width and style, cell by cell.
std::vector<std::pair<std::string, film::Style>> Reading(const CellGrid& grid, int row) {
    std::vector<std::pair<std::string, film::Style>> cells;
    std::string scratch;
    for (int col = 0; col < grid.Cols(); ++col) {
        const CellGrid::Cell& cell = grid.At(col, row);
        cells.emplace_back(std::string(grid.TextOf(cell, scratch)) + char('0' + cell.Width()),
                           grid.StyleOf(cell));
    }
    return cells;
}

bool SameBits(const CellGrid& a, int rowA, const CellGrid& b, int rowB) {
    for (int col = 0; col < a.Cols(); ++col) {
        if (a.At(col, rowA) != b.At(col, rowB)) return false;
    }
    return true;
}

TEST(RowStamps, AStampSeenAgainNamesTheSameCellsAndUnwrittenRowsKeepTheirs) {
    for (const Write& w : Writes()) {
        SCOPED_TRACE(w.name);
        CellGrid grid(kCols, kRows);
        DrawDocument(grid, 0);
        const std::vector<std::uint64_t> before = Stamps(grid);
        const CellGrid old = grid;
        w.write(grid);
        const std::vector<std::uint64_t> after = Stamps(grid);
        std::map<std::uint64_t, int> oldRow;
        for (int row = 0; row < kRows; ++row) {
            EXPECT_NE(before[static_cast<std::size_t>(row)], 0u);
            oldRow[before[static_cast<std::size_t>(row)]] = row;
        }
        EXPECT_EQ(oldRow.size(), static_cast<std::size_t>(kRows)) << "two rows share a stamp";
        bool changed = false;
        for (int row = 0; row < kRows; ++row) {
            const auto seen = oldRow.find(after[static_cast<std::size_t>(row)]);
            changed |= Reading(grid, row) != Reading(old, row);
            if (seen == oldRow.end()) continue;
            EXPECT_TRUE(SameBits(grid, row, old, seen->second))
                << "row " << row << " has the stamp of row " << seen->second << " before, not its cells";
            EXPECT_EQ(Reading(grid, row), Reading(old, seen->second)) << "row " << row;
        }
        EXPECT_TRUE(changed) << "the write changed nothing";
        for (const auto& [now, was] : w.kept) {
            EXPECT_EQ(after[static_cast<std::size_t>(now)], before[static_cast<std::size_t>(was)])
                << "row " << now << " (row " << was << " before) hashed again for nothing";
        }
    }
}

// The bytes a terminal state writes for a copy of the drawing made cell by cell: every row of
// the copy has a stamp the state has not seen, so every row is hashed.
std::string UncachedChanges(tty::TerminalState& state, const CellGrid& drawing) {
    CellGrid copy(drawing.Cols(), drawing.Rows(), drawing.GetCharset());
    for (int row = 0; row < drawing.Rows(); ++row) {
        for (int col = 0; col < drawing.Cols(); ++col) {
            const CellGrid::Cell& cell = drawing.At(col, row);
            copy.Assign(col, row, drawing, cell, drawing.StyleOf(cell));
        }
    }
    std::string out;
    state.AppendChanges(copy, out);
    return out;
}

TEST(RowStamps, AfterEveryWriteTheTerminalShowsTheDrawingAndGetsTheBytesOfFreshHashes) {
    // The depth at first, and the one the terminal changes to on the way.
    const std::pair<ColorDepth, ColorDepth> depths[] = {{ColorDepth::truecolor, ColorDepth::basic16},
                                                        {ColorDepth::indexed256, ColorDepth::truecolor},
                                                        {ColorDepth::basic16, ColorDepth::indexed256}};
    for (const auto& depth : depths) {
        const ColorDepth first = depth.first, then = depth.second;  // a lambda takes no binding
        for (const Write& w : Writes()) {
            SCOPED_TRACE(testing::Message() << w.name << ", depth " << int(first) << " then " << int(then));
            tty::Screen screen(kCols, kRows, tty::Charset::utf8, first);
            tty::TerminalState fresh(kCols, kRows, first);
            readback::Emulator terminal(kCols, kRows);
            CellGrid& canvas = screen.Canvas();
            // Each step: a change of the drawing, then a flush checked both ways. The document
            // scrolls on a few lines at a time, as a recording's text does, so the rows a write
            // leaves with an old stamp would be taken for rows that moved.
            const std::function<void()> steps[] = {
                [&] { DrawDocument(canvas, 0); },
                [&] { w.write(canvas); },
                [&] {
                    canvas.ScrollRows(0, kRows - 1, 3);
                    for (int row = kRows - 3; row < kRows; ++row) canvas.PutCells(0, row, Line(20 + row));
                },
                [&] {
                    screen.SetDepth(then);
                    fresh.SetDepth(then);
                    w.write(canvas);
                },
                [&] { canvas.ScrollRows(0, kRows - 1, -4); },
                [&] {
                    w.write(canvas);
                    canvas.ScrollRows(0, kRows - 1, 3);
                },
            };
            int step = 0;
            for (const auto& change : steps) {
                SCOPED_TRACE(testing::Message() << "step " << step++);
                change();
                tty::StringSink sink;
                screen.Flush(sink);
                EXPECT_EQ(sink.text, UncachedChanges(fresh, canvas));
                terminal.Feed(sink.text);
                if (readback::CompareWithTerminal(screen, terminal) > 0) return;
            }
        }
    }
}

}  // namespace
