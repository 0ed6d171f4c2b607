// "Without sharing": while a CStdioFile holds a file, no other opener gets it, in this process
// or another; a file locked by another program does not open; closing releases it.
#include "CStdioFile.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr UINT kFlags = CStdioFile::modeRead | CStdioFile::typeText;

enum ChildResult { kRefusedShared = 10, kOpened = 11, kRefusedOther = 12, kChildFailed = 13 };

// Tries CStdioFile::Open in a child process and returns what it found.
int OpenInOtherProcess(const std::string& path) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return kChildFailed;
    }
    if (pid == 0) {
        CStdioFile file;
        CFileException error(CFileException::none, 0, "");
        int result = kRefusedOther;
        if (file.Open(CString(path), kFlags, &error)) {
            CString s;
            result = file.ReadString(s) && s == "--------" ? kOpened : kChildFailed;
        } else if (error.m_cause == CFileException::sharingViolation) {
            result = kRefusedShared;
        }
        ::_exit(result);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        ADD_FAILURE() << "child did not exit normally";
        return kChildFailed;
    }
    return WEXITSTATUS(status);
}

TEST(Lock, OtherProcessCannotOpenWhileHeld) {
    TempDir dir;
    const std::string path = dir.Write("anim.txt", "--------\nbody\n");
    EXPECT_EQ(OpenInOtherProcess(path), kOpened) << "nothing holds the file yet";
    {
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kFlags));
        EXPECT_EQ(OpenInOtherProcess(path), kRefusedShared);
        // The other process's failed attempt leaves the lock in place.
        EXPECT_EQ(OpenInOtherProcess(path), kRefusedShared);
        CString s;
        EXPECT_TRUE(file.ReadString(s));
        EXPECT_EQ(s, "--------");
        file.Close();
        EXPECT_EQ(OpenInOtherProcess(path), kOpened) << "after Close";

        ASSERT_TRUE(file.Open(path.c_str(), kFlags));
        EXPECT_EQ(OpenInOtherProcess(path), kRefusedShared) << "after opening again";
    }
    EXPECT_EQ(OpenInOtherProcess(path), kOpened) << "after the object is destroyed";
}

TEST(Lock, SecondObjectInSameProcessIsRefused) {
    TempDir dir;
    const std::string path = dir.Write("anim.txt", "--------\nbody\n");
    CStdioFile first;
    ASSERT_TRUE(first.Open(path.c_str(), kFlags));
    CStdioFile second;
    CFileException error(CFileException::none, 0, "");
    EXPECT_EQ(second.Open(path.c_str(), kFlags, &error), FALSE);
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(error.m_strFileName, CString(path));
    EXPECT_FALSE(second.IsOpen());
    // The refused object closed its own descriptor; that must not drop the first one's lock.
    EXPECT_EQ(OpenInOtherProcess(path), kRefusedShared);
    // The same file reached through a symlink is the same file.
    const std::string link = dir.Join("link.txt");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(second.Open(link.c_str(), kFlags), FALSE);

    first.Close();
    EXPECT_TRUE(second.Open(path.c_str(), kFlags));
}

// While zentrope holds the file, another program asking for any flock is turned away.
TEST(Lock, HeldFileRefusesOtherLockers) {
    TempDir dir;
    const std::string path = dir.Write("anim.txt", "--------\n");
    CStdioFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kFlags));
    for (const int op : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(op == LOCK_EX ? "LOCK_EX" : "LOCK_SH");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, op | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(fd);
    }
}

// A child holding a lock until told to let go; it is released and reaped however the test ends.
struct LockHolder {
    pid_t pid = -1;
    int release = -1;
    bool Release() {
        if (release >= 0) {
            const char go = 'G';
            const bool ok = ::write(release, &go, 1) == 1;
            ::close(release);
            release = -1;
            (void)ok;
        }
        int status = 0;
        const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                            WEXITSTATUS(status) == 0;
        pid = -1;
        return exited;
    }
    ~LockHolder() {
        if (pid > 0) {
            Release();
        }
    }
};

// Another program holds a flock (exclusive or shared): the open fails until it lets go.
class LockedByOther : public ::testing::TestWithParam<int> {};

TEST_P(LockedByOther, OpenFailsUntilReleased) {
    TempDir dir;
    const std::string path = dir.Write("anim.txt", "--------\nbody\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    std::fflush(nullptr);
    LockHolder holder;
    holder.pid = ::fork();
    ASSERT_GE(holder.pid, 0);
    if (holder.pid == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const char ok = fd >= 0 && ::flock(fd, GetParam()) == 0 ? 'L' : 'E';
        if (::write(ready[1], &ok, 1) != 1) {
            ::_exit(2);
        }
        char c;
        // Holds the lock until the parent writes or goes away.
        while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    holder.release = release[1];
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 'L') << "the other program could not take its lock";

    CStdioFile file;
    CFileException error(CFileException::none, 0, "");
    EXPECT_EQ(file.Open(path.c_str(), kFlags, &error), FALSE);
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(error.m_lOsError, EWOULDBLOCK);
    EXPECT_FALSE(file.IsOpen());

    EXPECT_TRUE(holder.Release()) << "the other program ended badly";
    ::close(ready[0]);

    EXPECT_TRUE(file.Open(path.c_str(), kFlags)) << "after the other program let go";
}

INSTANTIATE_TEST_SUITE_P(Modes, LockedByOther, ::testing::Values(LOCK_EX, LOCK_SH),
                         [](const auto& p) {
                             return std::string(p.param == LOCK_EX ? "Exclusive" : "Shared");
                         });

}  // namespace
