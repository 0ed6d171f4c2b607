// The player reads and never writes: after files are played to their end (and rejected, and
// failed), every file keeps its bytes and its modification time, no file appears next to them,
// and nothing appears under HOME or the XDG folders, which the test points at empty folders.
#include "FaultFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace {

struct FileFacts {
    std::string bytes;
    struct timespec mtime {};
    bool operator==(const FileFacts& o) const {
        return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileFacts Facts(const std::string& path) {
    FileFacts f;
    std::ifstream in(path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    f.mtime = st.st_mtim;
    return f;
}

std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        entries.push_back(e.path().string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Points an environment variable at a folder for the test's length.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(FaultTest, PlayingFilesToTheirEndWritesNothing) {
    TempDir home;
    const std::string config = home.Path() + "/config";
    std::filesystem::create_directory(config);
    EnvVar vHome("HOME", home.Path());
    EnvVar vConfig("XDG_CONFIG_HOME", config);
    EnvVar vData("XDG_DATA_HOME", home.Path() + "/data");
    EnvVar vCache("XDG_CACHE_HOME", home.Path() + "/cache");
    EnvVar vState("XDG_STATE_HOME", home.Path() + "/state");

    const std::vector<std::string> files = {
        dir.Write("small.txt", "--------\nA\nB\n--------\nC\nD\n--------\nE\n"),
        dir.Write("aligned.txt", AlignedFrames('f', 1, 3)),
        dir.Write("crlf.txt", "-------- t\r\nA\r\n-------- t\r\nB\r\n"),
        dir.Write("bad header.txt", "no mark\n--------\n"),
        dir.Write("no repeat.txt", "--------\nA\nB\n"),
    };
    // Old modification times, so that a write within the same clock tick would still show.
    for (const auto& f : files) {
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    }
    std::map<std::string, FileFacts> before;
    for (const auto& f : files) before[f] = Facts(f);
    const auto folderBefore = Tree(dir.Path());

    for (const auto& f : files) {
        Choose(f);
        fake.Click(IDC_STEP);
        Choose(f);
        fake.Click(IDC_PLAY);
        fake.Click(IDC_PAUSE);
        fake.ReleaseSlider(10);  // resumes
        PlayToStop();
    }
    Choose(dir.Path() + "/missing.txt");
    Choose(files[0]);
    dlg.DestroyWindow();  // the window goes with the file open

    for (const auto& f : files) {
        EXPECT_TRUE(Facts(f) == before[f]) << f << " changed";
    }
    EXPECT_EQ(Tree(dir.Path()), folderBefore);
    EXPECT_EQ(Tree(home.Path()), std::vector<std::string>{config});
}

}  // namespace
