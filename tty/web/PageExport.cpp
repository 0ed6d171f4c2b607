/*
 * Builds one self-contained HTML page that plays a film. ExportPage first checks and measures the
 * film, then has WriteWebCast render it as an asciicast version 3 stream into a gzip buffer, and
 * embeds that buffer, base64-encoded, in a script element next to the player's own script and
 * style. ThemeJson and PlayerOptionsJson build the JSON pieces for the cast header and the player
 * call. Signals are held from the render through the final placement; if one is pending, the
 * export stops and the output is left untouched.
 */
#include "PageExport.h"

#include "CastWriter.h"
#include "OutputFile.h"
#include "Poster.h"
#include "WebText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tty::web {

namespace {

// Eight bytes hold "#", six hex digits and the terminator: r=255, g=0, b=16 gives "#ff0010".
std::string HexColor(const film::Color& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The page's frame around the player: the film's own background shows in the terminal only.
constexpr std::string_view kPageStyle =
    "body{margin:0;padding:16px;background:#202124;font-family:sans-serif}"
    "#player{display:inline-block}";

}  // namespace

// Returns empty unless both colours are rgb and a palette exists; WriteWebCast then leaves out the
// "theme" key. Palette colours are joined by ':', as in "#000000:#ff0000".
std::string ThemeJson(const film::Film& film) {
    const film::Theme* theme = film.GetTheme();
    if (!theme) return {};
    const bool fg = theme->foreground.kind == film::Color::Kind::rgb;
    const bool bg = theme->background.kind == film::Color::Kind::rgb;
    if (!fg || !bg || !theme->palette) return {};  // the player takes a whole theme only
    std::string palette;
    for (const film::Color& c : *theme->palette) {
        if (!palette.empty()) palette += ':';
        palette += HexColor(c);
    }
    std::string json = "{\"fg\": \"";
    json += HexColor(theme->foreground);
    json += "\", \"bg\": \"";
    json += HexColor(theme->background);
    json += "\", \"palette\": \"";
    json += palette;
    json += "\"}";
    return json;
}

// "%.6g" prints a speed of 2 as "2" and 1.5 as "1.5". "autoPlay" and "poster" are alternatives, so
// a poster is emitted only when the page does not autoplay.
std::string PlayerOptionsJson(const FilmGeometry& geometry, const WebOptions& options,
                              std::string_view poster) {
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.6g", options.speed);
    std::string json =
        "{\"cols\": " + std::to_string(geometry.cols) + ", \"rows\": " + std::to_string(geometry.rows) +
        ", \"loop\": " + (options.loop ? "true" : "false") + ", \"speed\": " + speed + ", \"fit\": false, ";
    if (options.autoplay) {
        json += "\"autoPlay\": true";
    } else {
        json += "\"poster\": ";
        AppendJsonString(json, poster);
    }
    return json + "}";
}

// Empty under autoplay, which matches PlayerOptionsJson: it never reads the poster in that case.
std::string PagePoster(film::Film& film, const FilmGeometry& geometry, const WebOptions& options) {
    if (options.autoplay) return {};
    const std::uint64_t k = PosterFrame(film, geometry, options.convert, options.posterUs);
    return PosterOption(film, geometry, options.convert, k);
}

// Writes a header line, then one output line per frame. The JSON text is handed to write in
// pieces, and a false return stops the whole render.
bool WriteWebCast(film::Film& film, const FilmGeometry& geometry, const ConvertOptions& options,
                  const std::function<bool(std::string_view)>& write) {
    // Version 3: each time is the interval since the event before, and a film's durations
    // repeat, so they compress to little where absolute times would not.
    std::string out = "{\"version\": 3, \"term\": {\"cols\": " + std::to_string(geometry.cols) +
                      ", \"rows\": " + std::to_string(geometry.rows);
    if (const std::string theme = ThemeJson(film); !theme.empty()) out += ", \"theme\": " + theme;
    out += "}";
    if (const std::string title = film.DisplayTitle(); !title.empty()) {
        out += ", \"title\": ";
        AppendJsonString(out, title);
    }
    out += "}\n";
    FrameEvents events(film, geometry, options);
    const std::vector<film::Chapter>& chapters = film.Chapters();
    std::size_t chapter = 0;
    std::uint64_t lastUs = 0;
    // Times are deltas from the previous frame: frames at 0, 40000 and 100000 us write 0, 40000
    // and 60000.
    for (std::uint64_t k = 0; k < events.Frames(); ++k) {
        const FrameEvents::Event event = events.Render(k, false);
        out += '[';
        AppendTime(out, event.atUs - lastUs);
        out += ", \"o\", ";
        AppendJsonString(out, event.bytes);
        out += "]\n";
        // Chapters are taken in list order. Each follows the first frame whose index reaches its
        // frame, with a zero delta, so it shares that frame's time.
        for (; chapter < chapters.size() && chapters[chapter].frame <= k; ++chapter) {
            out += "[0.000000, \"m\", ";
            AppendJsonString(out, chapters[chapter].label);
            out += "]\n";
        }
        lastUs = event.atUs;
        // Flushing at 1 MiB (1048576 bytes) keeps the buffer small however long the film is.
        if (out.size() >= (1u << 20)) {
            if (!write(out)) return false;
            out.clear();
        }
    }
    // A closing empty event stretches the cast to EndUs, so the last frame keeps its length.
    if (events.EndUs() > lastUs) {
        out += '[';
        AppendTime(out, events.EndUs() - lastUs);
        out += ", \"o\", \"\"]\n";
    }
    return write(out);
}

ConvertResult ExportPage(film::Film& film, const WebOptions& options, const PlayerBundle& bundle) {
    ConvertResult result;
    result.message = PrepareConversion(film, options.convert);
    if (!result.message.empty()) return result;
    const MeasuredFilm measured = MeasureFilm(film, kMaxCastCols, kMaxCastRows);
    if (!measured.geometry) {
        result.message = measured.problem;
        return result;
    }
    const std::string poster = PagePoster(film, *measured.geometry, options);
    // Holds signals for the rest of the export. The write callback checks Pending so that an
    // interrupt stops rendering at the next flush.
    HeldSignals held;
    GzipWriter gzip;
    const bool whole = WriteWebCast(film, *measured.geometry, options.convert, [&](std::string_view piece) {
        // The limit counts bytes before compression. Going over it, or a pending signal, returns
        // false, which ends WriteWebCast early.
        if (gzip.BytesIn() + piece.size() > options.maxCastBytes || held.Pending()) return false;
        gzip.Append(piece);
        return true;
    });
    // This is checked before whole, because an interrupt also makes whole false and would
    // otherwise be reported as a film that is too large.
    if (held.Pending()) {
        result.message = "interrupted; nothing written";
        return result;
    }
    if (!whole) {
        result.message =
            "the film passes 256 MB as asciicast, more than a page should hold: "
            "--export-dir DIR writes it as segments that a browser fetches as it plays";
        return result;
    }
    const std::string packed = Base64(gzip.Finish());

    TempOutput temp(options.convert.output);
    if (!temp.Ok()) {
        result.message = "cannot write beside " + options.convert.output + ": " + std::strerror(errno);
        return result;
    }
    const std::string title = film.DisplayTitle();
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<meta name=\"generator\" content=\"zentrope-tty\">\n";
    page += "<link rel=\"icon\" href=\"data:,\">\n";
    page += "<title>" + HtmlEscape(title.empty() ? std::string("zentrope film") : title) + "</title>\n";
    page += "<style>\n" + ScriptSafe(bundle.style) + "\n</style>\n<style>" + std::string(kPageStyle) +
            "</style>\n</head>\n<body>\n";
    page += "<div id=\"player\"></div>\n";
    page += "<noscript>This film plays with JavaScript.</noscript>\n";
    page += "<pre id=\"notices\" hidden>\n" + HtmlEscape(bundle.notices) + "</pre>\n";
    page += "<script>\n" + ScriptSafe(bundle.script) + "\n</script>\n";
    // The page goes out in three writes, so the large base64 text is never copied into the page
    // string.
    page += "<script type=\"application/octet-stream\" id=\"film\">";
    bool ok = temp.Write(page);
    page.clear();
    ok = ok && temp.Write(packed);
    // The data function decodes the base64 into bytes and gunzips them with DecompressionStream
    // each time the player calls it.
    page +=
        "</script>\n<script>\n"
        "(function () {\n"
        "  var packed = atob(document.getElementById(\"film\").textContent);\n"
        "  var bytes = new Uint8Array(packed.length);\n"
        "  for (var i = 0; i < packed.length; i++) bytes[i] = packed.charCodeAt(i);\n"
        "  var film = function () {\n"
        "    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream(\"gzip\"));\n"
        "    return new Response(stream).text();\n"
        "  };\n"
        "  window.player = AsciinemaPlayer.create({data: film}, document.getElementById(\"player\"), " +
        ScriptSafe(PlayerOptionsJson(*measured.geometry, options, poster)) +
        ");\n"
        "})();\n"
        "</script>\n</body>\n</html>\n";
    // Once a write fails, the later ones are skipped, so the message reports the errno of the
    // first failure.
    ok = ok && temp.Write(page);
    if (!ok) {
        result.message = "cannot write beside " + options.convert.output + ": " + std::strerror(errno);
        return result;
    }
    // Finish also gets the held signals and returns an empty message on success.
    result.message = temp.Finish(options.convert.output, options.convert.force, held);
    if (!result.message.empty()) return result;
    result.ok = true;
    result.framesWritten = film.FramesKnown();
    result.message = "wrote " + options.convert.output + ": a page of " + std::to_string(film.FramesKnown()) +
                     " frames at " + std::to_string(measured.geometry->cols) + "x" +
                     std::to_string(measured.geometry->rows) +
                     (measured.geometry->cut ? " (the film cut to that size)" : "");
    return result;
}

}  // namespace tty::web
