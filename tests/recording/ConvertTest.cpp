// A recording converted to our format: sampled at the unit, so a burst of short events is one
// frame, not one a unit each; its colours dropped, and said so.
#include "ConvertAtUnit.h"
#include "RecordingBytes.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using recordingtest::TtyrecBytes;

TEST(RecordingConvert, SampledAtTheUnitAndColoursSaid) {
    struct Case {
        const char* name;
        std::vector<recordingtest::Record> records;
        std::uint64_t framesWritten;  // the film's length in units
        bool warned;
    };
    const Case cases[] = {
        // Five events within 4 ms, then one at 1 s that shows for the last frame's second: 2 s in
        // all, 20 units of 100 ms (each event a frame of its own would be 24).
        {"a burst, then a pause",
         {{0, "a"}, {1000, "b"}, {2000, "c"}, {3000, "d"}, {4000, "e"}, {1000000, "\r\nf"}},
         20,
         false},
        {"in colour", {{0, "\x1b[31mred\x1b[0m"}, {500000, " plain"}}, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        film::OpenOptions open;
        open.showCursor = false;
        film::OpenResult opened = film::OpenFilm(dir.Write("in.ttyrec", TtyrecBytes(c.records)), open);
        ASSERT_TRUE(opened.film) << opened.error;
        const std::string output = dir.Join("out.txt");
        const tty::ConvertResult result = recordingtest::ConvertAtUnit(*opened.film, output, 100);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.framesWritten, c.framesWritten);
        EXPECT_EQ(!result.warning.empty(), c.warned) << result.warning;
        // What was written plays back as a film of our format with that many frames.
        film::OpenResult back = film::OpenFilm(output, {});
        ASSERT_TRUE(back.film) << back.error;
        while (!back.film->AllKnown()) back.film->Index(1 << 16);
        EXPECT_EQ(back.film->FramesKnown(), c.framesWritten);
    }
}

}  // namespace
