#include "FaultFixture.h"

#include <unistd.h>

#include <cerrno>

namespace {

int g_nFailNext = 0;
int g_nFailed = 0;

ssize_t FailingRead(int fd, void* buf, std::size_t count) {
    if (g_nFailNext > 0) {
        --g_nFailNext;
        ++g_nFailed;
        errno = EIO;
        return -1;
    }
    return ::read(fd, buf, count);
}

}  // namespace

std::string AlignedFrame(char tag, int k) {
    std::string frame = "--------\n";
    const std::size_t body = kAlignedFrameBytes - frame.size();
    const std::size_t each = body / kAlignedBodyLines;
    for (int j = 0; j < kAlignedBodyLines; ++j) {
        const std::size_t size = j + 1 < kAlignedBodyLines ? each : body - each * (kAlignedBodyLines - 1);
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in the chain of operator+.
        std::string line(1, tag);
        line += std::to_string(k);
        line += " line ";
        line += std::to_string(j);
        line += ' ';
        line.resize(size - 1, static_cast<char>('a' + (k + j) % 26));
        frame += line;
        frame += '\n';
    }
    return frame;
}

std::string AlignedFrames(char tag, int first, int last) {
    std::string s;
    for (int k = first; k <= last; ++k) {
        s += AlignedFrame(tag, k);
    }
    return s;
}

std::vector<std::string> FrameLines(const std::string& frame) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < frame.size()) {
        const std::size_t lf = frame.find('\n', start);
        lines.push_back(frame.substr(start, lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::string StepText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string TickText(const std::vector<std::string>& lines) {
    std::string text = "\r\n\r\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += lines[i] + "\r\n";
    }
    return text;
}

void FailNextReads(int n) {
    g_nFailNext = n;
}

int FailedReads() {
    return g_nFailed;
}

void FaultTest::SetUp() {
    g_nFailNext = 0;
    g_nFailed = 0;
    CStdioFile::SetReadFunctionForTesting(&FailingRead);
    ASSERT_TRUE(dlg.Create());
    fake.TakeLog();
}

void FaultTest::TearDown() {
    dlg.DestroyWindow();
    CStdioFile::SetReadFunctionForTesting(nullptr);
}

void FaultTest::Choose(const std::string& path) {
    fake.OnNextFileDialog(CString(path));
    fake.Click(IDC_BROWSE);
}

std::vector<std::string> FaultTest::PlayToStop(int limit) {
    std::vector<std::string> shown;
    for (int i = 0; i < limit && fake.IsTimerRunning(); ++i) {
        fake.FireTimer();
        if (fake.IsTimerRunning()) {
            shown.push_back(Display());
        }
    }
    return shown;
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
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(dlg.m_bPlaying);
    EXPECT_FALSE(dlg.m_bFileOpen);
    EXPECT_FALSE(dlg.m_file.IsOpen());
    EXPECT_EQ(dlg.m_strPath.Str(), "");
    EXPECT_EQ(PathBox(), "");
    EXPECT_EQ(Display(), "");
}
