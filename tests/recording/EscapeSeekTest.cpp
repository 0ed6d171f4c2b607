// The differential seek test over the escape-code films: every frame reached by a jump or a
// step back equals the frame reached by playing the stream from the start, through one
// transform and one emulator that never start again. Frames at 9600 baud are 32 bytes, so their
// boundaries cut UTF-8 characters, CSIs and music strings, which a jump must give back as
// playing does; keyframes are taken often so that jumps restore many of them.
#include "AnsiText.h"
#include "ConsoleRules.h"
#include "EscapeFilm.h"
#include "EscapeFixtures.h"
#include "LineSpeed.h"
#include "PictureCheck.h"
#include "Sauce.h"
#include "TempFiles.h"
#include "VtText.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using recordingtest::ExpectSame;

struct Fixture {
    const char* name;
    std::string file;
    std::string bytes;  // what is drawn (the file without its SAUCE)
    int cols;
    int rows;
    bool ansi;
    std::optional<film::ConsoleRules> rules;
    bool sauce = false;  // whether the file ends in a SAUCE record
};

std::vector<film::Picture> Reference(const Fixture& f) {
    film::Emulator emulator(f.cols, f.rows);
    if (f.rules) f.rules->Prepare(emulator);
    std::unique_ptr<film::StreamTransform> transform;
    if (f.ansi) {
        transform = std::make_unique<film::AnsiText>(film::Encoding::automatic);
    } else {
        transform = std::make_unique<film::VtText>(film::VtText::Decide(f.bytes, film::Encoding::automatic));
    }
    const film::LineSpeed speed(9600, f.bytes.size());
    std::vector<film::Picture> pictures;
    for (std::uint64_t k = 0; k < speed.Frames(); ++k) {
        std::string text;
        transform->Convert(std::string_view(f.bytes).substr(k * speed.FrameBytes(), speed.FrameBytes()),
                           text);
        if (k + 1 == speed.Frames()) transform->Finish(text);
        if (f.rules) {
            f.rules->Write(emulator, text);
        } else {
            emulator.Write(text);
        }
        pictures.push_back(emulator.Draw(true));
        if (f.rules) f.rules->Paint(pictures.back());
    }
    return pictures;
}

// ANSI art that saves the cursor's position and restores it many keyframes later, then saves
// another and restores that: a frame reached from a keyframe between a save and its restore
// must find the position the save left, not the one saved last.
std::string SavedPositions() {
    std::string out = "\x1b[0mab\x1b[s";
    int line = 0;
    const auto fill = [&out, &line](int lines) {
        for (int i = 0; i < lines; ++i, ++line)
            out += "\x1b[" + std::to_string(3 + line % 20) + ";1H\x1b[3" + std::to_string(line % 8) +
                   "mline " + std::to_string(line);
    };
    fill(250);
    out += "\x1b[u\x1b[32mZ\x1b[20;10H\x1b[s";
    fill(250);
    out += "\x1b[u\x1b[1mY";
    fill(100);
    return out;
}

TEST(EscapeSeek, JumpsAndStepsBackEqualPlayingFromTheStart) {
    recordingtest::SauceFields sauce;
    sauce.title = "Seek";
    sauce.flags = 1;
    sauce.comments = {"a comment that is not art"};
    const std::string art = recordingtest::AnsiArt(180);
    film::ConsoleRules ice;
    ice.iceColors = true;
    ice.maxRows = film::Emulator::kMaxRows;
    film::ConsoleRules console;
    console.maxRows = film::Emulator::kMaxRows;
    // Windows-1252: an é alone, which is no UTF-8.
    const std::string latin = "\x1b[5;5Hd\xe9j\xe0 vu\n" + recordingtest::VtAnimation(300);
    const Fixture fixtures[] = {
        {"a VT100 animation in UTF-8", "turning.vt", recordingtest::VtAnimation(900), 80, 24, false,
         std::nullopt},
        {"a VT100 animation in Windows-1252", "latin.vt", latin, 80, 24, false, std::nullopt},
        {"tall ANSI art with SAUCE", "tall.ans", art, 80, 25, true, ice, true},
        {"ANSI art saving positions across keyframes", "saves.ans", SavedPositions(), 80, 25, true, console},
    };
    TempDir dir;
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        const std::vector<film::Picture> reference = Reference(fixture);
        const std::string path =
            dir.Write(fixture.file, fixture.bytes + (fixture.sauce ? recordingtest::SauceBytes(sauce) : ""));
        film::EmulatedFilm::Settings settings;
        settings.keyframeEveryBytes = 400;
        settings.keyframeMemory = 16 * 1024;  // small: most keyframes go to the temporary file
        std::string error;
        const std::unique_ptr<film::EmulatedFilm> f = film::OpenEscapeFilm(
            path, fixture.ansi ? film::Format::ansi : film::Format::vt, {}, error, settings);
        ASSERT_TRUE(f) << error;
        ASSERT_EQ(f->FramesKnown(), reference.size());
        ASSERT_GT(reference.size(), 160u);
        // Before any keyframe: the reader seeks back from the frame it stands at.
        ExpectSame(f->ReadPicture(150), reference[150], 150, "before keyframes");
        ExpectSame(f->ReadPicture(149), reference[149], 149, "before keyframes, a step back");
        while (f->IndexWorkLeft()) f->Index(4096);
        ASSERT_GT(f->KeyframeCount(), 20u);
        const std::uint64_t n = f->FramesKnown();
        for (std::uint64_t k = n; k-- > 0;) ExpectSame(f->ReadPicture(k), reference[k], k, "back");
        std::uint32_t seed = 7;
        for (int i = 0; i < 200; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint64_t k = (seed >> 8) % n;
            ExpectSame(f->ReadPicture(k), reference[k], k, "jump");
            if (k > 0) ExpectSame(f->ReadPicture(k - 1), reference[k - 1], k - 1, "step back");
        }
    }
}

}  // namespace
