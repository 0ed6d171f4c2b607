// Opening a file: the header check, the frame length it finds, and what a rejected or
// unopenable file leaves behind.
#include "PlayerFixture.h"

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

}  // namespace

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

TEST_F(PlayerTest, FailedOpenKeepsThePathAndStopKeepsItToo) {
    const std::string missing = dir.Path() + "/absent.txt";
    const std::string fifo = dir.Path() + "/fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {missing, dir.Path(), fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        Choose(path);
        EXPECT_FALSE(player.m_bFileOpen);
        EXPECT_EQ(player.m_nFrameLines, -1);
        EXPECT_EQ(PathBox(), path);
        EXPECT_EQ(fake.MessageBoxesShown(), 0);

        player.OnStep();  // nothing to read
        EXPECT_EQ(Display(), "");
        player.OnPlay();
        ASSERT_TRUE(fake.FireTimer());  // the tick finds no frame and stops
        EXPECT_FALSE(fake.IsTimerRunning());
        EXPECT_FALSE(player.m_bPlaying);
        EXPECT_EQ(player.m_strPath.Str(), path) << "no file was open, so the path stays";
        EXPECT_EQ(PathBox(), path);
    }
}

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

TEST_F(PlayerTest, ReadErrorDuringTheHeaderCheckIsAQuietFailedOpen) {
    const std::string path = dir.Write("anim.txt", "--------\nA\n--------\n");
    CStdioFile::SetReadFunctionForTesting([](int, void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    });
    Choose(path);
    CStdioFile::SetReadFunctionForTesting(nullptr);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_strPath.Str(), path);
    EXPECT_EQ(fake.MessageBoxesShown(), 0);
    CStdioFile other;
    EXPECT_TRUE(other.Open(path, CStdioFile::modeRead)) << "the file was released";
}
