// The converter: what it writes reads back as our format with the same frames, durations kept
// by repeats; what it refuses, naming the frame; it never overwrites without being told and
// leaves nothing behind.
#include "CastWriter.h"
#include "Converter.h"
#include "TempFiles.h"
#include "ZentropeFilm.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using Frames = std::vector<std::vector<std::string>>;

// Opens the written file as a zentrope film, indexes it in steps of 65536 until every frame is
// known, then returns each frame's lines. If the open fails, it records a failure and returns no
// frames, so the caller's comparison fails as well.
Frames ReadBack(const std::string& path) {
    std::string error;
    auto back = film::ZentropeFilm::Open(path, error);
    // EXPECT rather than ASSERT, because an ASSERT can only return from a function returning void.
    EXPECT_TRUE(back) << error;
    Frames frames;
    if (!back) return frames;
    while (!back->AllKnown()) back->Index(1 << 16);
    for (std::uint64_t k = 0; k < back->FramesKnown(); ++k) frames.push_back(back->ReadFrame(k).lines);
    return frames;
}

// Lists a folder's entries except . and .., sorted so that comparisons don't depend on readdir
// order. The tests use it to show that a writer left no temporary or partial file beside its
// output.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Each case opens an input, converts it to out.txt, and checks both the summary note and the
// frames read back.
TEST(Converter, FramesPaddedToTheTallestAndDurationsKeptByRepeats) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        film::OpenOptions options;
        tty::ConvertOptions convert;
        Frames expected;
        const char* note;
    };
    // Default options, for which the note reports a slider value of 67. byTenths sets a 100 ms
    // unit and sets unitGiven alongside it, and its note reports 100.
    tty::ConvertOptions byFifteenths;
    tty::ConvertOptions byTenths;
    byTenths.unitMs = 100;
    byTenths.unitGiven = true;
    // In the count film each frame follows its count. Counts 1, 3 and 0 give a, three b's and one
    // c, so a zero count still writes the frame once, and the line read back holds c without the
    // trailing CR of "c\r\n". The folder case pads "one" with two empty lines to match the
    // three-line second frame.
    const Case cases[] = {
        {"count film, default unit",
         "1\na\n3\nb\n0\nc\r\n",
         {{}, 1},
         byFifteenths,
         {{"a"}, {"b"}, {"b"}, {"b"}, {"c"}},
         ": 3 frames as 5 frames of one unit each; set the window's \"lenteur\" slider to 67"},
        {"count film by tenths", "1\na\n3\nb\n", {{}, 1}, byTenths, {{"a"}, {"b"}, {"b"}},
         ": 2 frames as 3 frames of one unit each; set the window's \"lenteur\" slider to 100"},
        {"folder frames padded",
         "",
         {film::Format::folder, {}},
         byFifteenths,
         {{"one", "", ""}, {"two", "2", "2\r"}},
         ": 2 frames as 2 frames of one unit each; set the window's \"lenteur\" slider to 30"},
    };
    // The folder input is built once, before the loop, and only the folder case reads it.
    ASSERT_EQ(::mkdir(dir.Join("frames").c_str(), 0700), 0);
    dir.Write("frames/1", "one\n");
    dir.Write("frames/2", "two\n2\n2\r\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder case is the only one with a format set, so it reads the folder; the others
        // rewrite in.txt with their own content.
        const std::string in = c.options.format ? dir.Join("frames") : dir.Write("in.txt", c.content);
        film::OpenResult opened = film::OpenFilm(in, c.options);
        ASSERT_TRUE(opened.film) << opened.error;
        tty::ConvertOptions convert = c.convert;
        convert.output = dir.Join("out.txt");
        // Every case writes to the same out.txt, so force lets each later case replace the earlier
        // output.
        convert.force = true;
        const tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NE(r.message.find(c.note), std::string::npos) << r.message;
        EXPECT_EQ(ReadBack(convert.output), c.expected);
    }
}

// After each refusal the folder must hold only in.txt: no output file and nothing half-written.
TEST(Converter, RefusalsNameTheFrameAndLeaveNothingBehind) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        film::OpenOptions options;
        const char* message;
    };
    // A 100-line frame exceeds the 99-line limit by one. The Ctrl-Z byte sits in frame 2, and the
    // message numbers frames from 1. The separator for this film, "-------- in.txt", is refused
    // even in the middle of a line.
    const Case cases[] = {
        {"a frame of 100 drawing lines",
         "1\n" + Lines("l", 100),
         {{}, 100},
         "frame 1 has 100 lines; a zentrope frame holds at most 99"},
        {"a Ctrl-Z byte",
         "1\nok\n1\nbad\x1aline\n",
         {{}, 1},
         "frame 2 holds a Ctrl-Z byte, which ends a zentrope file"},
        {"the separator inside the first frame",
         "1\nfoo -------- in.txt bar\n",
         {{}, 1},
         "frame 1, line 1 contains the separator line \"-------- in.txt\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.Write("in.txt", c.content);
        film::OpenResult opened = film::OpenFilm(in, c.options);
        ASSERT_TRUE(opened.film) << opened.error;
        // No file exists at out.txt yet, so each refusal can only come from the frames themselves.
        tty::ConvertOptions convert;
        convert.output = dir.Join("out.txt");
        const tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.txt"});
    }
}

// Without force, an existing output is refused by name and left in place; the same call with force
// then replaces it.
TEST(Converter, NeverOverwritesWithoutForce) {
    TempDir dir;
    // The input holds two frames, A and B, each under a "-------- t" line, and is opened with
    // default options.
    const std::string in = dir.Write("in.txt", "-------- t\nA\n-------- t\nB\n");
    const std::string out = dir.Write("out.txt", "precious\n");
    film::OpenResult opened = film::OpenFilm(in, {});
    ASSERT_TRUE(opened.film);
    tty::ConvertOptions convert;
    convert.output = out;
    tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, out + " exists; --force replaces it");
    // After the refusal the listing must still hold only in.txt and out.txt, so the refusal adds
    // no temporary file beside out.txt.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.txt", "out.txt"}));
    convert.force = true;
    r = tty::ConvertFilm(*opened.film, convert);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ReadBack(out), (Frames{{"A"}, {"B"}}));
    // No temporary file remains after the forced write either.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// Reads a whole file as bytes; used to check that a link's target still holds its old text.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A film of two one-line frames that calls a function when the converter reads its last frame
// the second time, that is while the output is being written.
class WatchedFilm : public film::Film {
public:
    explicit WatchedFilm(std::function<void()> whileWriting) : m_whileWriting(std::move(whileWriting)) {}
    film::Format GetFormat() const override { return film::Format::zentrope; }
    const std::string& Title() const override { return m_title; }
    bool HasDurations() const override { return false; }
    std::uint64_t FramesKnown() const override { return 2; }
    bool AllKnown() const override { return true; }
    void Index(std::size_t) override {}
    const std::string& IndexProblem() const override { return m_problem; }
    double IndexedFraction() const override { return 1.0; }
    // Only the second read of frame 1 calls the function. Later reads push the count past 2, so it
    // fires at most once per film.
    film::Frame ReadFrame(std::uint64_t k) override {
        if (k == 1 && ++m_lastReads == 2 && m_whileWriting) m_whileWriting();
        // Frame 0 is "A" and every other index is "B", with an empty second member.
        return {{k == 0 ? "A" : "B"}, {}};
    }
    // A default time for every frame goes with HasDurations returning false.
    film::FrameTime TimeOf(std::uint64_t) const override { return {}; }

private:
    std::function<void()> m_whileWriting;
    std::string m_title = "t";
    std::string m_problem;
    // Counts reads of frame 1 only.
    int m_lastReads = 0;
};

using Writer = tty::ConvertResult (*)(film::Film&, const tty::ConvertOptions&);
// Both writers share one signature, so each output-safety check runs once per format.
const std::pair<const char*, Writer> kWriters[] = {{"zentrope", tty::ConvertFilm},
                                                   {"asciicast", tty::WriteCast}};

// Creates a socket file at path by binding a Unix socket to it. The descriptor is closed at once,
// but the file stays. A path that would not fit sun_path together with its NUL makes it return
// false, so the caller's ASSERT fails instead of binding a cut path.
bool MakeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    // size()+1 copies the terminating NUL; the check above guarantees room for it.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}

// --force replaces a regular file and nothing else: a folder, a FIFO, a socket, a device node or
// a symbolic link (even to a regular file) is refused and left as it was.
TEST(Converter, ForceReplacesOnlyARegularFile) {
    // kind is both the trace label and the word in the refusal message. type is what lstat must
    // still report afterwards. needsRoot marks the rows whose mknod works only as root.
    struct Row {
        const char* kind;
        std::function<bool(const TempDir&, const std::string&)> make;
        mode_t type;
        bool needsRoot;
    };
    // Two link rows share one kind: one points at a regular file holding "precious", the other at
    // a missing "nowhere". Both must be refused the same way.
    const Row rows[] = {
        {"a folder", [](const TempDir&, const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
         S_IFDIR, false},
        {"a FIFO", [](const TempDir&, const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         S_IFIFO, false},
        {"a socket", [](const TempDir&, const std::string& p) { return MakeSocket(p); }, S_IFSOCK, false},
        {"a symbolic link",
         [](const TempDir& d, const std::string& p) {
             // d.Write returns the target's path, so this link points at a real regular file.
             return ::symlink(d.Write("target.txt", "precious\n").c_str(), p.c_str()) == 0;
         },
         S_IFLNK, false},
        {"a symbolic link",
         [](const TempDir&, const std::string& p) { return ::symlink("nowhere", p.c_str()) == 0; }, S_IFLNK,
         false},
        // A node of its own in the test's folder, with the numbers of the null device.
        {"a character device",
         [](const TempDir&, const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
         },
         S_IFCHR, true},
        {"a block device",
         [](const TempDir&, const std::string& p) {
             return ::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;
         },
         S_IFBLK, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        // Without root the row is skipped with a note on stdout instead of failing.
        if (r.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped " << r.kind << ": only root makes device nodes\n";
            continue;
        }
        // Both writers share the output's safety: our format and asciicast.
        for (const auto& [what, write] : kWriters) {
            SCOPED_TRACE(what);
            // A fresh folder for each writer, so the second writer sees its own node.
            TempDir dir;
            const std::string in = dir.Write("in.txt", "-------- t\nA\n-------- t\nB\n");
            const std::string out = dir.Join("out");
            // errno from the failed make call explains why the node could not be built.
            ASSERT_TRUE(r.make(dir, out)) << std::strerror(errno);
            // The snapshot is taken after the node exists, so any later change to the listing
            // comes from the writer.
            const std::vector<std::string> before = FolderEntries(dir.Path());
            film::OpenResult opened = film::OpenFilm(in, {});
            ASSERT_TRUE(opened.film) << opened.error;
            tty::ConvertOptions convert;
            convert.output = out;
            convert.force = true;
            const tty::ConvertResult result = write(*opened.film, convert);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, out + " is " + r.kind + ", not a regular file; nothing written");
            struct stat st {};
            // lstat does not follow links, so a link row must still report S_IFLNK here rather
            // than its target's type.
            ASSERT_EQ(::lstat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, r.type);
            EXPECT_EQ(FolderEntries(dir.Path()), before) << "nothing left beside it";
            // Only a link that resolves has a target to read; the dangling link to "nowhere" makes
            // stat fail, which skips the check.
            if (r.type == S_IFLNK && ::stat(out.c_str(), &st) == 0) {
                EXPECT_EQ(Contents(out), "precious\n") << "the link's target is untouched";
            }
        }
    }
}

// A forced replace of a regular file keeps its permission bits, even read-only 0444 and executable
// 0755.
TEST(Converter, KeepsTheModeOfTheFileItReplaces) {
    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string in = dir.Write("in.txt", "-------- t\nA\n-------- t\nB\n");
        const std::string out = dir.Write("out.txt", "old\n");
        ASSERT_EQ(::chmod(out.c_str(), mode), 0);
        film::OpenResult opened = film::OpenFilm(in, {});
        ASSERT_TRUE(opened.film);
        tty::ConvertOptions convert;
        convert.output = out;
        convert.force = true;
        const tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(ReadBack(out), (Frames{{"A"}, {"B"}}));
        struct stat st {};
        ASSERT_EQ(::lstat(out.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask 07777 includes the setuid, setgid and sticky bits besides the nine permission
        // bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// The output checked at the start may be something else by the time the film is written: what
// is there then is what the replace looks at, so a FIFO or a link put in its place survives.
TEST(Converter, AnOutputThatChangesWhileWritingIsLeftAsItIsThen) {
    // change runs inside the second read of the last frame. ok and type give the expected result
    // and what lstat finds afterwards, and message is the tail appended to the path.
    struct Row {
        const char* name;
        bool existsAtFirst;
        std::function<void(const TempDir&, const std::string&)> change;
        bool ok;
        mode_t type;
        const char* message;
    };
    // A FIFO or link put in place of the output wins, and nothing is written. A plain file put in
    // its place is replaced, and the result takes that file's 0600 mode.
    const Row rows[] = {
        {"a file that becomes a FIFO", true,
         [](const TempDir&, const std::string& p) {
             // An ASSERT that fails inside this lambda returns only from the lambda; the failure
             // still counts against the test.
             ASSERT_EQ(::unlink(p.c_str()), 0);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         false, S_IFIFO, " changed into a FIFO while the film was written; nothing written"},
        {"a file that becomes a link", true,
         [](const TempDir& d, const std::string& p) {
             ASSERT_EQ(::unlink(p.c_str()), 0);
             ASSERT_EQ(::symlink(d.Write("target.txt", "precious\n").c_str(), p.c_str()), 0);
         },
         false, S_IFLNK, " changed into a symbolic link while the film was written; nothing written"},
        {"nothing, then a FIFO", false,
         [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false,
         S_IFIFO, " changed into a FIFO while the film was written; nothing written"},
        {"a file replaced by another file of mode 600", true,
         [](const TempDir& d, const std::string& p) {
             ASSERT_EQ(::unlink(p.c_str()), 0);
             d.Write("out", "other\n");
             // The chmod comes after the write, so the mode is exactly 0600 whatever dir.Write
             // gives.
             ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
         },
         true, S_IFREG, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        const std::string out = dir.Join("out");
        if (r.existsAtFirst) dir.Write("out", "old\n");
        // The callback captures the row and the folder by reference; both outlive the conversion.
        WatchedFilm film([&] { r.change(dir, out); });
        tty::ConvertOptions convert;
        convert.output = out;
        convert.force = true;
        const std::vector<std::string> entries = FolderEntries(dir.Path());
        const tty::ConvertResult result = tty::ConvertFilm(film, convert);
        EXPECT_EQ(result.ok, r.ok) << result.message;
        struct stat st {};
        // lstat is used so that a link put in place is seen as a link.
        ASSERT_EQ(::lstat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, r.type);
        if (r.ok) {
            EXPECT_EQ(ReadBack(out), (Frames{{"A"}, {"B"}}));
            // 0600 is the mode set during the change, not the mode of the file present at the
            // start.
            EXPECT_EQ(st.st_mode & 07777, 0600u) << "the mode of the file it replaced";
        } else {
            EXPECT_EQ(result.message, out + r.message);
            if (r.type == S_IFLNK) {
                EXPECT_EQ(Contents(out), "precious\n") << "the link's target is untouched";
            }
        }
        std::vector<std::string> after = FolderEntries(dir.Path());
        // target.txt is the link row's destination, so it is dropped before checking that out
        // alone remains.
        after.erase(std::remove(after.begin(), after.end(), "target.txt"), after.end());
        EXPECT_EQ(after, std::vector<std::string>{"out"}) << "nothing left beside it";
    }
}

}  // namespace
