/*
 * Turns the program's arguments into one Options value, or into an error message for arguments it
 * cannot use. ParseOptions walks the arguments once. SplitOption cuts --name=value words, and each
 * option's branch reads its value, joined or taken from the next word, through one of the
 * range-checked parsers into a local Options. Only after the walk are combinations checked, in a
 * fixed order, so the first rule broken names the error. Help and version skip those checks. The
 * local Options is copied into the result only when parsing succeeds, so a caller gets either an
 * error or a complete set of options.
 */
#include "Options.h"

#include "CastWriter.h"
#include "Emulator.h"
#include "LineSpeed.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tty {

namespace {

// The whole text must parse and lie in [lo, hi] inclusive: "12a" fails on the leftover byte, ""
// fails in from_chars, and "+5" fails because from_chars takes no leading plus.
std::optional<long long> ParseWhole(const std::string& text, long long lo, long long hi) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
        return std::nullopt;
    return value;
}

// from_chars also reads forms like "1e1" and "inf", so the finiteness test is what keeps infinity
// and NaN out before the range check.
std::optional<double> ParseNumber(const std::string& text, double lo, double hi) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < lo ||
        value > hi) {
        return std::nullopt;
    }
    return value;
}

// "COLSxROWS", within the emulator's bounds.
std::optional<std::pair<int, int>> ParseSize(const std::string& text) {
    // Splits at the first x or X: "80x24" gives 80 and 24, while "80x" fails because its empty
    // rows part does not parse.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    const auto cols = ParseWhole(text.substr(0, x), 1, film::Emulator::kMaxCols);
    const auto rows = ParseWhole(text.substr(x + 1), 1, film::Emulator::kMaxRows);
    if (!cols || !rows) return std::nullopt;
    return std::pair<int, int>{static_cast<int>(*cols), static_cast<int>(*rows)};
}

// The ending of a name that says an image or a video, as the name has it, and which it says.
// No output writes those: a page or an animation under such a name would mislead.
struct MediaEnding {
    std::string_view ending;
    std::string_view kind;
};
// The match ignores case, but the returned ending is the name's own tail, so "clip.GIF" reports
// ".GIF". That view points into path's buffer and is valid only while that buffer is.
std::optional<MediaEnding> ImageOrVideoEnding(std::string_view path) {
    static constexpr MediaEnding kEndings[] = {
        {".gif", "image"},  {".webp", "image"}, {".png", "image"}, {".apng", "image"},
        {".jpg", "image"},  {".jpeg", "image"}, {".svg", "image"}, {".mp4", "video"},
        {".webm", "video"}, {".avi", "video"},  {".mkv", "video"},
    };
    for (const MediaEnding& known : kEndings) {
        if (path.size() < known.ending.size()) continue;
        const std::string_view tail = path.substr(path.size() - known.ending.size());
        bool same = true;
        for (std::size_t i = 0; i < tail.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(tail[i])) == known.ending[i];
        if (same) return MediaEnding{tail, known.kind};
    }
    return std::nullopt;
}

}  // namespace

// Accepts S, M:S or H:M:S, with an optional fraction of up to six digits, which is microseconds.
// "1:02:03.5" gives 3 s plus 5 × 100,000 µs, then 2 × 60,000,000, then 1 × 3,600,000,000, for
// 3,723,500,000 µs. An empty text, an empty part, or a dot with no digits after it fails. The
// digit limits (10 for lone seconds, 6 for hours) keep every sum far below the uint64 range.
std::optional<std::uint64_t> ParseFilmTime(std::string_view text) {
    const auto digits = [](std::string_view part, std::size_t most) {
        return !part.empty() && part.size() <= most &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto whole = [](std::string_view part) {
        std::uint64_t n = 0;
        for (const char c : part) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        return n;
    };
    std::vector<std::string_view> parts;
    // With no colon, npos is passed as the length, so the last part runs to the end of the text.
    // "1:30" splits into "1" and "30".
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    // The seconds, with their fraction: below a minute after minutes, any whole number alone.
    const std::string_view seconds = parts.back();
    const std::size_t dot = seconds.find('.');
    const std::string_view units = seconds.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : seconds.substr(dot + 1);
    // Lone seconds may run to ten digits ("90" is valid). After minutes, at most two digits are
    // allowed, and the check below keeps them under 60.
    if (!digits(units, parts.size() == 1 ? 10 : 2) || (dot != std::string_view::npos && !digits(fraction, 6)))
        return std::nullopt;
    std::uint64_t us = whole(units) * 1'000'000;
    if (parts.size() > 1 && whole(units) >= 60) return std::nullopt;
    std::uint64_t scale = 100'000;
    for (const char c : fraction) {
        us += static_cast<std::uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    // Then the minutes (below an hour after hours) and the hours.
    std::uint64_t unitUs = 60'000'000;
    // The decrement in the condition visits the parts before the seconds from right to left.
    // unitUs is a minute for the first and an hour for the next, and only the leftmost part may
    // reach 60 or more.
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
        const bool topmost = i == 0;
        if (!digits(parts[i], topmost ? 6 : 2)) return std::nullopt;
        const std::uint64_t n = whole(parts[i]);
        if (!topmost && n >= 60) return std::nullopt;
        us += n * unitUs;
        unitUs *= 60;
    }
    return us;
}

std::string UsageText() {
    return "usage: zentrope-tty [options] FILE|FOLDER\n"
           "       zentrope-tty --convert OUT.txt [--unit MS] [--force] [options] FILE|FOLDER\n"
           "       zentrope-tty --convert OUT.cast [--cast-version 2|3] [--force] [options] FILE|FOLDER\n"
           "       zentrope-tty --export OUT.html [--force] [options] FILE|FOLDER\n"
           "       zentrope-tty --export-dir DIR [--force] [options] FILE|FOLDER\n"
           "       zentrope-tty --serve [ADDR:]PORT [server options] FILE|FOLDER\n"
           "\n"
           "Plays an ASCII-art film in the terminal, or shows it over telnet to everyone who\n"
           "connects (zentrope-tty --serve --help for the server's options).\n"
           "\n"
           "  --format auto|zentrope|count|fixed|folder|ttyrec|asciicast|vt|ansi   the film's\n"
           "                     format (default: auto)\n"
           "  --lines N          lines of art a frame (count films: 13; fixed height: required)\n"
           "  --loop             start again at the end\n"
           "  --speed X          play X times as fast, 0.25 to 8\n"
           "  --delay MS         each frame lasts MS milliseconds (default 30 for films without\n"
           "                     durations of their own; replaces them when given)\n"
           "  --encoding auto|utf-8|cp1252|cp437   how the film's bytes become characters\n"
           "  --colors 16|256|truecolor|none   the colours the terminal takes (default: from\n"
           "                     COLORTERM and TERM; none keeps bold, underline and the rest)\n"
           "  --size COLSxROWS   a recording's terminal size when it does not say (default 80x24)\n"
           "  --no-cursor        hide a recording's cursor\n"
           "  --baud N           the line speed of a VT100 animation or ANSI art, 10 bits a byte\n"
           "                     (default 9600; 0 shows the finished picture at once)\n"
           "  --idle-limit S     cap every pause of a recording at S seconds (0 keeps them all;\n"
           "                     default: the recording's own limit)\n"
           "  --convert OUT.txt  write the film as a zentrope animation instead of playing it\n"
           "  --unit MS          with --convert: one repeat of a frame per MS milliseconds, 10 to\n"
           "                     500 (default: a fifteenth of a second)\n"
           "  --to zentrope|cast with --convert: what to write (default: asciicast for an OUT\n"
           "                     ending in .cast, else a zentrope animation)\n"
           "  --cast-version 2|3 with an asciicast output: its version (default 2)\n"
           "  --export OUT.html  write a page that plays the film in a browser, from disk or a web host\n"
           "  --export-dir DIR   write the film as segments, index.json and index.html, for a web\n"
           "                     server to serve (any size; a seek fetches only what it needs)\n"
           "  --poster TIME      with an export: the frame shown until the page is started, the\n"
           "                     one at TIME (90, 1:30 or 1:02:03.5; default: the first that\n"
           "                     is not blank)\n"
           "  --autoplay         with an export: the page starts playing at once\n"
           "  --force            with --convert: replace OUT if it is a file (its mode kept); with\n"
           "                     --export-dir: replace DIR if it holds an earlier export and\n"
           "                     nothing else (a folder with other files is left alone)\n"
           "  --help, --version\n"
           "\n"
           "Every option that takes a value also takes it as --option=value.\n"
           "\n"
           "Keys: space pause, Left/Right step, Home/End, 0-9 jump, +/- speed, l loop, [ ] previous\n"
           "and next chapter, Up/Down/PgUp/PgDn scroll tall ANSI art when paused or at its end,\n"
           "s status line, ? help, q or Esc quit.\n"
           "Exit codes: 0 done, 1 bad film or read error, 2 bad usage.\n";
}

// An explicit --to wins. Otherwise the output name decides through IsCastPath, and without
// --convert the answer is false.
bool Options::ConvertsToCast() const {
    return toCast ? *toCast : convertTo && IsCastPath(*convertTo);
}

// Only words of three or more bytes that start with "--" and hold an '=' are split, at the first
// '=': "--speed=2" becomes "--speed" and "2". A bare "--", "-h=1" and a path like "a=b" stay
// whole, so the last two reach the unknown-option or path cases.
OptionWord SplitOption(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0 || equals == std::string::npos) return {arg, {}};
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    Options o;
    // The lambda returns a copy of result holding only the error, so a failure never carries the
    // partly filled Options.
    auto fail = [&](std::string why) {
        result.error = std::move(why);
        return result;
    };
    bool pathSeen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const OptionWord word = SplitOption(args[i]);
        const std::string& a = word.name;
        const std::optional<std::string>& joined = word.joined;
        // A joined value wins. Otherwise the next word is consumed whatever it looks like, so
        // "--convert --force" names the output "--force". Past the last word there is no value and
        // the option's own message is given.
        auto value = [&]() -> std::optional<std::string> {
            if (joined) return joined;
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        const bool flag = a == "--help" || a == "--version" || a == "--loop" || a == "--force" ||
                          a == "--no-cursor" || a == "--autoplay";
        // Testing flags first means "--loop=1" is refused here, before its own branch would accept
        // it.
        if (flag && joined) {
            return fail(a + " takes no value");
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--loop") {
            o.loop = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--no-cursor") {
            o.open.showCursor = false;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--poster") {
            const auto v = value();
            // On failure, the message covers both a missing value and one that ParseFilmTime
            // rejects.
            const auto us = v ? ParseFilmTime(*v) : std::nullopt;
            if (!us)
                return fail(
                    "--poster needs a time into the film: seconds, M:SS or H:MM:SS (90, 1:30, 1:02:03.5)");
            o.posterUs = *us;
        } else if (a == "--size") {
            const auto v = value();
            const auto size = v ? ParseSize(*v) : std::nullopt;
            if (!size) return fail("--size needs COLSxROWS, from 1x1 to 500x200");
            o.open.size = size;
        } else if (a == "--idle-limit") {
            const auto v = value();
            const auto seconds = v ? ParseNumber(*v, 0, 86400) : std::nullopt;
            if (!seconds) return fail("--idle-limit needs seconds from 0 to 86400");
            o.open.idleLimitS = *seconds;
        } else if (a == "--baud") {
            const auto v = value();
            const auto baud = v ? ParseWhole(*v, 0, film::LineSpeed::kMaxBaud) : std::nullopt;
            if (!baud) return fail("--baud needs a whole number from 0 to 10000000");
            o.open.baud = static_cast<int>(*baud);
        } else if (a == "--format") {
            const auto v = value();
            if (!v) return fail("--format needs a value");
            // "auto" clears any format given earlier, leaving the film's format to be detected.
            if (*v == "auto") {
                o.open.format.reset();
            } else if (const auto f = film::ParseFormat(*v)) {
                o.open.format = f;
            } else {
                return fail("unknown format: " + *v);
            }
        } else if (a == "--lines") {
            const auto v = value();
            const auto n = v ? ParseWhole(*v, 1, 1000) : std::nullopt;
            if (!n) return fail("--lines needs a whole number from 1 to 1000");
            o.open.lines = static_cast<int>(*n);
        } else if (a == "--speed") {
            const auto v = value();
            const auto x = v ? ParseNumber(*v, 0.25, 8) : std::nullopt;
            if (!x) return fail("--speed needs a number from 0.25 to 8");
            o.speed = *x;
        } else if (a == "--delay") {
            const auto v = value();
            const auto ms = v ? ParseWhole(*v, 1, 3'600'000) : std::nullopt;
            if (!ms) return fail("--delay needs a whole number of milliseconds from 1 to 3600000");
            o.delayMs = static_cast<std::uint64_t>(*ms);
        } else if (a == "--encoding") {
            const auto v = value();
            const auto e = v ? film::ParseEncoding(*v) : std::nullopt;
            if (!e) return fail("--encoding needs auto, utf-8, cp1252 or cp437");
            o.open.encoding = *e;
        } else if (a == "--colors") {
            const auto v = value();
            const auto depth = v ? ParseColorDepth(*v) : std::nullopt;
            if (!depth) return fail("--colors needs 16, 256, truecolor or none");
            o.colors = *depth;
        } else if (a == "--convert") {
            const auto v = value();
            if (!v || v->empty()) return fail("--convert needs the output file");
            o.convertTo = *v;
        } else if (a == "--export" || a == "--export-dir") {
            const auto v = value();
            if (!v || v->empty())
                return fail(a + " needs the output " + (a == "--export" ? "file" : "folder"));
            (a == "--export" ? o.exportPage : o.exportDir) = *v;
        } else if (a == "--unit") {
            const auto v = value();
            // The window's delay slider runs from 10 to 500 ms.
            const auto ms = v ? ParseNumber(*v, 10, 500) : std::nullopt;
            if (!ms) return fail("--unit needs milliseconds from 10 to 500");
            o.unitMs = *ms;
        } else if (a == "--to") {
            const auto v = value();
            if (!v || (*v != "cast" && *v != "zentrope")) return fail("--to needs zentrope or cast");
            // A later --to or --cast-version overrides an earlier one, as with every valued option
            // here.
            o.toCast = *v == "cast";
        } else if (a == "--cast-version") {
            const auto v = value();
            if (!v || (*v != "2" && *v != "3")) return fail("--cast-version needs 2 or 3");
            o.castVersion = *v == "2" ? 2 : 3;
        } else if (a == "--" && !joined) {
            if (i + 1 < args.size() && !pathSeen) {
                o.path = args[++i];
                pathSeen = true;
            }
            if (i + 1 < args.size()) return fail("one film at a time");
        } else if (!a.empty() && a[0] == '-') {
            return fail("unknown option: " + args[i]);
        } else {
            if (pathSeen) return fail("one film at a time");
            o.path = args[i];
            pathSeen = true;
        }
    }
    // Returned before the combination checks, so "--help" alone succeeds without a film.
    if (o.help || o.version) {
        result.options = o;
        return result;
    }
    if (!pathSeen) return fail("no film given");
    // Each output present counts as one, so any two of --convert, --export and --export-dir are
    // refused.
    if ((o.convertTo ? 1 : 0) + (o.exportPage ? 1 : 0) + (o.exportDir ? 1 : 0) > 1)
        return fail("--convert, --export and --export-dir write one output at a time");
    // --unit is refused twice: here when Writes reports no output, and below when the output is
    // not --convert. --force passes with any output Writes reports.
    if ((o.unitMs || o.force) && !o.Writes()) return fail("--unit and --force go with --convert");
    if (o.unitMs && !o.convertTo) return fail("--unit goes with --convert");
    if ((o.toCast || o.castVersion) && !o.convertTo) return fail("--to and --cast-version go with --convert");
    // ConvertsToCast follows --to first and the name second, so "--to cast --unit 50" fails here,
    // and so does "OUT.cast" with --unit.
    if (o.convertTo && o.ConvertsToCast() && o.unitMs) return fail("--unit goes with a zentrope output");
    if (o.convertTo && !o.ConvertsToCast() && o.castVersion)
        return fail("--cast-version goes with an asciicast output");
    if (o.open.format == film::Format::fixed && !o.open.lines) return fail("--format fixed needs --lines N");
    // These test whether an option was given, not its value, so "--poster 0" counts as a poster.
    if ((o.posterUs || o.autoplay) && !o.exportPage && !o.exportDir)
        return fail("--poster and --autoplay go with --export and --export-dir");
    if (o.posterUs && o.autoplay)
        return fail("--poster shows until the page is started: not with --autoplay");
    // Refused before anything is read or written.
    struct Output {
        const std::optional<std::string>& name;
        const char* writes;
        const char* named;
    };
    for (const Output& output : {Output{o.exportPage, "--export writes an HTML page", "OUT.html"},
                                 Output{o.convertTo, "--convert writes a zentrope animation or an asciicast",
                                        "OUT.txt or OUT.cast"}}) {
        // Only --export and --convert names are checked. The --export-dir name is not, and a name
        // without a listed ending passes.
        const auto media = output.name ? ImageOrVideoEnding(*output.name) : std::nullopt;
        if (!media) continue;
        return fail(std::string(output.writes) + ", not the " + std::string(media->kind) +
                    " a name ending in " + std::string(media->ending) +
                    " says (zentrope-tty writes no images or videos): name it " + output.named);
    }
    result.options = o;
    return result;
}

}  // namespace tty
