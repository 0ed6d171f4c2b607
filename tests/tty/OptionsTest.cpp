// The command line: what each option sets, and what is bad usage.
#include "Options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, ValuesAndBadUsage) {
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

    const auto convert =
        tty::ParseOptions({"--convert", "out.txt", "--unit", "100", "--force", "--", "-odd"});
    ASSERT_TRUE(convert.options) << convert.error;
    EXPECT_EQ(convert.options->convertTo, "out.txt");
    EXPECT_EQ(convert.options->unitMs, 100.0);
    EXPECT_EQ(convert.options->path, "-odd");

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
    };
    for (const auto& [args, error] : bad) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, error);
    }
}

TEST(Options, ColorsOverrideWhatTheTerminalSays) {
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
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--colors", "24bit", "a"}, std::vector<std::string>{"a", "--colors"}}) {
        const auto r = tty::ParseOptions(args);
        EXPECT_FALSE(r.options);
        EXPECT_EQ(r.error, "--colors needs 16, 256, truecolor or none");
    }
}

}  // namespace
