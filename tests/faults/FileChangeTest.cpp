// The animation file changes under the player while it plays or while it is paused. The player
// holds an open descriptor and reads ahead at most one buffer; the frames here line up with that
// buffer, so each change is seen exactly at the next tick:
//   removed or renamed     the descriptor keeps the old file: every frame plays, then STOP
//   replaced (rename over) the descriptor keeps the old file: the old frames play on
//   truncated to nothing   the next tick finds no frame: STOP
//   truncated mid-frame    the frames before the cut play; the cut frame is incomplete: STOP
//   grown                  the appended frames play too
//   rewritten in place     (an editor that ignores the lock) later frames come from the new bytes
#include "FaultFixture.h"

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

constexpr int kFrames = 6;  // the file holds frames 1..6 of tag 'f'
constexpr int kShownBefore = 2;

struct FrameRef {
    char tag;
    int k;
};

struct ChangeRow {
    const char* name;
    std::function<void(const std::string& path, const TempDir& dir)> change;
    std::vector<FrameRef> after;  // the frames shown after the change, then STOP
};

std::vector<FrameRef> Range(char tag, int first, int last) {
    std::vector<FrameRef> v;
    for (int k = first; k <= last; ++k) v.push_back({tag, k});
    return v;
}

void Truncate(const std::string& path, off_t size) {
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

const ChangeRow kRows[] = {
    {"Removed",
     [](const std::string& path, const TempDir&) { ASSERT_EQ(::unlink(path.c_str()), 0); },
     Range('f', 3, kFrames)},
    {"Renamed",
     [](const std::string& path, const TempDir& dir) {
         ASSERT_EQ(std::rename(path.c_str(), (dir.Path() + "/moved.txt").c_str()), 0);
     },
     Range('f', 3, kFrames)},
    {"ReplacedByRenameOver",
     [](const std::string& path, const TempDir& dir) {
         const std::string other = dir.Write("other.txt", AlignedFrames('g', 1, kFrames + 2));
         ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
     },
     Range('f', 3, kFrames)},
    {"TruncatedToNothing", [](const std::string& path, const TempDir&) { Truncate(path, 0); }, {}},
    {"TruncatedInsideFrame4",
     [](const std::string& path, const TempDir&) {
         Truncate(path, static_cast<off_t>(3 * kAlignedFrameBytes + kAlignedFrameBytes / 2));
     },
     Range('f', 3, 3)},
    {"TruncatedToTheFramesShown",
     [](const std::string& path, const TempDir&) {
         Truncate(path, static_cast<off_t>(kShownBefore * kAlignedFrameBytes));
     },
     {}},
    {"Grown",
     [](const std::string& path, const TempDir&) {
         std::ofstream out(path, std::ios::binary | std::ios::app);
         out << AlignedFrames('f', kFrames + 1, kFrames + 2);
         ASSERT_TRUE(out.good());
     },
     Range('f', 3, kFrames + 2)},
    {"RewrittenInPlace",
     [](const std::string& path, const TempDir&) {
         std::ofstream out(path, std::ios::binary | std::ios::trunc);
         out << AlignedFrames('g', 1, kFrames - 1);
         ASSERT_TRUE(out.good());
     },
     Range('g', 3, kFrames - 1)},
};

struct ChangeCase {
    const ChangeRow* row;
    bool bPaused;  // the change comes while paused; PLAY resumes afterwards
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.row->name << (c.bPaused ? " while paused" : " while playing");
}

class FileChangeTest : public FaultTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FileChangeTest, PlaysItsDefinedFramesThenStops) {
    const ChangeRow& row = *GetParam().row;
    const std::string path = dir.Write("anim.txt", AlignedFrames('f', 1, kFrames));
    Choose(path);
    ASSERT_TRUE(dlg.m_bFileOpen);
    ASSERT_EQ(dlg.m_nFrameLines, kAlignedBodyLines);

    fake.Click(IDC_PLAY);
    for (int k = 1; k <= kShownBefore; ++k) {
        ASSERT_TRUE(fake.FireTimer());
        ASSERT_EQ(Display(), TickText(FrameLines(AlignedFrame('f', k)))) << "frame " << k;
    }
    if (GetParam().bPaused) fake.Click(IDC_PAUSE);
    row.change(path, dir);
    if (GetParam().bPaused) {
        EXPECT_FALSE(fake.IsTimerRunning());
        fake.Click(IDC_PLAY);
    }

    const std::vector<std::string> shown = PlayToStop();
    ASSERT_EQ(shown.size(), row.after.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], TickText(FrameLines(AlignedFrame(row.after[i].tag, row.after[i].k))))
            << "frame shown " << i + 1 << " after the change";
    }
    ExpectStoppedAndClosed();
    EXPECT_TRUE(LogEntries("MessageBox").empty());
}

std::vector<ChangeCase> AllCases() {
    std::vector<ChangeCase> cases;
    for (const ChangeRow& row : kRows) {
        cases.push_back({&row, false});
        cases.push_back({&row, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, FileChangeTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& p) {
                             return std::string(p.param.row->name) +
                                    (p.param.bPaused ? "WhilePaused" : "WhilePlaying");
                         });

}  // namespace
