/*
 * Exports a film as a folder of segment files plus an index, splitting the frames into runs that
 * separate forked processes can export. ExportFolder checks and measures the film, sets the run
 * boundaries with RunFirstFrames, then runs ExportRun for each run. That happens either here or in
 * children started through ForkedJobs, while this process plays the film forward to each run's
 * first frame. Each run writes part files into a TempFolder and returns a RunReport, packed into
 * bytes when it crosses a process. The parent renames the parts into one numbering, builds
 * index.json from the reports' starts and markers, writes the page and player files, and commits
 * the folder only if nothing failed or was interrupted.
 */
#include "SegmentExport.h"

#include "CastWriter.h"
#include "ForkedJobs.h"
#include "OutputFile.h"
#include "OutputFolder.h"
#include "WebText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace tty::web {

namespace {

std::string SegmentName(std::size_t index) {
    char name[40];
    // Zero padding to six digits keeps the names in segment order, e.g. segment-000012.json for
    // index 12.
    std::snprintf(name, sizeof name, "segment-%06zu.json", index);
    return name;
}

std::string IndexPage(const std::string& title, const std::string& playerOptions) {
    // An empty title falls back to a fixed one. The title is HTML-escaped for the title element,
    // while the options JSON goes through ScriptSafe because it sits inside a script element.
    const std::string shown = title.empty() ? std::string("zentrope film") : title;
    // Opened from a file: URL, the page shows the served paragraph and returns before creating the
    // player, since the player fetches index.json and the segments by relative URL.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"zentrope-tty\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n"
           "<title>" +
           HtmlEscape(shown) +
           "</title>\n"
           "<link rel=\"stylesheet\" href=\"asciinema-player.css\">\n"
           "<style>body{margin:0;padding:16px;background:#202124;color:#e8eaed;font-family:sans-serif}"
           "#player{display:inline-block}</style>\n"
           "</head>\n<body>\n<div id=\"player\"></div>\n"
           "<p id=\"served\" hidden>This film is played from a web server, segment by segment: opened "
           "from a file it cannot fetch them. Serve this folder (for one, <code>python3 -m http.server"
           "</code> in it) and open its address.</p>\n"
           "<noscript>This film plays with JavaScript.</noscript>\n"
           "<p><small>The player's licences: <a href=\"LICENSES.txt\">LICENSES.txt</a></small></p>\n"
           "<script src=\"asciinema-player.min.js\"></script>\n<script>\n"
           "(function () {\n"
           "  if (location.protocol === \"file:\") {\n"
           "    document.getElementById(\"served\").hidden = false;\n"
           "    return;\n"
           "  }\n"
           "  window.player = AsciinemaPlayer.create({url: \"index.json\", format: \"segmented\"}, "
           "document.getElementById(\"player\"), " +
           ScriptSafe(playerOptions) +
           ");\n"
           "})();\n</script>\n</body>\n</html>\n";
}

// The frames are exported in runs, each from its first picture on, by a process of its own when
// there are several (see FolderOptions). A run opens a segment at its first frame, so a run
// starts only at a frame that may open one: later than every frame before it, before the end.
// The last runs are shorter, down to a sixteenth: the last is drawn after the film is played, and
// the export waits for it.
std::vector<std::uint64_t> RunFirstFrames(const film::Film& film, const FrameEvents& events,
                                          std::uint64_t runBytes, std::uint64_t durationUs) {
    std::vector<std::uint64_t> firsts{0};
    const std::uint64_t frames = events.Frames();
    // total is the output played before the last frame, which is the end the remaining-output
    // estimate is measured against.
    const std::uint64_t total = film.PlayedBefore(frames - 1);
    const auto runFrom = [&](std::uint64_t from) {
        // A run's target size is a quarter of the output still to come, kept between runBytes/16
        // (at least 1) and runBytes. With runBytes of 2 MiB, 4 MiB left gives a 1 MiB target. 400
        // KiB left gives 100 KiB, raised to the 128 KiB floor. std::min keeps from past total from
        // wrapping.
        return std::clamp((total - std::min(from, total)) / 4, std::max<std::uint64_t>(runBytes / 16, 1),
                          runBytes);
    };
    std::uint64_t latest = events.StartUs(0);  // the latest start so far
    std::uint64_t from = film.PlayedBefore(0);
    std::uint64_t size = runFrom(from);
    for (std::uint64_t k = 1; k < frames; ++k) {
        const std::uint64_t startUs = events.StartUs(k);
        // A run starts only where a segment may open: strictly later than every earlier start,
        // before the end, and once the current run holds its target output.
        if (startUs > latest && startUs < durationUs && film.PlayedBefore(k) - from >= size) {
            firsts.push_back(k);
            from = film.PlayedBefore(k);
            size = runFrom(from);
        }
        // latest advances for every frame, chosen or not, so a frame that ties or precedes an
        // earlier start never starts a run.
        latest = std::max(latest, startUs);
    }
    return firsts;
}

// What a run wrote: its segments (PartName(run, i)) and their starts, its markers (each
// ",\n[time, label]"), its last event's time and its frames. Handed from a forked process as
// bytes.
struct RunReport {
    bool ok = false;
    int err = 0;  // why writing failed
    bool interrupted = false;
    // The frames the run exported; ExportFolder sums them into framesWritten.
    std::uint64_t frames = 0;
    std::uint64_t lastUs = 0;
    // Each segment's start time in the run's order; the i-th is the segment written as
    // PartName(run, i).
    std::vector<std::uint64_t> starts;
    std::string markers;
};

std::string PartName(std::size_t run, std::size_t index) {
    char name[60];
    std::snprintf(name, sizeof name, "part-%06zu-%06zu.json", run, index);
    return name;
}

void PutNumber(std::string& out, std::uint64_t n) {
    // The number's bytes are copied in this machine's order. Pack and Unpack run in the same
    // program, on either side of a fork.
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

bool TakeNumber(std::string_view& in, std::uint64_t& n) {
    if (in.size() < sizeof n) return false;
    std::memcpy(&n, in.data(), sizeof n);
    in.remove_prefix(sizeof n);
    return true;
}

std::string Pack(const RunReport& report) {
    std::string out;
    // Booleans and the error are widened to 64 bits, so every field before the markers has one
    // size. The markers take whatever bytes remain and need no length.
    PutNumber(out, report.ok);
    PutNumber(out, static_cast<std::uint64_t>(report.err));
    PutNumber(out, report.interrupted);
    PutNumber(out, report.frames);
    PutNumber(out, report.lastUs);
    PutNumber(out, report.starts.size());
    for (const std::uint64_t start : report.starts) PutNumber(out, start);
    out += report.markers;
    return out;
}

std::optional<RunReport> Unpack(std::string_view in) {
    RunReport report;
    std::uint64_t ok = 0, err = 0, interrupted = 0, count = 0;
    if (!TakeNumber(in, ok) || !TakeNumber(in, err) || !TakeNumber(in, interrupted) ||
        !TakeNumber(in, report.frames) || !TakeNumber(in, report.lastUs) || !TakeNumber(in, count) ||
        count > in.size() / sizeof(std::uint64_t))
        return std::nullopt;
    report.ok = ok != 0;
    report.err = static_cast<int>(err);
    report.interrupted = interrupted != 0;
    report.starts.resize(count);
    for (std::uint64_t& start : report.starts) TakeNumber(in, start);
    report.markers = in;
    return report;
}

// Exports frames [first, end) as segments of their own, the first opened at first.
struct RunContext {
    FrameEvents& events;
    const std::vector<film::Chapter>& chapters;
    TempFolder& temp;
    const HeldSignals& held;
    // The output after which the open segment closes, at the next frame that may open one.
    std::size_t segmentBytes;
    std::string snapshotSize;  // the snapshot's opening, up to its init
    std::uint64_t durationUs;
};

RunReport ExportRun(const RunContext& c, std::size_t run, std::uint64_t first, std::uint64_t end) {
    RunReport report;
    std::string segment;            // the open segment's JSON so far
    std::size_t segmentOutput = 0;  // its output bytes
    std::uint64_t lastUs = 0;       // its last event's time
    // Only the run ending at the film's last frame closes its final segment with the empty event
    // at the duration.
    const bool last = end == c.events.Frames();
    const auto closeSegment = [&](bool final) {
        // The empty event at durationUs makes the last frame last until the end. It is left out
        // when the last event is already at or past the duration.
        if (final && c.durationUs > lastUs) {
            segment += ",\n[";
            AppendTime(segment, c.durationUs);
            segment += ", \"o\", \"\"]";
        }
        segment += "\n]}\n";
        // The segment being closed is the run's newest, index starts.size() - 1. A failed write
        // keeps errno in the report, which is how a forked run's error reaches the parent.
        if (c.temp.WriteFile(PartName(run, report.starts.size() - 1), segment)) return true;
        report.err = errno;
        return false;
    };
    // Skips chapters on frames before first, since earlier runs write those, so each chapter gets
    // exactly one marker. lower_bound needs the chapters sorted by frame.
    auto chapter = static_cast<std::size_t>(
        std::lower_bound(c.chapters.begin(), c.chapters.end(), first,
                         [](const film::Chapter& ch, std::uint64_t k) { return ch.frame < k; }) -
        c.chapters.begin());
    for (std::uint64_t k = first; k < end; ++k) {
        // A held signal stops the run between frames. The report is then neither ok nor carries an
        // error, and ExportFolder reports an interruption.
        if (c.held.Pending()) {
            report.interrupted = true;
            return report;
        }
        // Times never go back: a frame starting before the previous event is placed at that
        // event's time.
        const std::uint64_t atUs = std::max(c.events.StartUs(k), lastUs);
        // A run's first frame always opens a segment. A later frame opens one only after
        // segmentBytes of output, at a time strictly after the last event and before the end,
        // which keeps segment starts strictly increasing.
        const bool opens =
            k == first || (segmentOutput >= c.segmentBytes && atUs > lastUs && atUs < c.durationUs);
        if (opens && k > first) {
            if (!closeSegment(false)) return report;
        }
        // With opens set the frame renders as a full redraw, used both as the snapshot's init and
        // as the first event. Seeking to a segment's start and playing across it therefore show
        // the same picture.
        const FrameEvents::Event event = c.events.Render(k, opens);
        if (opens) {
            // The film's first segment starts at 0, whatever its first frame's time, as the index
            // requires.
            report.starts.push_back(k == 0 ? 0 : event.atUs);
            segment = "{\"snapshot\": " + c.snapshotSize;
            // The first segment starts at 0 on a blank terminal; a later one on its first picture.
            AppendJsonString(segment, k == 0 ? std::string_view("\x1b[?25l") : std::string_view(event.bytes));
            segment += "},\n\"events\": [";
            segmentOutput = 0;
        }
        segment += opens ? "\n[" : ",\n[";
        AppendTime(segment, event.atUs);
        segment += ", \"o\", ";
        AppendJsonString(segment, event.bytes);
        segment += ']';
        segmentOutput += event.bytes.size();
        lastUs = event.atUs;
        // Every chapter on frame k gets a marker at this frame's time, several if they share the
        // frame.
        for (; chapter < c.chapters.size() && c.chapters[chapter].frame <= k; ++chapter) {
            report.markers += ",\n[";
            AppendTime(report.markers, event.atUs);
            report.markers += ", ";
            AppendJsonString(report.markers, c.chapters[chapter].label);
            report.markers += ']';
        }
        // Counted as frames go, so the count holds however far the loop got.
        report.frames = k + 1 - first;
    }
    if (!closeSegment(last)) return report;
    report.lastUs = lastUs;
    report.ok = true;
    return report;
}

}  // namespace

ConvertResult ExportFolder(film::Film& film, const FolderOptions& options, const PlayerBundle& bundle) {
    ConvertResult result;
    const std::string& dir = options.web.convert.output;
    // A refused destination is reported before the film is read.
    if (auto refusal = RefuseFolder(dir, options.web.convert.force)) {
        result.message = std::move(*refusal);
        return result;
    }
    for (const std::string& said : CleanLeftovers(dir)) result.warning += (result.warning.empty() ? "" : "; ") + said;
    while (!film.AllKnown()) film.Index(1 << 20);
    if (!film.IndexProblem().empty() && film.GetFormat() != film::Format::count) {
        result.message = film.IndexProblem();
        return result;
    }
    if (film.FramesKnown() == 0) {
        result.message = "the film holds no frames";
        return result;
    }
    const MeasuredFilm measured = MeasureFilm(film, kMaxCastCols, kMaxCastRows);
    if (!measured.geometry) {
        result.message = measured.problem;
        return result;
    }
    const FilmGeometry& geometry = *measured.geometry;

    HeldSignals held;
    TempFolder temp(dir);
    // fail reads errno when it is called, so errno must still hold the failed step's error, or be
    // set from a report first.
    const auto fail = [&] {
        result.message = "cannot write beside " + dir + ": " + std::strerror(errno);
        return result;
    };
    if (!temp.Ok()) return fail();

    const std::string poster = PagePoster(film, geometry, options.web);
    FrameEvents events(film, geometry, options.web.convert);
    const std::uint64_t frames = events.Frames();
    const std::uint64_t durationUs = events.EndUs();
    // The snapshot's opening is built once here; ExportRun appends each segment's init and its
    // events.
    const RunContext context{events,
                             film.Chapters(),
                             temp,
                             held,
                             options.segmentBytes,
                             "{\"cols\": " + std::to_string(geometry.cols) +
                                 ", \"rows\": " + std::to_string(geometry.rows) + ", \"init\": ",
                             durationUs};
    const std::vector<std::uint64_t> firsts =
        RunFirstFrames(film, events, std::max<std::uint64_t>(options.runBytes, 1), durationUs);
    const auto endOf = [&](std::size_t run) { return run + 1 < firsts.size() ? firsts[run + 1] : frames; };
    std::size_t processes = options.processes;
    if (processes == 0) {
        const std::size_t cpus = ForkedJobs::Processors();
        // When processes is 0: one process if there is at most one processor, otherwise one fewer
        // than the processors, at least 2 and at most kMostProcesses. So 8 CPUs give 7, 2 give 2,
        // and 32 give 16.
        processes = cpus < 2 ? 1 : std::min<std::size_t>(std::max<std::size_t>(cpus - 1, 2), kMostProcesses);
    }

    // The runs' reports, in order: here one after another, or from forked processes, each
    // started once the film has played up to its run.
    std::vector<RunReport> reports;
    int forkErr = 0;
    const auto runAll = [&]() -> bool {
        // With one process or a single run, the runs go here in order and stop at the first that
        // fails.
        if (processes <= 1 || firsts.size() == 1) {
            for (std::size_t run = 0; run < firsts.size(); ++run) {
                reports.push_back(ExportRun(context, run, firsts[run], endOf(run)));
                if (!reports.back().ok) return false;
            }
            return true;
        }
        ForkedJobs jobs(processes);
        // Takes the reports of the runs that ended: false at the first that failed.
        const auto take = [&] {
            const std::optional<std::string> packed = jobs.TakeOldest();
            // A missing or unreadable report counts as a failed run with EIO.
            std::optional<RunReport> report = packed ? Unpack(*packed) : std::nullopt;
            if (!report) {
                report.emplace();
                report->err = EIO;
            }
            reports.push_back(std::move(*report));
            return reports.back().ok;
        };
        for (std::size_t run = 0; run < firsts.size(); ++run) {
            if (held.Pending()) {
                reports.emplace_back().interrupted = true;
                return false;
            }
            // A child starts from the film as played to its run's first frame, so the parent plays
            // there before forking. The firsts increase, so the film only moves forward.
            film.PlayTo(firsts[run]);
            // run is captured by value, so each job exports its own run.
            const auto job = [&, run] { return Pack(ExportRun(context, run, firsts[run], endOf(run))); };
            if (!jobs.Start(job)) {
                forkErr = errno;
                return false;
            }
            // reports[run] must hold run's report, because the renaming below looks parts up by
            // position with PartName(run, i). Taking the oldest job first keeps that order.
            while (jobs.Ended()) {
                if (!take()) return false;
            }
        }
        while (jobs.Pending()) {
            if (!take()) return false;
        }
        return true;
    };
    if (!runAll()) {
        // A failed fork is reported first, then an interruption, which leaves nothing written.
        // Otherwise the last report's error, if any, is what fail reports.
        if (forkErr != 0) {
            result.message = std::string("cannot start a process to export with: ") + std::strerror(forkErr);
            return result;
        }
        if (!reports.empty() && reports.back().interrupted) {
            result.message = "interrupted; nothing written";
            return result;
        }
        if (!reports.empty() && reports.back().err != 0) errno = reports.back().err;
        return fail();
    }

    // The runs' segments, numbered in order.
    std::vector<std::uint64_t> starts;
    std::string markers;
    std::uint64_t lastUs = 0;
    for (std::size_t run = 0; run < reports.size(); ++run) {
        const RunReport& report = reports[run];
        for (std::size_t i = 0; i < report.starts.size(); ++i) {
            // The parts are renamed into one numbering across runs in run order, so the segment
            // names follow their starts however many processes wrote them.
            if (!temp.Rename(PartName(run, i), SegmentName(starts.size()))) return fail();
            starts.push_back(report.starts[i]);
        }
        markers += report.markers;
        lastUs = report.lastUs;
        result.framesWritten += report.frames;
    }
    // Every marker starts with a comma; dropping the first leaves a valid JSON list.
    if (!markers.empty()) markers.erase(0, 1);  // the first marker's comma

    std::string index = "{\"version\": 1, \"duration\": ";
    // The duration is the larger of the film's end and the last event, so no event lies past it.
    AppendTime(index, std::max(durationUs, lastUs));
    index += ",\n\"term\": {\"cols\": " + std::to_string(geometry.cols) +
             ", \"rows\": " + std::to_string(geometry.rows);
    if (const std::string theme = ThemeJson(film); !theme.empty()) index += ", \"theme\": " + theme;
    index += "},\n\"markers\": [" + markers + "],\n\"segments\": [";
    for (std::size_t s = 0; s < starts.size(); ++s) {
        index += s == 0 ? "\n{\"start\": " : ",\n{\"start\": ";
        AppendTime(index, starts[s]);
        index += ", \"url\": \"" + SegmentName(s) + "\"}";
    }
    index += "\n]}\n";
    const bool written =
        temp.WriteFile("index.json", index) &&
        temp.WriteFile("index.html",
                       IndexPage(film.DisplayTitle(), PlayerOptionsJson(geometry, options.web, poster))) &&
        temp.WriteFile(kPlayerScript, bundle.script) && temp.WriteFile(kPlayerStyle, bundle.style) &&
        temp.WriteFile("LICENSES.txt", bundle.notices);
    if (!written) return fail();
    // A signal held during the final writes still discards everything before the commit.
    if (held.Pending()) {
        result.message = "interrupted; nothing written";
        return result;
    }
    // Commit gives an empty message on success and the reason otherwise.
    result.message = temp.Commit(dir, options.web.convert.force);
    if (!result.message.empty()) return result;
    result.ok = true;
    result.message = "wrote " + dir + ": " + std::to_string(frames) + " frames in " +
                     std::to_string(starts.size()) + " segments at " + std::to_string(geometry.cols) + "x" +
                     std::to_string(geometry.rows) + (geometry.cut ? " (the film cut to that size)" : "") +
                     "; serve the folder to play it";
    return result;
}

}  // namespace tty::web
