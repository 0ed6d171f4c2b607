/*
 * Writes a film as a zentrope text file of fixed-height frames separated by a dashed line,
 * repeating each frame to stand for its duration. PrepareConversion checks the output and indexes
 * the whole film first. ConvertFilm then reads every frame twice: a first pass refuses what cannot
 * be written and finds the tallest frame, before any file is created. The second pass writes each
 * padded frame block into a TempOutput while signals are held, and Finish puts it in place. The
 * result message ends with the slider setting that plays the output at the unit.
 */
#include "Converter.h"

#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tty {

namespace {

constexpr std::size_t kMaxDrawingLines = 99;

std::string FrameName(std::uint64_t k) {
    return "frame " + std::to_string(k + 1);
}

std::string AppendLine(std::string& out, const std::string& line) {
    out += line;
    // A line that ends in CR gets CR LF: the reader turns CR LF into LF and keeps the CR.
    out += (!line.empty() && line.back() == '\r') ? "\r\n" : "\n";
    return out;
}

std::string SliderNote(double unitMs) {
    // For the default unit of 66.67 ms the slider is 67, the note reports a unit of 66.67 ms and
    // "+0.5%" (67 / 66.67 - 1).
    const long slider = std::lround(unitMs);
    char text[160];
    if (slider < 10 || slider > 500) {
        std::snprintf(text, sizeof text,
                      "no slider position plays it at its own speed (a unit of %.4g ms is outside 10 to 500)",
                      unitMs);
    } else if (std::fabs(static_cast<double>(slider) - unitMs) < 1e-9) {
        std::snprintf(text, sizeof text,
                      "set the window's \"lenteur\" slider to %ld to play it at its own speed", slider);
    } else {
        std::snprintf(
            text, sizeof text,
            "set the window's \"lenteur\" slider to %ld to play it at its own speed (a unit of %.4g ms; "
            "%+.1f%%)",
            slider, unitMs, (static_cast<double>(slider) / unitMs - 1) * 100);
    }
    return text;
}

}  // namespace

std::string PrepareConversion(film::Film& film, const ConvertOptions& options) {
    if (auto refusal = RefuseOutput(options.output, options.force)) return std::move(*refusal);
    while (!film.AllKnown()) film.Index(1 << 20);
    // An indexing problem refuses the conversion, except for a film of format count.
    if (!film.IndexProblem().empty() && film.GetFormat() != film::Format::count) return film.IndexProblem();
    if (film.FramesKnown() == 0) return "the film holds no frames";
    return {};
}

ConvertResult ConvertFilm(film::Film& film, const ConvertOptions& options) {
    ConvertResult result;
    result.message = PrepareConversion(film, options);
    if (!result.message.empty()) return result;
    const std::uint64_t frames = film.FramesKnown();
    // Films without durations: each frame lasts the delay; with no unit given the unit is that
    // delay, so each frame is written once.
    const bool ownDurations = film.HasDurations() && !options.delayGiven;
    // With the default delay of 30000 us and no unit given, the unit is 30 ms, so each frame is
    // written round(30 / 30) = 1 time.
    const double unitMs =
        options.unitGiven || ownDurations ? options.unitMs : static_cast<double>(options.delayUs) / 1000;

    // A recording is sampled at the unit: each frame is written once for every tick of the unit
    // that falls within it, so a burst of short events inside one tick is one frame, not one a
    // unit each. A text film keeps every frame, each at least once.
    const bool sampled = film.IsTerminalRecording() && ownDurations;
    // At least one microsecond, so the divisions in ticksBefore never divide by zero.
    const auto unitUs = static_cast<std::uint64_t>(std::max(1.0, unitMs * 1000));
    // Counts the ticks of the unit strictly before us, rounding up: with a unit of 66667 us,
    // ticksBefore(100000) is 2.
    const auto ticksBefore = [unitUs](std::uint64_t us) { return (us + unitUs - 1) / unitUs; };

    // First pass: the tallest frame, and what cannot be written exactly.
    std::size_t tallest = 0;
    bool styled = false;
    for (std::uint64_t k = 0; k < frames; ++k) {
        // Only recordings are checked for styles, and only until the first styled cell is found,
        // since one is enough for the warning.
        if (film.IsTerminalRecording() && !styled) {
            for (const auto& row : film.ReadPicture(k).rows) {
                for (const film::Cell& cell : row) styled = styled || !cell.style.IsDefault();
            }
        }
        const film::Frame frame = film.ReadFrame(k);
        if (!frame.problem.empty()) {
            result.message = FrameName(k) + ": " + frame.problem;
            return result;
        }
        if (frame.lines.size() > kMaxDrawingLines) {
            result.message = FrameName(k) + " has " + std::to_string(frame.lines.size()) +
                             " lines; a zentrope frame holds at most 99";
            return result;
        }
        for (const std::string& line : frame.lines) {
            if (line.find('\x1a') != std::string::npos) {
                result.message = FrameName(k) + " holds a Ctrl-Z byte, which ends a zentrope file";
                return result;
            }
        }
        tallest = std::max(tallest, frame.lines.size());
    }
    std::string separator = "--------";
    const std::string& title = film.Title();
    // A title holding CR, LF or Ctrl-Z is left out, as it would break the separator line.
    if (!title.empty() && title.find_first_of("\r\n\x1a") == std::string::npos) separator += " " + title;

    HeldSignals held;
    // Created only after every frame has passed the checks above, so a refused film never creates
    // a file.
    TempOutput temp(options.output);
    if (!temp.Ok()) {
        result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
        return result;
    }
    std::string block;
    for (std::uint64_t k = 0; k < frames; ++k) {
        // Checked once per frame; returning here skips Finish, so the output is not put in place.
        if (held.Pending()) {
            result.message = "interrupted; nothing written";
            return result;
        }
        film::Frame frame = film.ReadFrame(k);
        // Shorter frames get empty lines at the end, so every block has the same height.
        frame.lines.resize(tallest);
        // Only the first frame is searched for the separator.
        if (k == 0) {
            for (std::size_t i = 0; i < frame.lines.size(); ++i) {
                if (frame.lines[i].find(separator) != std::string::npos) {
                    result.message = FrameName(k) + ", line " + std::to_string(i + 1) +
                                     " contains the separator line \"" + separator + "\"";
                    return result;
                }
            }
        }
        const double durationMs = ownDurations ? static_cast<double>(film.TimeOf(k).durationUs) / 1000
                                               : static_cast<double>(options.delayUs) / 1000;
        const film::FrameTime time = film.TimeOf(k);
        // A recording frame starting at 0 and lasting 100000 us at a unit of 66667 us covers ticks
        // 0 and 1, so it is written twice; one starting at 10000 and lasting 20000 covers none and
        // is skipped below.
        const auto repeats = sampled ? static_cast<long long>(ticksBefore(time.startUs + time.durationUs) -
                                                              ticksBefore(time.startUs))
                                     : std::max<long long>(1, std::llround(durationMs / unitMs));
        if (repeats == 0) continue;
        // The block is built once and written for each repeat, each write counting as one frame
        // written.
        block.clear();
        AppendLine(block, separator);
        for (const std::string& line : frame.lines) AppendLine(block, line);
        for (long long r = 0; r < repeats; ++r) {
            if (!temp.Write(block)) {
                result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
                return result;
            }
            ++result.framesWritten;
        }
    }
    // Finish may still fail and return why; then ok stays false and no warning is set.
    result.message = temp.Finish(options.output, options.force, held);
    if (!result.message.empty()) return result;
    result.ok = true;
    if (styled)
        result.warning = "the recording's colours and attributes are dropped: a zentrope film is text";
    result.message = "wrote " + options.output + ": " + std::to_string(frames) + " frames as " +
                     std::to_string(result.framesWritten) + " frames of one unit each; " + SliderNote(unitMs);
    return result;
}

}  // namespace tty
