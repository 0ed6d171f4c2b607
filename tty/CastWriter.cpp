/*
 * Converts a film into an asciicast file. The film is prepared and measured first, because the
 * header needs the film's size. A JSON header follows, then one "o" event per frame, each frame
 * followed by an "m" marker for any chapter that starts by that frame. Every string passes through
 * AppendJsonString, which checks UTF-8 with Utf8SequenceAt. Text builds up in memory and goes to a
 * TempOutput in chunks; Finish then produces options.output. Signals are held throughout, and a
 * pending one stops the loop before the next frame.
 */
#include "CastWriter.h"

#include "FrameEvents.h"
#include "OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tty {

namespace {

// Once the buffered text reaches 1 MiB it is written out and cleared, so memory stays bounded
// however many frames the film has.
constexpr std::size_t kWriteChunk = 1u << 20;

// The length of the valid UTF-8 sequence at s[i] (2 to 4), or 0 when there is none.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i) {
    // Bytes are read as unsigned so that comparisons with values of 0x80 and above work where char
    // is signed.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    std::size_t length = 0;
    char32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they only start overlong two-byte forms. Lead bytes above
    // 0xF4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, cp = c & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input counts as invalid.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // Each continuation byte must be 10xxxxxx, and its six bits are shifted in. Example: E2 82
        // AC gives cp 0x2, then 0x82, then 0x20AC, and a length of 3.
        if ((at(i + k) & 0xC0u) != 0x80u) return 0;
        cp = cp << 6 | (at(i + k) & 0x3Fu);
    }
    // Overlong three- and four-byte forms are rejected here; the two-byte case was already
    // excluded by the lead-byte range. UTF-16 surrogates are rejected too.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return length;
}

}  // namespace

// Integer division keeps the text exact, with no floating-point rounding. Example: 1234567 us
// gives "1.234567", and 5 us gives "0.000005".
void AppendTime(std::string& out, std::uint64_t us) {
    char text[40];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                  static_cast<unsigned long long>(us % 1000000));
    out += text;
}

// Something must come before ".cast", and it must not be a '/'. So "a.cast" is true, while ".cast"
// and "dir/.cast" are false.
bool IsCastPath(std::string_view path) {
    constexpr std::string_view ending = ".cast";
    return path.size() > ending.size() && path.substr(path.size() - ending.size()) == ending &&
           path[path.size() - ending.size() - 1] != '/';
}

void AppendJsonString(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    // Each pass copies a whole run of plain bytes, then handles the single byte or UTF-8 sequence
    // that stopped the run.
    while (i < bytes.size()) {
        // A run of bytes that need nothing.
        std::size_t run = i;
        while (run < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[run]);
            // Controls, DEL, quote, backslash and every byte of 0x80 or above end the run.
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(bytes.data() + i, run - i);
        i = run;
        if (i >= bytes.size()) break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
            }
            ++i;
            continue;
        }
        // A byte that starts no valid sequence becomes one U+FFFD, and scanning resumes at the
        // next byte. As a result, each bad byte gives its own replacement.
        const std::size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (length == 3 && bytes.compare(i, 2, "\xE2\x80") == 0 &&
                   (bytes[i + 2] == '\xA8' || bytes[i + 2] == '\xA9')) {
            out += bytes[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 3;
        } else {
            out.append(bytes.data() + i, length);
            i += length;
        }
    }
    out += '"';
}

ConvertResult WriteCast(film::Film& film, const ConvertOptions& options) {
    ConvertResult result;
    // Any other version is refused before anything is measured or opened.
    if (options.castVersion != 2 && options.castVersion != 3) {
        result.message = "asciicast versions 2 and 3 are written";
        return result;
    }
    // A non-empty message from PrepareConversion is returned as the failure.
    result.message = PrepareConversion(film, options);
    if (!result.message.empty()) return result;
    const std::uint64_t frames = film.FramesKnown();
    // First pass: the film's size, the widest row and the most rows of any frame.
    const MeasuredFilm measured = MeasureFilm(film, kMaxCastCols, kMaxCastRows);
    if (!measured.geometry) {
        result.message = measured.problem;
        return result;
    }
    const int cols = measured.geometry->cols;
    const int rows = measured.geometry->rows;
    const bool cut = measured.geometry->cut;

    // held is checked before each frame and passed to Finish.
    HeldSignals held;
    TempOutput temp(options.output);
    if (!temp.Ok()) {
        result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
        return result;
    }
    const bool v3 = options.castVersion == 3;
    std::string out = "{\"version\": " + std::to_string(options.castVersion);
    // Version 2 puts width and height at the top level, version 3 puts cols and rows inside
    // "term". For example, 80x24 in v3 gives {"version": 3, "term": {"cols": 80, "rows": 24}.
    const std::string size =
        std::to_string(cols) + (v3 ? ", \"rows\": " : ", \"height\": ") + std::to_string(rows);
    out += v3 ? ", \"term\": {\"cols\": " + size + "}" : ", \"width\": " + size;
    if (const std::string title = film.DisplayTitle(); !title.empty()) {
        out += ", \"title\": ";
        AppendJsonString(out, title);
    }
    out += "}\n";

    FrameEvents events(film, *measured.geometry, options);
    // In v3 each event's time is the interval since the previous event; in v2 it is absolute.
    // Frames at 0, 100000 and 250000 us give 0.000000, 0.100000 and 0.150000 in v3.
    std::uint64_t previousUs = 0;
    const std::vector<film::Chapter>& chapters = film.Chapters();
    std::size_t chapter = 0;
    const auto fail = [&] {
        result.message = "cannot write beside " + options.output + ": " + std::strerror(errno);
        return result;
    };
    for (std::uint64_t k = 0; k < frames; ++k) {
        // The loop returns here without calling Finish.
        if (held.Pending()) {
            result.message = "interrupted; nothing written";
            return result;
        }
        const FrameEvents::Event event = events.Render(k, false);
        const std::uint64_t atUs = event.atUs;
        out += '[';
        AppendTime(out, v3 ? atUs - previousUs : atUs);
        out += ", \"o\", ";
        AppendJsonString(out, event.bytes);
        out += "]\n";
        previousUs = atUs;
        // A chapter that starts at this frame is a marker, just after its output.
        for (; chapter < chapters.size() && chapters[chapter].frame <= k; ++chapter) {
            out += '[';
            AppendTime(out, v3 ? 0 : atUs);
            out += ", \"m\", ";
            AppendJsonString(out, chapters[chapter].label);
            out += "]\n";
        }
        ++result.framesWritten;
        // The buffer is flushed only between frames, so a frame's events are never split across
        // writes.
        if (out.size() >= kWriteChunk) {
            if (!temp.Write(out)) return fail();
            out.clear();
        }
    }
    // The remainder is written even when it is empty; Finish then produces the output, and its
    // message is an error.
    if (!temp.Write(out)) return fail();
    result.message = temp.Finish(options.output, options.force, held);
    if (!result.message.empty()) return result;
    result.ok = true;
    // The summary notes when the film was cut to the maximum size.
    result.message = "wrote " + options.output + ": " + std::to_string(frames) + " frames as asciicast v" +
                     std::to_string(options.castVersion) + " of " + std::to_string(cols) + "x" +
                     std::to_string(rows) + (cut ? " (the film cut to that size)" : "");
    return result;
}

}  // namespace tty
