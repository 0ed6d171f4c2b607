#include "FaultFixture.h"

void FaultTest::SetUp() {
    ASSERT_TRUE(dlg.Create());
    fake.TakeLog();
}

void FaultTest::TearDown() {
    dlg.DestroyWindow();
}

void FaultTest::Choose(const std::string& path) {
    fake.OnNextFileDialog(CString(path));
    fake.Click(IDC_BROWSE);
}

std::vector<std::string> FaultTest::PlayToStop(int limit) {
    return ::PlayToStop(fake, IDC_FRAME_EDIT, limit);
}

std::vector<std::string> FaultTest::LogEntries(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& entry : fake.Log()) {
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

void FaultTest::ExpectFailedOpenThenStop(const std::string& path) {
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_FALSE(dlg.m_file.IsOpen());
    EXPECT_EQ(dlg.m_strPath.Str(), path);
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(dlg.m_nFrameLines, -1);
    EXPECT_TRUE(LogEntries("MessageBox").empty());
    EXPECT_TRUE(LogEntries("MessageBeep").empty());

    fake.Click(IDC_PLAY);
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(dlg.m_bPlaying);
    EXPECT_EQ(dlg.m_strPath.Str(), path) << "STOP with no file open keeps the path";
    EXPECT_EQ(PathBox(), path);
    EXPECT_EQ(Display(), "");
}

void FaultTest::ExpectStoppedAndClosed() {
    ::ExpectStoppedAndClosed(fake, dlg);
}
