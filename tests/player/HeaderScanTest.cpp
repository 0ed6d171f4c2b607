// Opening a file: the header check, the frame length it finds, and what a rejected or
// unopenable file leaves behind.
#include "PlayerExpectations.h"
#include "PlayerFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

namespace {

std::string Repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

struct HeaderCase {
    const char* name;
    std::string content;
    int nFrameLines;  // -1: rejected
};

std::vector<HeaderCase> HeaderCases() {
    const std::string sep = "--------\n";
    return {
        {"three-line frames", sep + "a\nb\n" + sep + "c\nd\n", 2},
        {"repeat on the next line", sep + sep + sep, 0},
        {"repeat at index 99", sep + Repeat("x\n", 99) + sep, 99},
        {"repeat at index 100 is too far", sep + Repeat("x\n", 100) + sep, -1},
        {"one separator only", sep, -1},
        {"separator without LF, alone", "--------", -1},
        {"title around the hyphens", "== Chat -------- v1 ==\nA\n== Chat -------- v1 == 2\nB\n", 1},
        {"hyphens alone do not match a titled first line",
         "== Chat -------- ==\nA\n--------\nB\n== Chat -------- ==\n", 3},
        {"ten hyphens contain eight", "--------\nA\n----------\nB\n", 1},
        {"a body line containing the first line ends the frame", "--------\nart ---------- art\nB\n", 0},
        {"matching is case-sensitive", "--------Ab\nx\n--------ab\n--------Ab\n", 2},
        {"CR LF line ends", "--------\r\na\r\n--------\r\nb\r\n", 1},
        {"CR alone ends no line", "--------\ra\r--------\r", -1},
        {"0x1A ends the file before the repeat", "--------\na\n\x1A--------\n", -1},
        {"empty lines are lines", "--------\n\n\n--------\n", 2},
    };
}

TEST_F(PlayerTest, HeaderScanFindsTheFrameLength) {
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = Open(c.content);
        EXPECT_EQ(player.m_nFrameLines, c.nFrameLines);
        const bool accepted = c.nFrameLines >= 0;
        EXPECT_EQ(player.m_bFileOpen, accepted ? TRUE : FALSE);
        EXPECT_EQ(player.m_file.IsOpen(), accepted);
        EXPECT_EQ(player.m_strPath.Str(), accepted ? path : "");
        EXPECT_EQ(PathBox(), accepted ? path : "");
        EXPECT_EQ(fake.MessageBoxesShown(), 0) << "only a first line without hyphens has a box";
        player.OnStop();
    }
}

TEST_F(PlayerTest, FirstLineWithoutSeparatorBeepsThenShowsTheBox) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"empty first line", "\n--------\n--------\n"},
        {"seven hyphens", "-------\nA\n-------\n"},
        {"hyphens split by a CR", "----\r----\n----\r----\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.TakeLog();
        Open(c.content);
        const std::vector<std::string> expected = {
            "FileDialog",
            "MessageBeep 0x30",
            "MessageBox Bad Anim File | zentrope-test | 0x0",
            "SetWindowText 1001 ",  // the rejected file is closed and its path emptied
            "SetWindowText 1001 ",  // then the browse command refreshes the path box
        };
        EXPECT_EQ(fake.TakeLog(), expected);
        EXPECT_EQ(player.m_nFrameLines, -1);
        EXPECT_FALSE(player.m_bFileOpen);
        EXPECT_FALSE(player.m_file.IsOpen());
        EXPECT_TRUE(player.m_strPath.IsEmpty());
    }
}

TEST_F(PlayerTest, AcceptedFileIsRewoundToItsFirstFrame) {
    Open("--------\nA\n--------\nB\n");
    player.OnStep();
    EXPECT_EQ(Display(), "--------\r\nA\r\n");
}

// Paths that name no regular file the player may read. Each ends in the "Failed open" state:
// the path stays shown, no file is open, the frame length is still -1, no sound and no box; the
// first tick runs STOP, which keeps the path, and a step shows nothing.
struct FailedOpenRow {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // returns the path to choose
};

const FailedOpenRow kFailedOpenRows[] = {
    {"Missing", [](const TempDir& d) { return d.Path() + "/missing.txt"; }},
    {"Directory",
     [](const TempDir& d) {
         const std::string p = d.Path() + "/folder.txt";
         EXPECT_EQ(::mkdir(p.c_str(), 0700), 0);
         return p;
     }},
    {"Fifo",  // opening it for reading must not wait for a writer
     [](const TempDir& d) {
         const std::string p = d.Path() + "/fifo.txt";
         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
         return p;
     }},
    {"DevZero", [](const TempDir&) { return std::string("/dev/zero"); }},  // its first line never ends
    {"DanglingSymlink",
     [](const TempDir& d) {
         const std::string p = d.Path() + "/dangling.txt";
         EXPECT_EQ(::symlink((d.Path() + "/nowhere.txt").c_str(), p.c_str()), 0);
         return p;
     }},
    {"SymlinkLoop",
     [](const TempDir& d) {
         const std::string a = d.Path() + "/a.txt";
         const std::string b = d.Path() + "/b.txt";
         EXPECT_EQ(::symlink(b.c_str(), a.c_str()), 0);
         EXPECT_EQ(::symlink(a.c_str(), b.c_str()), 0);
         return a;
     }},
};

void PrintTo(const FailedOpenRow& row, std::ostream* os) {
    *os << row.name;
}

class FailedOpenTest : public PlayerTest, public ::testing::WithParamInterface<FailedOpenRow> {};

TEST_P(FailedOpenTest, KeepsThePathOpensNothingAndStopsAtTheFirstTick) {
    const std::string path = GetParam().make(dir);
    Choose(path);
    ExpectFailedOpenThenStop(fake, player, path);
    player.OnStep();  // nothing to read
    EXPECT_EQ(Display(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, FailedOpenTest, ::testing::ValuesIn(kFailedOpenRows),
                         [](const ::testing::TestParamInfo<FailedOpenRow>& p) { return p.param.name; });

}  // namespace

TEST_F(PlayerTest, SecondFileReplacesTheFirst) {
    Open("--------\nA\n--------\nB\n", "first.txt");
    const std::string second = Open("==--------==\n1\n2\n==--------==\n3\n4\n", "second.txt");
    EXPECT_EQ(player.m_nFrameLines, 2);
    EXPECT_EQ(player.m_strPath.Str(), second);
    player.OnStep();
    EXPECT_EQ(Display(), "==--------==\r\n1\r\n2\r\n");
}

TEST_F(PlayerTest, RejectedSecondFileLeavesNothingOpen) {
    const std::string first = Open("--------\nA\n--------\nB\n", "first.txt");
    Open("--------\nno repeat\n", "second.txt");
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_EQ(player.m_nFrameLines, -1) << "not the first file's value";
    EXPECT_TRUE(player.m_strPath.IsEmpty());
    EXPECT_EQ(PathBox(), "");
    // The first file was released: another opener can lock it again.
    CStdioFile other;
    EXPECT_TRUE(other.Open(first, CStdioFile::modeRead));
}

TEST_F(PlayerTest, FileHeldByTheSystemCannotBeOpenedElsewhere) {
    const std::string path = Open("--------\nA\n--------\nB\n");
    CStdioFile other;
    EXPECT_FALSE(other.Open(path, CStdioFile::modeRead));
    player.OnStop();
    EXPECT_TRUE(other.Open(path, CStdioFile::modeRead));
}

TEST_F(PlayerTest, TickDuringTheBadFileBoxStopsPlaybackAndClosesTheNewFile) {
    Open("--------\nA\n--------\nB\n--------\nC\n", "good.txt");
    player.OnPlay();
    ASSERT_TRUE(fake.FireTimer());
    const std::string bad = dir.Write("bad.txt", "no separator here\n");

    bool tickRan = false;
    fake.OnNextMessageBox([&] {
        // While the box is up: the new path is set, the file open, no frame length yet.
        EXPECT_TRUE(player.m_bFileOpen);
        EXPECT_EQ(player.m_strPath.Str(), bad);
        tickRan = fake.FireTimer();
        EXPECT_FALSE(player.m_bFileOpen);
        EXPECT_TRUE(player.m_strPath.IsEmpty());
    });
    fake.OnNextFileDialog(CString(bad));
    fake.TakeLog();
    player.OnBrowse();

    EXPECT_TRUE(tickRan);
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_nFrameLines, -1);
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(PathBox(), "");
    const std::vector<std::string> expected = {
        "FileDialog",
        "MessageBeep 0x30",
        "MessageBox Bad Anim File | zentrope-test | 0x0",
        // the tick, inside the box: STOP
        "KillTimer 1",
        "SetWindowText 1001 ",
        "SetWindowText 1007 ",
        "SetWindowText 1001 ",
        // back in the browse command, with no file left to rewind or close
        "SetWindowText 1001 ",
    };
    EXPECT_EQ(fake.TakeLog(), expected);
}
