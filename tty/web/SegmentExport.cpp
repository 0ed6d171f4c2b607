#include "SegmentExport.h"

#include "CastWriter.h"
#include "OutputFile.h"
#include "OutputFolder.h"
#include "WebText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tty::web {

namespace {

std::string SegmentName(std::size_t index) {
    char name[40];
    std::snprintf(name, sizeof name, "segment-%06zu.json", index);
    return name;
}

std::string IndexPage(const std::string& title, const std::string& playerOptions) {
    const std::string shown = title.empty() ? std::string("zentrope film") : title;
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

}  // namespace

ConvertResult ExportFolder(film::Film& film, const FolderOptions& options, const PlayerBundle& bundle) {
    ConvertResult result;
    const std::string& dir = options.web.convert.output;
    if (auto refusal = RefuseFolder(dir, options.web.convert.force)) {
        result.message = std::move(*refusal);
        return result;
    }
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
    const auto fail = [&] {
        result.message = "cannot write beside " + dir + ": " + std::strerror(errno);
        return result;
    };
    if (!temp.Ok()) return fail();

    FrameEvents events(film, geometry, options.web.convert);
    const std::uint64_t frames = events.Frames();
    const std::uint64_t durationUs = events.EndUs();
    const std::string snapshotSize = "{\"cols\": " + std::to_string(geometry.cols) +
                                     ", \"rows\": " + std::to_string(geometry.rows) + ", \"init\": ";
    std::vector<std::uint64_t> starts;
    std::string segment;            // the open segment's JSON so far
    std::size_t segmentOutput = 0;  // its output bytes
    std::uint64_t lastUs = 0;       // its last event's time
    const auto closeSegment = [&](bool last) {
        if (last && durationUs > lastUs) {
            segment += ",\n[";
            AppendTime(segment, durationUs);
            segment += ", \"o\", \"\"]";
        }
        segment += "\n]}\n";
        return temp.WriteFile(SegmentName(starts.size() - 1), segment);
    };
    const auto appendEvent = [&](std::uint64_t atUs, std::string_view bytes, bool first) {
        segment += first ? "\n[" : ",\n[";
        AppendTime(segment, atUs);
        segment += ", \"o\", ";
        AppendJsonString(segment, bytes);
        segment += ']';
        segmentOutput += bytes.size();
        lastUs = atUs;
    };

    const std::vector<film::Chapter>& chapters = film.Chapters();
    std::string markers;
    std::size_t chapter = 0;
    for (std::uint64_t k = 0; k < frames; ++k) {
        if (held.Pending()) {
            result.message = "interrupted; nothing written";
            return result;
        }
        const std::uint64_t atUs = std::max(events.StartUs(k), lastUs);
        const bool opens =
            k == 0 || (segmentOutput >= options.segmentBytes && atUs > lastUs && atUs < durationUs);
        if (opens && k > 0) {
            if (!closeSegment(false)) return fail();
        }
        const FrameEvents::Event event = events.Render(k, opens);
        if (opens) {
            starts.push_back(k == 0 ? 0 : event.atUs);
            segment = "{\"snapshot\": " + snapshotSize;
            // The first segment starts at 0 on a blank terminal; a later one on its first picture.
            AppendJsonString(segment, k == 0 ? std::string_view("\x1b[?25l") : std::string_view(event.bytes));
            segment += "},\n\"events\": [";
            segmentOutput = 0;
        }
        appendEvent(event.atUs, event.bytes, opens);
        for (; chapter < chapters.size() && chapters[chapter].frame <= k; ++chapter) {
            markers += markers.empty() ? "\n[" : ",\n[";
            AppendTime(markers, event.atUs);
            markers += ", ";
            AppendJsonString(markers, chapters[chapter].label);
            markers += ']';
        }
        result.framesWritten = k + 1;
    }
    if (!closeSegment(true)) return fail();

    std::string index = "{\"version\": 1, \"duration\": ";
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
                       IndexPage(film.DisplayTitle(), PlayerOptionsJson(geometry, options.web))) &&
        temp.WriteFile(kPlayerScript, bundle.script) && temp.WriteFile(kPlayerStyle, bundle.style) &&
        temp.WriteFile("LICENSES.txt", bundle.notices);
    if (!written) return fail();
    if (held.Pending()) {
        result.message = "interrupted; nothing written";
        return result;
    }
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
