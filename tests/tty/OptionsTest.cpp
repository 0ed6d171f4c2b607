// The command line: what each option sets, and what is bad usage.
#include "Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

TEST(Options, ValuesAndBadUsage) {
    // Options come before the path, each with its value as the next argument.
    const auto ok = tty::ParseOptions({"--loop", "--speed", "0.5", "--delay", "80", "--encoding", "cp437",
                                       "--format", "count", "--lines", "7", "film.txt"});
    ASSERT_TRUE(ok.options) << ok.error;
    EXPECT_TRUE(ok.options->loop);
    EXPECT_EQ(ok.options->speed, 0.5);
    EXPECT_EQ(ok.options->delayMs, 80u);
    EXPECT_EQ(ok.options->open.encoding, film::Encoding::cp437);
    EXPECT_EQ(ok.options->open.format, film::Format::count);
    EXPECT_EQ(ok.options->open.lines, 7);
    EXPECT_EQ(ok.options->path, "film.txt");

    // "--" ends option parsing, so "-odd" is taken as the film's path rather than as an option.
    const auto convert =
        tty::ParseOptions({"--convert", "out.txt", "--unit", "100", "--force", "--", "-odd"});
    ASSERT_TRUE(convert.options) << convert.error;
    EXPECT_EQ(convert.options->convertTo, "out.txt");
    EXPECT_EQ(convert.options->unitMs, 100.0);
    EXPECT_EQ(convert.options->path, "-odd");

    // Each row gives a command line and the exact error text expected. A non-number gets the same
    // message as a number out of range ("x" and "9" for --speed). An option at the end with no
    // value also gets its range message, as in the "--lines" row. Options that only matter with
    // another option are refused without it, such as --force without --convert.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{}, "no film given"},
        {{"a", "b"}, "one film at a time"},
        {{"--speed", "9", "a"}, "--speed needs a number from 0.25 to 8"},
        {{"--speed", "x", "a"}, "--speed needs a number from 0.25 to 8"},
        {{"--delay", "0", "a"}, "--delay needs a whole number of milliseconds from 1 to 3600000"},
        {{"--lines", "-1", "a"}, "--lines needs a whole number from 1 to 1000"},
        {{"--encoding", "latin1", "a"}, "--encoding needs auto, utf-8, cp1252 or cp437"},
        {{"--format", "gif", "a"}, "unknown format: gif"},
        {{"--frobnicate", "a"}, "unknown option: --frobnicate"},
        {{"--force", "a"}, "--unit and --force go with --convert"},
        {{"a", "--lines"}, "--lines needs a whole number from 1 to 1000"},
        {{"--format", "fixed", "a"}, "--format fixed needs --lines N"},
        {{"--size", "80", "a"}, "--size needs COLSxROWS, from 1x1 to 500x200"},
        {{"--size", "501x24", "a"}, "--size needs COLSxROWS, from 1x1 to 500x200"},
        {{"--size", "80x0", "a"}, "--size needs COLSxROWS, from 1x1 to 500x200"},
        {{"--idle-limit", "-1", "a"}, "--idle-limit needs seconds from 0 to 86400"},
        {{"--baud", "-1", "a"}, "--baud needs a whole number from 0 to 10000000"},
        {{"--baud", "9600.5", "a"}, "--baud needs a whole number from 0 to 10000000"},
        {{"--baud", "10000001", "a"}, "--baud needs a whole number from 0 to 10000000"},
        {{"--format", "vt100", "a"}, "unknown format: vt100"},
        {{"--no-cursor=1", "a"}, "--no-cursor takes no value"},
    };
    // Each row is parsed alone. It must yield no options and exactly that error.
    for (const auto& [args, error] : bad) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, error);
    }
}

TEST(Options, ColorsOverrideWhatTheTerminalSays) {
    // colors is empty when --colors is not given, which the file's own text reads as leaving the
    // choice to the environment.
    EXPECT_FALSE(tty::ParseOptions({"film.txt"}).options->colors) << "unset: the environment decides";
    const std::pair<const char*, tty::ColorDepth> rows[] = {
        {"16", tty::ColorDepth::basic16},
        {"256", tty::ColorDepth::indexed256},
        {"truecolor", tty::ColorDepth::truecolor},
        {"none", tty::ColorDepth::none},
    };
    for (const auto& [name, depth] : rows) {
        const auto r = tty::ParseOptions({"--colors", name, "film.txt"});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(r.options->colors, depth) << name;
    }
    // An unknown depth name and a --colors with no value after it both give the same message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--colors", "24bit", "a"}, std::vector<std::string>{"a", "--colors"}}) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, "--colors needs 16, 256, truecolor or none");
    }
}

}  // namespace

namespace {

// Every option that takes a value takes it as --opt=value too, and reads it the same.
TEST(Options, ValuesJoinedWithAnEqualsSign) {
    struct Row {
        std::vector<std::string> args;
        // A predicate over the parsed Options, so each row checks only the fields its arguments
        // touch.
        std::function<bool(const tty::Options&)> holds;
    };
    // "--convert=out=1.txt" splits at the first '=' only, so the value keeps its own '='.
    // "--idle-limit 0" sets 0, which differs from unset. baud is 9600 when absent and 0 is
    // accepted. With no options, the cursor is shown and size and idle limit stay unset. After
    // "--", "--speed=2" is the path and speed stays 1.0.
    const Row rows[] = {
        {{"--speed=2", "a"}, [](const tty::Options& o) { return o.speed == 2.0; }},
        {{"--delay=80", "a"}, [](const tty::Options& o) { return o.delayMs == 80u; }},
        {{"--lines=7", "a"}, [](const tty::Options& o) { return o.open.lines == 7; }},
        {{"--format=count", "a"}, [](const tty::Options& o) { return o.open.format == film::Format::count; }},
        {{"--encoding=cp437", "a"},
         [](const tty::Options& o) { return o.open.encoding == film::Encoding::cp437; }},
        {{"--convert=out=1.txt", "a"}, [](const tty::Options& o) { return o.convertTo == "out=1.txt"; }},
        {{"--convert", "o", "--unit=100", "a"}, [](const tty::Options& o) { return o.unitMs == 100.0; }},
        {{"--size=100x30", "a"},
         [](const tty::Options& o) {
             // size holds an optional pair of columns then rows. Comparing it to a pair is true
             // only when it is set and equal, so "100x30" gives {100, 30}.
             return o.open.size == std::pair<int, int>{100, 30};
         }},
        {{"--idle-limit=2.5", "a"}, [](const tty::Options& o) { return o.open.idleLimitS == 2.5; }},
        {{"--idle-limit", "0", "a"}, [](const tty::Options& o) { return o.open.idleLimitS == 0.0; }},
        {{"a"}, [](const tty::Options& o) { return o.open.baud == 9600; }},
        {{"--baud", "0", "a"}, [](const tty::Options& o) { return o.open.baud == 0; }},
        {{"--baud=2400", "a"}, [](const tty::Options& o) { return o.open.baud == 2400; }},
        {{"--format", "vt", "a"}, [](const tty::Options& o) { return o.open.format == film::Format::vt; }},
        {{"--format=ansi", "a"}, [](const tty::Options& o) { return o.open.format == film::Format::ansi; }},
        {{"--no-cursor", "a"}, [](const tty::Options& o) { return !o.open.showCursor; }},
        {{"--format=ttyrec", "a"},
         [](const tty::Options& o) { return o.open.format == film::Format::ttyrec; }},
        {{"a"},
         [](const tty::Options& o) { return o.open.showCursor && !o.open.size && !o.open.idleLimitS; }},
        {{"--", "--speed=2"}, [](const tty::Options& o) { return o.path == "--speed=2" && o.speed == 1.0; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.front());
        const auto parsed = tty::ParseOptions(r.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_TRUE(r.holds(*parsed.options));
    }
}

TEST(Options, EncodingNamesInAnyCase) {
    const std::pair<const char*, film::Encoding> rows[] = {
        {"UTF-8", film::Encoding::utf8},     {"Utf8", film::Encoding::utf8},
        {"CP1252", film::Encoding::cp1252},  {"Cp437", film::Encoding::cp437},
        {"AUTO", film::Encoding::automatic}, {"utf-8", film::Encoding::utf8},
    };
    // Names are matched without regard to case. "Utf8" and "UTF-8" both give utf8, so the hyphen
    // is optional.
    for (const auto& [name, encoding] : rows) {
        const auto parsed = tty::ParseOptions({"--encoding", name, "a"});
        ASSERT_TRUE(parsed.options) << name << ": " << parsed.error;
        EXPECT_EQ(parsed.options->open.encoding, encoding) << name;
    }
}

// The unit is the window's delay slider: 10 to 500 ms, so a converted film can always be played
// at its own speed and no frame is written thousands of times over.
TEST(Options, UnitWithinTheSlidersRange) {
    // Both ends, 10 and 500, are accepted. 9.99 and 500.5 lie just outside the range, and a
    // fractional value inside it such as 66.5 is kept.
    const std::pair<const char*, bool> rows[] = {
        {"10", true}, {"66.5", true},   {"500", true}, {"9.99", false},
        {"1", false}, {"500.5", false}, {"0", false},
    };
    for (const auto& [unit, ok] : rows) {
        const auto parsed = tty::ParseOptions({"--convert", "o", "--unit", unit, "a"});
        EXPECT_EQ(parsed.options.has_value(), ok) << unit;
        if (ok) {
            // An accepted unit is stored as the number written, compared here with std::stod of
            // the same text.
            EXPECT_EQ(parsed.options->unitMs, std::stod(unit));
        } else {
            EXPECT_EQ(parsed.error, "--unit needs milliseconds from 10 to 500") << unit;
        }
    }
}

TEST(Options, EqualsFormsRefusedWhereTheyMeanNothing) {
    // Flags that take no value refuse any "=value". An empty value after '=' counts as a bad
    // number. For an unknown option, the error quotes the whole argument, "=1" included.
    const std::pair<std::vector<std::string>, const char*> rows[] = {
        {{"--loop=yes", "a"}, "--loop takes no value"},
        {{"--force=1", "--convert", "o", "a"}, "--force takes no value"},
        {{"--speed=", "a"}, "--speed needs a number from 0.25 to 8"},
        {{"--speed=fast", "a"}, "--speed needs a number from 0.25 to 8"},
        {{"--frobnicate=1", "a"}, "unknown option: --frobnicate=1"},
    };
    for (const auto& [args, error] : rows) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options) << args.front();
        EXPECT_EQ(r.error, error);
    }
}

}  // namespace

namespace {

// What --convert writes: asciicast for an OUT ending in .cast or with --to cast, our format
// otherwise; the options of one output are bad usage with the other.
TEST(Options, ConvertTargets) {
    struct Row {
        std::vector<std::string> args;
        bool cast;
        // The expected asciicast version. The test reads castVersion with value_or(2), so an unset
        // version counts as 2.
        int version;
    };
    // The ".cast" ending picks asciicast output, and --to=cast picks it even for "out.json". --to
    // zentrope overrides the ending. "dir.cast/" ends in a slash and ".cast" is only the ending,
    // so neither is taken as a .cast name.
    const Row good[] = {
        {{"--convert", "out.cast", "a"}, true, 2},
        {{"--convert", "out.cast", "--cast-version", "3", "a"}, true, 3},
        {{"--convert=out.json", "--to=cast", "--cast-version=2", "a"}, true, 2},
        {{"--convert", "out.cast", "--to", "zentrope", "--unit", "50", "a"}, false, 2},
        {{"--convert", "out.txt", "a"}, false, 2},
        {{"--convert", "dir.cast/", "a"}, false, 2},
        {{"--convert", ".cast", "a"}, false, 2},
    };
    for (const Row& r : good) {
        SCOPED_TRACE(r.args[1]);
        const auto parsed = tty::ParseOptions(r.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->ConvertsToCast(), r.cast);
        EXPECT_EQ(parsed.options->castVersion.value_or(2), r.version);
    }
    // Version 1 is refused. --to and --cast-version need --convert. --unit belongs only to the
    // non-asciicast output, and --cast-version only to the asciicast one.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--convert", "o", "--to", "gif", "a"}, "--to needs zentrope or cast"},
        {{"--convert", "o.cast", "--cast-version", "1", "a"}, "--cast-version needs 2 or 3"},
        {{"--cast-version", "3", "a"}, "--to and --cast-version go with --convert"},
        {{"--to", "cast", "a"}, "--to and --cast-version go with --convert"},
        {{"--convert", "o.cast", "--unit", "50", "a"}, "--unit goes with a zentrope output"},
        {{"--convert", "o.txt", "--cast-version", "3", "a"}, "--cast-version goes with an asciicast output"},
    };
    for (const auto& [args, error] : bad) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, error);
    }
}

}  // namespace

namespace {

// A time into a film for --poster: seconds alone, M:SS or H:MM:SS, the seconds with up to six
// decimals; anything else is refused.
TEST(Options, FilmTimes) {
    // The result is in microseconds. For example, "1:02:03.5" is 3600 + 120 + 3.5 = 3723.5 s,
    // which is 3'723'500'000. The leading field has no upper limit, so "90:00" is 5400 s and
    // "100:00:00" is 360000 s. A later field of 60 or more is refused. So are signs, spaces, a
    // bare or leading dot, a seventh decimal, exponents, "inf", four fields, empty fields,
    // letters, decimals outside the seconds, and "99999999999".
    const std::pair<const char*, std::optional<std::uint64_t>> rows[] = {
        {"90", 90'000'000},
        {"0", 0},
        {"1:30", 90'000'000},
        {"1:02:03.5", 3'723'500'000},
        {"12.25", 12'250'000},
        {"0.000001", 1},
        {"0:59.999999", 59'999'999},
        {"90:00", 5'400'000'000},
        {"100:00:00", 360'000'000'000},
        {"", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1.0000001", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1::2", std::nullopt},
        {":30", std::nullopt},
        {"1:30:", std::nullopt},
        {"1:3o", std::nullopt},
        {"1.5:00", std::nullopt},
        {"99999999999", std::nullopt},
    };
    // The text is quoted on failure, so the empty and leading-space rows are visible in the
    // output.
    for (const auto& [text, us] : rows) EXPECT_EQ(tty::ParseFilmTime(text), us) << '"' << text << '"';
}

// --poster and --autoplay: what they set, with an export only and not together.
TEST(Options, PosterAndAutoplay) {
    const auto poster = tty::ParseOptions({"--export", "o.html", "--poster", "1:30", "a"});
    ASSERT_TRUE(poster.options) << poster.error;
    // The poster time is stored in microseconds: 1:30 gives 90 s, which is 90'000'000.
    EXPECT_EQ(poster.options->posterUs, 90'000'000u);
    EXPECT_FALSE(poster.options->autoplay);
    const auto joined = tty::ParseOptions({"--export-dir", "d", "--poster=2.5", "a"});
    ASSERT_TRUE(joined.options) << joined.error;
    EXPECT_EQ(joined.options->posterUs, 2'500'000u);
    const auto autoplay = tty::ParseOptions({"--export-dir", "d", "--autoplay", "a"});
    ASSERT_TRUE(autoplay.options) << autoplay.error;
    EXPECT_TRUE(autoplay.options->autoplay);
    // --autoplay leaves posterUs unset.
    EXPECT_FALSE(autoplay.options->posterUs);

    const char* badTime =
        "--poster needs a time into the film: seconds, M:SS or H:MM:SS (90, 1:30, 1:02:03.5)";
    // A seconds field over 59, an empty "--poster=" and a trailing --poster with no value all get
    // the same time message. --poster and --autoplay each need an export, and the two are refused
    // together.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--export", "o.html", "--poster", "1:75", "a"}, badTime},
        {{"--export", "o.html", "--poster=", "a"}, badTime},
        {{"--export", "o.html", "a", "--poster"}, badTime},
        {{"--poster", "5", "a"}, "--poster and --autoplay go with --export and --export-dir"},
        {{"--convert", "o.txt", "--autoplay", "a"},
         "--poster and --autoplay go with --export and --export-dir"},
        {{"--export", "o.html", "--poster", "5", "--autoplay", "a"},
         "--poster shows until the page is started: not with --autoplay"},
        {{"--export", "o.html", "--autoplay=yes", "a"}, "--autoplay takes no value"},
    };
    for (const auto& [args, error] : bad) {
        const auto r = tty::ParseOptions(args);
        // Each bad row has at least three arguments, so args[2] can be traced safely.
        EXPECT_FALSE(r.options) << args[2];
        EXPECT_EQ(r.error, error);
    }
}

// An output named as an image or a video, in any case, is refused by --export and --convert
// before anything is read or written (no output writes those); a folder or another ending is
// not.
TEST(Options, ImageAndVideoNamesRefused) {
    const char* page = "--export writes an HTML page";
    const char* film = "--convert writes a zentrope animation or an asciicast";
    const struct {
        const char* option;
        const char* name;
        // A third kind of row holds "image" or "video". That is checked only by the fragment the
        // message shares, while a full text in this field is compared exactly.
        std::string error;  // empty: parsed
    } rows[] = {
        {"--export", "out.gif",
         std::string(page) + ", not the image a name ending in .gif says (zentrope-tty "
                             "writes no images or videos): name it OUT.html"},
        {"--convert", "clip.MP4",
         std::string(film) + ", not the video a name ending in .MP4 says (zentrope-tty "
                             "writes no images or videos): name it OUT.txt or OUT.cast"},
        {"--export", "a.WebP", "image"},
        {"--export", "a.png", "image"},
        {"--export", "a.apng", "image"},
        {"--export", "a.jpg", "image"},
        {"--export", "a.JPEG", "image"},
        {"--export", "a.svg", "image"},
        {"--export", "a.webm", "video"},
        {"--export", "a.avi", "video"},
        {"--export", "a.mkv", "video"},
        {"--convert", "a.gif", "image"},
        {"--convert", "a.Jpg", "image"},
        {"--convert", "a.mkv", "video"},
        {"--export", "out.gif.html", ""},
        {"--export", "gif", ""},
        {"--export", "a.pngx", ""},
        {"--convert", "a.txt", ""},
        {"--convert", "a.cast", ""},
        {"--export-dir", "film.gif", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = tty::ParseOptions({row.option, row.name, "a"});
        if (row.error.empty()) {
            EXPECT_TRUE(r.options) << r.error;
        } else if (row.error == "image" || row.error == "video") {
            EXPECT_FALSE(r.options);
            EXPECT_NE(r.error.find(", not the " + row.error + " a name ending in "), std::string::npos)
                << r.error;
        } else {
            EXPECT_FALSE(r.options);
            EXPECT_EQ(r.error, row.error);
        }
    }
}

}  // namespace
