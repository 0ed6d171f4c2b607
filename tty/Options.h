// Options: the command line of zentrope-tty.
#pragma once

#include "Colors.h"
#include "Film.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tty {

struct Options {
    film::OpenOptions open;
    bool loop = false;
    double speed = 1.0;
    std::optional<std::uint64_t> delayMs;  // replaces the film's own durations
    std::optional<ColorDepth> colors;      // nullopt: what the terminal says it takes
    std::string path;
    // The converter.
    std::optional<std::string> convertTo;
    std::optional<double> unitMs;
    // What the converter writes: from --to, else asciicast for an OUT ending in ".cast".
    std::optional<bool> toCast;
    std::optional<int> castVersion;  // --cast-version: 2 or 3
    // The web export: one page (--export), or the segmented folder (--export-dir).
    std::optional<std::string> exportPage;
    std::optional<std::string> exportDir;
    // What the exported page shows before it is started: the frame on the screen at posterUs
    // into the film (--poster; nullopt: the first frame that is not blank), or none with
    // --autoplay, which starts it at once.
    std::optional<std::uint64_t> posterUs;
    bool autoplay = false;
    bool force = false;
    bool help = false;
    bool version = false;

    // Whether --convert writes asciicast rather than our format.
    bool ConvertsToCast() const;
    // Whether a file or folder is written rather than the film played.
    bool Writes() const { return convertTo || exportPage || exportDir; }
};

struct ParsedOptions {
    std::optional<Options> options;  // nullopt: bad usage
    std::string error;               // then why
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

// An argument as an option: "--speed=2" is "--speed" with the value joined to it; anything else
// is its own name with nothing joined.
struct OptionWord {
    std::string name;
    std::optional<std::string> joined;
};
OptionWord SplitOption(const std::string& arg);

// A time into a film as seconds, M:SS or H:MM:SS, the seconds with up to six decimals ("90",
// "1:30", "1:02:03.5"), in microseconds.
std::optional<std::uint64_t> ParseFilmTime(std::string_view text);

// The text of --help.
std::string UsageText();

}  // namespace tty
