// The converter: what it writes reads back as our format with the same frames, durations kept
// by repeats; what it refuses, naming the frame; it never overwrites without being told and
// leaves nothing behind.
#include "Converter.h"
#include "TempFiles.h"
#include "ZentropeFilm.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Frames = std::vector<std::vector<std::string>>;

Frames ReadBack(const std::string& path) {
    std::string error;
    auto back = film::ZentropeFilm::Open(path, error);
    EXPECT_TRUE(back) << error;
    Frames frames;
    if (!back) return frames;
    while (!back->AllKnown()) back->Index(1 << 16);
    for (std::uint64_t k = 0; k < back->FramesKnown(); ++k) frames.push_back(back->ReadFrame(k).lines);
    return frames;
}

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
    tty::ConvertOptions byFifteenths;
    tty::ConvertOptions byTenths;
    byTenths.unitMs = 100;
    byTenths.unitGiven = true;
    const Case cases[] = {
        {"count film, default unit",
         "1\na\n3\nb\n0\nc\r\n",
         {{}, 1},
         byFifteenths,
         {{"a"}, {"b"}, {"b"}, {"b"}, {"c"}},
         "slider to 67"},
        {"count film by tenths", "1\na\n3\nb\n", {{}, 1}, byTenths, {{"a"}, {"b"}, {"b"}}, "slider to 100"},
        {"folder frames padded",
         "",
         {film::Format::folder, {}},
         byFifteenths,
         {{"one", "", ""}, {"two", "2", "2\r"}},
         "slider to 30"},
    };
    ASSERT_EQ(::mkdir(dir.Join("frames").c_str(), 0700), 0);
    dir.Write("frames/1", "one\n");
    dir.Write("frames/2", "two\n2\n2\r\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = c.options.format ? dir.Join("frames") : dir.Write("in.txt", c.content);
        film::OpenResult opened = film::OpenFilm(in, c.options);
        ASSERT_TRUE(opened.film) << opened.error;
        tty::ConvertOptions convert = c.convert;
        convert.output = dir.Join("out.txt");
        convert.force = true;
        const tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_NE(r.message.find(c.note), std::string::npos) << r.message;
        EXPECT_EQ(ReadBack(convert.output), c.expected);
    }
}

TEST(Converter, RefusalsNameTheFrameAndLeaveNothingBehind) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        film::OpenOptions options;
        const char* message;
    };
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
        tty::ConvertOptions convert;
        convert.output = dir.Join("out.txt");
        const tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.txt"});
    }
}

TEST(Converter, NeverOverwritesWithoutForce) {
    TempDir dir;
    const std::string in = dir.Write("in.txt", "-------- t\nA\n-------- t\nB\n");
    const std::string out = dir.Write("out.txt", "precious\n");
    film::OpenResult opened = film::OpenFilm(in, {});
    ASSERT_TRUE(opened.film);
    tty::ConvertOptions convert;
    convert.output = out;
    tty::ConvertResult r = tty::ConvertFilm(*opened.film, convert);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, out + " exists; --force replaces it");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.txt", "out.txt"}));
    convert.force = true;
    r = tty::ConvertFilm(*opened.film, convert);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(ReadBack(out), (Frames{{"A"}, {"B"}}));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.txt", "out.txt"}));
}

}  // namespace
