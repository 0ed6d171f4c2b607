// The grid's tables: a cluster store and a table of 24-bit styles, which a grid copied into cell
// by cell compacts now and then. Compacting renumbers every cell's entries, so a cell being
// written while it happens must end up with entries of the compacted tables, not the old ones.
#include "CellGrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using film::Color;
using tty::CellGrid;

film::Style Deep(int k) {
    return {Color::Rgb(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 7),
            Color::Rgb(1, static_cast<std::uint8_t>(k), 99), film::kUnderline};
}

// A grid of 8 cells whose 24-bit style table has grown well past what its cells use (one cell
// written over in many styles), so the next cluster stored compacts it.
constexpr int kCols = 8;
constexpr int kStylesWritten = kCols + 100;

// The ways a cluster reaches a cell: copied from another grid, as a terminal's state takes a
// drawing's cell, or drawn from a picture's cell.
struct ClusterWrite {
    const char* name;
    std::function<void(CellGrid& grid, int col, const std::string& text, const film::Style& style)> write;
};

const ClusterWrite kWrites[] = {
    {"Assign",
     [](CellGrid& grid, int col, const std::string& text, const film::Style& style) {
         CellGrid other(1, 1);
         other.PutCell(0, 0, film::Cell{text, 1, style});
         grid.Assign(col, 0, other, other.At(0, 0), style);
     }},
    {"PutCell",
     [](CellGrid& grid, int col, const std::string& text, const film::Style& style) {
         grid.PutCell(col, 0, film::Cell{text, 1, style});
     }},
};

TEST(CellGridTables, ACellWrittenWhileTheTablesCompactKeepsItsStyleAndText) {
    for (const ClusterWrite& w : kWrites) {
        SCOPED_TRACE(w.name);
        CellGrid grid(kCols, 1);
        for (int k = 0; k < kStylesWritten; ++k) grid.Put(0, 0, U'x', Deep(k));
        const std::size_t before = grid.TableBytes();

        // Storing the cluster compacts the tables.
        // A style far from every Deep one, so that it differs from them in every depth.
        const film::Style wanted{Color::Rgb(250, 250, 250), Color::Rgb(0, 0, 255), film::kBold};
        w.write(grid, 2, "a\xCC\x81", wanted);
        EXPECT_LT(grid.TableBytes(), before) << "the write did not compact the tables";
        // More 24-bit styles, so that an index into the table as it was before compacting
        // would now name one of these, not a place past the table's end.
        for (int k = 0; k < kStylesWritten; ++k) grid.Put(3, 0, U'y', Deep(10000 + k));

        EXPECT_EQ(grid.StyleAt(2, 0), wanted);
        // And as each depth takes it, which keeps a table of its own by the same index.
        for (const tty::ColorDepth depth : {tty::ColorDepth::basic16, tty::ColorDepth::indexed256}) {
            EXPECT_EQ(grid.StyleInDepth(grid.At(2, 0), depth), tty::StyleForDepth(wanted, depth));
        }
        EXPECT_EQ(grid.RowText(0), "x a\xCC\x81y    ");
        EXPECT_EQ(grid.StyleAt(0, 0), Deep(kStylesWritten - 1));
        EXPECT_EQ(grid.StyleAt(3, 0), Deep(10000 + kStylesWritten - 1));
    }
}

}  // namespace
