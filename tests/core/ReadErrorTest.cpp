// Read and rewind errors: a failing read throws CFileException naming the file; an interrupted
// read is retried; a rewind of a closed file throws.
#include "CStdioFile.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

constexpr UINT kFlags = CStdioFile::modeRead | CStdioFile::typeText;

int g_nErrno = EIO;
int g_nGoodReads = 0;  // reads that pass before the failures begin
int g_nCalls = 0;

ssize_t FailingRead(int fd, void* buf, std::size_t count) {
    ++g_nCalls;
    if (g_nGoodReads > 0) {
        --g_nGoodReads;
        return ::read(fd, buf, std::min<std::size_t>(count, 4));
    }
    errno = g_nErrno;
    return -1;
}

// Every second call is interrupted before it reads anything.
ssize_t InterruptedRead(int fd, void* buf, std::size_t count) {
    if (g_nCalls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::read(fd, buf, std::min<std::size_t>(count, 3));
}

class ReadError : public ::testing::Test {
protected:
    void SetUp() override {
        g_nErrno = EIO;
        g_nGoodReads = 0;
        g_nCalls = 0;
        m_path = m_dir.Write("anim name.txt", "ab\ncdef\r\nlast");
        ASSERT_TRUE(m_file.Open(m_path.c_str(), kFlags));
    }
    void TearDown() override { CStdioFile::SetReadFunctionForTesting(nullptr); }

    std::vector<std::string> ReadAll() {
        std::vector<std::string> lines;
        CString s;
        while (m_file.ReadString(s)) {
            lines.push_back(s.Str());
        }
        return lines;
    }

    TempDir m_dir;
    std::string m_path;
    CStdioFile m_file;
};

TEST_F(ReadError, ThrowsHardIoNamingTheFile) {
    for (const int err : {EIO, ENOMEM, EBADF}) {
        SCOPED_TRACE(err);
        g_nErrno = err;
        CStdioFile::SetReadFunctionForTesting(&FailingRead);
        CString s;
        try {
            m_file.ReadString(s);
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::hardIO);
            EXPECT_EQ(e.m_lOsError, err);
            EXPECT_EQ(e.m_strFileName, CString(m_path));
            EXPECT_NE(e.GetErrorMessage().Find(m_path), -1) << e.GetErrorMessage().Str();
        }
        // Restored, the file is still open and reads from the start after a rewind.
        CStdioFile::SetReadFunctionForTesting(nullptr);
        EXPECT_TRUE(m_file.IsOpen());
        m_file.Seek(0, CStdioFile::begin);
        EXPECT_EQ(ReadAll(), (std::vector<std::string>{"ab", "cdef", "last"}));
        m_file.Seek(0, CStdioFile::begin);
    }
}

TEST_F(ReadError, FailureInTheMiddleOfTheFile) {
    g_nGoodReads = 1;  // "ab\nc" arrives, then the device fails
    CStdioFile::SetReadFunctionForTesting(&FailingRead);
    CString s;
    ASSERT_TRUE(m_file.ReadString(s));
    EXPECT_EQ(s, "ab");
    EXPECT_THROW(m_file.ReadString(s), CFileException);
    // It goes on failing while the device does, each read trying the device again.
    const int calls = g_nCalls;
    EXPECT_THROW(m_file.ReadString(s), CFileException);
    EXPECT_GT(g_nCalls, calls);

    CStdioFile::SetReadFunctionForTesting(nullptr);
    m_file.Seek(0, CStdioFile::begin);
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"ab", "cdef", "last"}));
}

TEST_F(ReadError, InterruptedReadIsRetried) {
    CStdioFile::SetReadFunctionForTesting(&InterruptedRead);
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"ab", "cdef", "last"}));
    EXPECT_GT(g_nCalls, 4) << "the seam was not used";
}

TEST(SeekError, RewindOfClosedFileThrows) {
    TempDir dir;
    const std::string path = dir.Write("a.txt", "a\n");
    CStdioFile never;
    try {
        never.Seek(0, CStdioFile::begin);
        ADD_FAILURE() << "no exception for a file never opened";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kFlags));
    file.Close();
    try {
        file.Seek(0, CStdioFile::begin);
        ADD_FAILURE() << "no exception after Close";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
        EXPECT_EQ(e.m_strFileName, CString(path));
    }
}

}  // namespace
