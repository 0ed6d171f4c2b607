/*
 * Reads asciicast recordings of versions 1, 2 and 3 into RecordedEvents with simdjson's on-demand
 * parser. OpenAsciicast reads the stream's first 4096 bytes, ProbeAsciicast tells the version from
 * them, and the stream goes either to V1CastReader, which loads the one JSON document whole and
 * keeps the byte span of each stdout frame, or to LineCastReader, which parses the header line and
 * then one event line per Next through LineSource. Both readers parse into a RawEvent, turn it
 * into a RecordedEvent with ToRecorded, and hand back a RecordingPlace of byte offset and prior
 * time that Seek takes to resume there. Lines that are not UTF-8 are mended to U+FFFD, parsed
 * again and noted as warnings.
 */
#include "AsciicastReader.h"

#include "ReadingNotes.h"
#include "StreamText.h"
#include "StreamWindow.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace film {

namespace {

namespace json = simdjson::ondemand;

// simdjson reads up to this many bytes past the end of its input, so every buffer given to iterate
// must have them readable after the text.
constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
constexpr int kMaxSide = 1000;       // a size past this is not taken
constexpr double kMaxSeconds = 1e9;  // about 31 years: a time past it is capped
// kMaxSeconds in microseconds (1e9 s x 1e6); SecondsToUs caps at it and v3's summed intervals are
// clamped to it.
constexpr std::uint64_t kMaxTimeUs = 1000000000000000ull;

// Lines of a stream, read through a window that keeps simdjson's padding readable behind every
// line, so that a line is parsed where it lies.
class LineSource {
public:
    explicit LineSource(ByteStream& stream) : m_window(stream, kMaxCastLineBytes, kPadding) {}

    // m_scanned is cleared because the bytes it vouched for belonged to the old position; the line
    // starting at offset is the next one read.
    void Seek(std::uint64_t offset) {
        m_window.Seek(offset);
        m_next = offset;
        m_scanned = 0;
        m_problem.clear();
    }
    // The next line without its '\n', where it starts, and whether a '\n' ended it. False at
    // the end or on a problem.
    bool Next(std::string_view& line, std::uint64_t& start, bool& complete) {
        for (;;) {
            // Asks for one byte more than already searched, and memchr looks only at the new
            // bytes; a line spread over several reads is thus never searched twice.
            const std::string_view bytes = m_window.At(m_next, m_scanned + 1);
            if (const void* nl = std::memchr(bytes.data() + m_scanned, '\n', bytes.size() - m_scanned)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data());
                return Take(bytes.substr(0, length), length + 1, true, line, start, complete);
            }
            // No new bytes came: a last line without '\n' is handed back with complete false, and
            // an empty tail ends the lines.
            if (bytes.size() <= m_scanned) {  // the end of the stream, or a problem
                m_problem = m_window.Problem();
                if (!m_problem.empty() || bytes.empty()) return false;
                return Take(bytes, bytes.size(), false, line, start, complete);
            }
            m_scanned = bytes.size();
            // A line still without '\n' at kMaxCastLineBytes stops the reading with a problem; the
            // shift turns the limit into MB for the message.
            if (m_scanned >= kMaxCastLineBytes) {
                m_problem = "a line of more than " + std::to_string(kMaxCastLineBytes >> 20) + " MB";
                return false;
            }
        }
    }
    // The bytes from line.data() to the window's end, padding included (simdjson's capacity).
    std::size_t CapacityFrom(const char* at) const { return m_window.CapacityFrom(at); }
    const std::string& Problem() const { return m_problem; }
    std::uint64_t Position() const { return m_next; }

private:
    bool Take(std::string_view bytes, std::size_t length, bool ended, std::string_view& line,
              std::uint64_t& start, bool& complete) {
        line = bytes;
        start = m_next;
        complete = ended;
        // length counts the '\n' as well, so the next call starts on the following line.
        m_next += length;
        m_scanned = 0;
        return true;
    }

    StreamWindow m_window;
    std::uint64_t m_next = 0;   // the next line starts here
    std::size_t m_scanned = 0;  // no '\n' in these bytes from m_next
    std::string m_problem;
};

// Trailing '\r' is stripped so CRLF files parse; at the front only spaces and tabs go.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::uint64_t SecondsToUs(double seconds) {
    if (!(seconds > 0)) return 0;  // negative and NaN too
    if (seconds >= kMaxSeconds) return kMaxTimeUs;
    // Rounded to the nearest microsecond: 1.5 s gives 1500000.
    return static_cast<std::uint64_t>(std::llround(seconds * 1e6));
}

std::optional<int> Side(json::value value) {
    std::int64_t n = 0;
    // Anything that is not an integer from 1 to kMaxSide gives nullopt, and the callers then leave
    // the earlier size in place.
    if (value.get_int64().get(n) != simdjson::SUCCESS || n < 1 || n > kMaxSide) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<std::string_view> String(json::value value) {
    std::string_view s;
    if (value.get_string().get(s) != simdjson::SUCCESS) return std::nullopt;
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Color> ParseRgb(std::string_view s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    std::uint8_t rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = HexDigit(s[1 + 2 * i]);
        const int lo = HexDigit(s[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Two hex digits a byte: "80" is 8 x 16 + 0 = 128, so "#ff8000" is Rgb(255, 128, 0).
        rgb[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Color::Rgb(rgb[0], rgb[1], rgb[2]);
}

// "#rrggbb:#rrggbb:..." of 8 or 16 colours; 8 are repeated as the bright ones.
std::optional<std::array<Color, 16>> ParsePalette(std::string_view s) {
    std::array<Color, 16> palette;
    std::size_t count = 0;
    while (count < 16) {
        const std::size_t colon = s.find(':');
        const auto color = ParseRgb(s.substr(0, colon));
        if (!color) return std::nullopt;
        palette[count++] = *color;
        if (colon == std::string_view::npos) break;
        s.remove_prefix(colon + 1);
        // Reached only when a colon follows the 16th colour, so a 17th is refused; a trailing
        // colon fails instead through ParseRgb of an empty string.
        if (count == 16) return std::nullopt;  // more than 16
    }
    // Eight colours fill slots 8 to 15 with copies of 0 to 7; any count other than 8 or 16, such
    // as 12, refuses the whole palette.
    if (count == 8) {
        for (std::size_t i = 0; i < 8; ++i) palette[8 + i] = palette[i];
    } else if (count != 16) {
        return std::nullopt;
    }
    return palette;
}

void ReadTheme(json::value value, RecordingHeader& header) {
    json::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return;
    Theme theme;
    bool any = false;
    for (auto field : object) {
        std::string_view key;
        json::value v;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(v) != simdjson::SUCCESS)
            return;
        const auto text = String(v);
        if (!text) continue;
        if (key == "fg") {
            if (const auto c = ParseRgb(*text)) theme.foreground = *c, any = true;
        } else if (key == "bg") {
            if (const auto c = ParseRgb(*text)) theme.background = *c, any = true;
        } else if (key == "palette") {
            if ((theme.palette = ParsePalette(*text))) any = true;
        }
    }
    // fg, bg and palette each count only when valid, and header.theme is set only when at least
    // one did.
    if (any) header.theme = theme;
}

void ReadTerm(json::value value, RecordingHeader& header) {
    json::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) return;
    for (auto field : object) {
        std::string_view key;
        json::value v;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(v) != simdjson::SUCCESS)
            return;
        // cols and rows here write the same header fields as width and height, so whichever key
        // comes later in the line wins.
        if (key == "cols") {
            if (const auto n = Side(v)) header.cols = *n;
        } else if (key == "rows") {
            if (const auto n = Side(v)) header.rows = *n;
        } else if (key == "theme") {
            ReadTheme(v, header);
        }
    }
}

// A header field common to all versions; false when it is not one.
bool ReadHeaderField(std::string_view key, json::value v, RecordingHeader& header) {
    if (key == "width") {
        if (const auto n = Side(v)) header.cols = *n;
    } else if (key == "height") {
        if (const auto n = Side(v)) header.rows = *n;
    } else if (key == "title") {
        if (const auto s = String(v)) header.title = *s;
    } else if (key == "idle_time_limit") {
        double limit = 0;
        // A negative, NaN or infinite limit leaves the earlier value.
        if (v.get_double().get(limit) == simdjson::SUCCESS && limit >= 0 && std::isfinite(limit)) {
            header.idleTimeLimitS = limit;
        }
    } else if (key == "theme") {
        ReadTheme(v, header);
    } else if (key == "term") {
        ReadTerm(v, header);
    } else {
        return false;
    }
    return true;
}

// The header line of v2 and v3: its version, or 0 when it is not one.
int ParseHeaderLine(json::parser& parser, std::string_view line, std::size_t capacity,
                    RecordingHeader& header) {
    json::document doc;
    json::object object;
    if (parser.iterate(line.data(), line.size(), capacity).get(doc) != simdjson::SUCCESS ||
        doc.get_object().get(object) != simdjson::SUCCESS) {
        return 0;
    }
    int version = 0;
    for (auto field : object) {
        std::string_view key;
        json::value v;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS || field.value().get(v) != simdjson::SUCCESS)
            return 0;
        if (key == "version") {
            std::int64_t n = 0;
            // Only 2 or 3 count; a version 1 or no version at all leaves 0 and the line is not a
            // v2 or v3 header.
            if (v.get_int64().get(n) == simdjson::SUCCESS && (n == 2 || n == 3))
                version = static_cast<int>(n);
        } else {
            // Fields are written into header whatever the version turns out to be, even when the
            // line is then refused.
            ReadHeaderField(key, v, header);
        }
    }
    return version;
}

// A JSON string token unescaped without the parser's strictness: a surrogate escape that is not
// half of a pair becomes U+FFFD (the parser refuses the string). False when token is no string.
bool UnescapeLeniently(std::string_view token, std::string& out) {
    while (!token.empty() && token.back() != '"') token.remove_suffix(1);
    // The loop before this dropped whatever followed the closing quote, such as whitespace the raw
    // token carries.
    if (token.size() < 2 || token.front() != '"') return false;
    token = token.substr(1, token.size() - 2);
    out.clear();
    // Four hex digits at at as a number, or -1 when they run past the token or one is not hex.
    const auto hex4 = [&](std::size_t at) -> long {
        if (at + 4 > token.size()) return -1;
        long v = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            const int d = HexDigit(token[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    };
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '\\') {
            out += token[i];
            continue;
        }
        if (++i >= token.size()) return false;
        switch (token[i]) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                long cp = hex4(i + 1);
                if (cp < 0) return false;
                i += 4;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    const long low = i + 2 < token.size() && token[i + 1] == '\\' && token[i + 2] == 'u'
                                         ? hex4(i + 3)
                                         : -1;
                    if (low >= 0xDC00 && low < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    } else {
                        // A lone high half becomes U+FFFD and any escape after it is read on its
                        // own in the next turn of the loop.
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    cp = 0xFFFD;
                }
                AppendUtf8(out, static_cast<char32_t>(cp));
                break;
            }
            default:
                out += token[i];
                break;  // \" \\ \/ and what no writer means otherwise
        }
    }
    return true;
}

// A time the parser does not take as a number that a JSON writer may still have meant as one:
// NaN, Infinity and -Infinity (as Python writes them), or a number past a double's range (1e400).
bool NonFiniteTime(std::string_view token) {
    // Trimmed first since the raw token may carry whitespace; from_chars must then use every byte,
    // so "NaN" and "-Infinity" pass while "1e4x" does not.
    token = Trim(token);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (end != token.data() + token.size()) return false;
    // A number past a double's range such as 1e400 comes back as out of range, and NaN and
    // infinities parse but are not finite.
    return error == std::errc::result_out_of_range || (error == std::errc() && !std::isfinite(value));
}

// One event as the line has it: [time, code, data] (v1: [delay, data], code "o").
struct RawEvent {
    double time = 0;
    bool timeNotFinite = false;  // time is NaN or infinite: the event is kept at the time before
    // Up to three characters and the terminating NUL, as ParseEventArray refuses longer codes.
    char code[4] = {};
    bool hasText = false;  // data is a string, now in text
    std::string text;
    std::optional<std::int64_t> number;  // data is an integer
};

bool ParseEventArray(json::array array, bool withCode, RawEvent& event) {
    int index = 0;
    event.hasText = false;
    event.timeNotFinite = false;
    event.number.reset();
    // v1 events carry no code and are always output, so 'o' is set here; for v2 and v3 the NUL
    // stays until a code is read.
    event.code[0] = withCode ? '\0' : 'o';
    event.code[1] = '\0';
    const int dataIndex = withCode ? 2 : 1;
    for (auto element : array) {
        json::value v;
        if (element.get(v) != simdjson::SUCCESS) return false;
        if (index == 0) {
            if (v.get_double().get(event.time) != simdjson::SUCCESS) {
                if (!NonFiniteTime(v.raw_json_token())) return false;
                // Time 0 makes SecondsToUs give 0: in v3 the interval adds nothing and in v2 the
                // running maximum stays.
                event.time = 0;
                event.timeNotFinite = true;
            }
        } else if (index == 1 && withCode) {
            const auto code = String(v);
            if (!code || code->empty() || code->size() >= sizeof event.code) return false;
            std::memcpy(event.code, code->data(), code->size());
            event.code[code->size()] = '\0';
        } else if (index == dataIndex) {
            std::string_view s;
            std::int64_t n = 0;
            const auto error = v.get_string().get(s);
            if (error == simdjson::SUCCESS) {
                event.text.assign(s);
                event.hasText = true;
            } else if (error == simdjson::STRING_ERROR) {
                event.hasText = UnescapeLeniently(v.raw_json_token(), event.text);
            } else if (v.get_int64().get(n) == simdjson::SUCCESS) {
                // An integer data, as an "x" event's exit status may be, is kept apart from text.
                event.number = n;
            }
        }
        ++index;
    }
    // Elements past the data are ignored; a v2 or v3 [time, code] without data still passes, with
    // hasText false, and ToRecorded decides.
    return index >= (withCode ? 2 : 1) && event.code[0] != '\0';
}

enum class LineParse { event, notEvent, notUtf8 };

LineParse ParseEventLine(json::parser& parser, std::string_view line, std::size_t capacity, bool withCode,
                         RawEvent& event) {
    json::document doc;
    json::array array;
    const simdjson::error_code error = parser.iterate(line.data(), line.size(), capacity).get(doc);
    // Reported apart so that the caller can mend the line and parse it again.
    if (error == simdjson::UTF8_ERROR) return LineParse::notUtf8;
    if (error != simdjson::SUCCESS || doc.get_array().get(array) != simdjson::SUCCESS)
        return LineParse::notEvent;
    return ParseEventArray(array, withCode, event) ? LineParse::event : LineParse::notEvent;
}

// line with each byte that is not UTF-8 made U+FFFD, into mended, with simdjson's padding.
std::string_view MendedUtf8(std::string_view line, std::string& mended) {
    mended.clear();
    StreamText text(Encoding::utf8);
    text.Convert(line, mended);
    text.Finish(mended);
    const std::size_t size = mended.size();
    // The padding lets simdjson read past the text; the view excludes it, while callers pass
    // m_mended.size() as the capacity, padding included.
    mended.append(kPadding, '\0');
    return {mended.data(), size};
}

void NoteTimeNotFinite(ReadingNotes& notes, std::uint64_t offset) {
    notes.Note("time", offset, "event time not finite at byte " + std::to_string(offset) + ": kept");
}

// "COLSxROWS".
bool ParseSize(std::string_view s, int& cols, int& rows) {
    const std::size_t x = s.find('x');
    if (x == std::string_view::npos) return false;
    auto number = [](std::string_view digits, int& out) {
        // At most five digits keeps n well within an int before the range check; "80x24" gives 80
        // and 24, while "0x24" and "80x" fail.
        if (digits.empty() || digits.size() > 5) return false;
        int n = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > kMaxSide) return false;
        out = n;
        return true;
    };
    return number(s.substr(0, x), cols) && number(s.substr(x + 1), rows);
}

// Turns a raw event into a recorded one; false for what is not played (input, exit, unknown).
bool ToRecorded(RawEvent& raw, std::uint64_t timeUs, RecordedEvent& event, std::optional<int>& exitStatus) {
    const std::string_view code = raw.code;
    event.timeUs = timeUs;
    event.cols = event.rows = 0;
    if (code == "o") {
        if (!raw.hasText) return false;
        event.kind = RecordedEvent::Kind::output;
        // The swap hands the text over without a copy; raw.text gets the old data, which the next
        // parse overwrites.
        event.data.swap(raw.text);
        return true;
    }
    if (code == "m") {
        event.kind = RecordedEvent::Kind::marker;
        if (raw.hasText) {
            event.data.swap(raw.text);
        } else {
            event.data.clear();
        }
        return true;
    }
    if (code == "r") {
        if (!raw.hasText || !ParseSize(raw.text, event.cols, event.rows)) return false;
        event.kind = RecordedEvent::Kind::resize;
        event.data.clear();
        return true;
    }
    if (code == "x") {
        // An integer within a million either way, or a string of one to seven digits (so within
        // stoi's range), becomes the exit status; the event is still not played, and a later one
        // replaces it.
        if (raw.number && *raw.number >= -1000000 && *raw.number <= 1000000) {
            exitStatus = static_cast<int>(*raw.number);
        } else if (raw.hasText && !raw.text.empty() && raw.text.size() < 8 &&
                   raw.text.find_first_not_of("0123456789") == std::string::npos) {
            exitStatus = std::stoi(raw.text);
        }
    }
    return false;
}

// v2 and v3: a header line, then an event a line.
class LineCastReader : public RecordingReader {
public:
    explicit LineCastReader(std::unique_ptr<ByteStream> stream)
        : m_stream(std::move(stream)), m_lines(*m_stream) {}

    bool Open(std::string& error) {
        std::string_view line;
        std::uint64_t start = 0;
        bool complete = false;
        while (m_lines.Next(line, start, complete)) {
            line = Trim(line);
            if (line.empty() || line.front() == '#') continue;
            // The first line that is neither blank nor a '#' comment must be the header; no
            // further line is tried.
            m_version = ParseHeaderLine(m_parser, line, m_lines.CapacityFrom(line.data()), m_header);
            // Only a line that is not UTF-8 is mended and parsed again, so a header refused for
            // other reasons is parsed once.
            if (m_version == 0 && !simdjson::validate_utf8(line.data(), line.size())) {
                const std::string_view mended = MendedUtf8(line, m_mended);
                m_version = ParseHeaderLine(m_parser, mended, m_mended.size(), m_header);
                if (m_version != 0) NoteNotUtf8(start);
            }
            if (m_version == 0) error = "not an asciicast header line";
            return m_version != 0;
        }
        error = m_lines.Problem().empty() ? "no asciicast header line" : m_lines.Problem();
        return false;
    }

    const RecordingHeader& Header() const override { return m_header; }

    bool Next(RecordedEvent& event, RecordingPlace& place) override {
        std::string_view line;
        std::uint64_t start = 0;
        bool complete = false;
        while (m_lines.Next(line, start, complete)) {
            line = Trim(line);
            if (line.empty() || line.front() == '#') continue;  // comments: v3's, harmless in v2
            // A line that is not an event is skipped unless it is the last, cut-short line.
            LineParse parse = ParseEventLine(m_parser, line, m_lines.CapacityFrom(line.data()), true, m_raw);
            if (parse == LineParse::notUtf8) {
                const std::string_view mended = MendedUtf8(line, m_mended);
                parse = ParseEventLine(m_parser, mended, m_mended.size(), true, m_raw);
                if (parse == LineParse::event) NoteNotUtf8(start);
            }
            if (parse != LineParse::event) {
                if (!complete) return false;  // the last line, cut short: the end
                continue;
            }
            // The time before the event goes into place, so that Seek restores it and the event is
            // timed the same when read again.
            const std::uint64_t before = m_timeUs;
            const std::uint64_t t = SecondsToUs(m_raw.time);
            // v3 adds intervals; v2's times never go back.
            m_timeUs = m_version == 3 ? std::min(kMaxTimeUs, m_timeUs + t) : std::max(m_timeUs, t);
            // Input, exit and unknown events are consumed here without being returned, and the
            // loop reads on.
            if (ToRecorded(m_raw, m_timeUs, event, m_exitStatus)) {
                if (m_raw.timeNotFinite) NoteTimeNotFinite(m_notes, start);
                place = {start, before};
                return true;
            }
        }
        m_problem = m_lines.Problem();
        return false;
    }

    // place must be one Next of this reader gave: its offset is a line start and its time the one
    // before that line.
    void Seek(const RecordingPlace& place) override {
        m_lines.Seek(place.offset);
        m_timeUs = place.timeUs;
        m_problem.clear();
    }
    const std::string& Problem() const override { return m_problem; }
    double Fraction() const override { return m_stream->Fraction(m_lines.Position()); }
    std::optional<int> ExitStatus() const override { return m_exitStatus; }
    const std::string& Warning() const override { return m_notes.Text(); }

private:
    void NoteNotUtf8(std::uint64_t start) {
        m_notes.Note("utf-8", start, "not UTF-8 at byte " + std::to_string(start) + ": shown as U+FFFD");
    }

    std::unique_ptr<ByteStream> m_stream;
    LineSource m_lines;
    std::string m_mended;  // a line whose bytes were not all UTF-8, mended, with its padding
    ReadingNotes m_notes;
    json::parser m_parser;
    RecordingHeader m_header;
    int m_version = 0;
    std::uint64_t m_timeUs = 0;
    RawEvent m_raw;
    std::string m_problem;
    std::optional<int> m_exitStatus;
};

// v1: one document, read whole; the places of its frames found once at the start.
class V1CastReader : public RecordingReader {
public:
    bool Open(ByteStream& stream, std::string& error) {
        const std::uint64_t size = stream.Size();
        // Refused before reading when the stream tells its size; the loop checks again since the
        // bytes read may run past it.
        if (size > kMaxCastV1Bytes) {
            error = "an asciicast v1 recording is one JSON document, read whole: one over " +
                    std::to_string(kMaxCastV1Bytes >> 20) + " MB is refused";
            return false;
        }
        std::string bytes;
        char slice[1 << 16];
        for (;;) {
            // Reads the next 64 KB slice at the offset just past what is already held, until a
            // read of zero bytes.
            const long long n = stream.ReadAt(bytes.size(), slice, sizeof slice);
            if (n < 0) {
                error = stream.Problem();
                return false;
            }
            if (n == 0) break;
            bytes.append(slice, static_cast<std::size_t>(n));
            if (bytes.size() > kMaxCastV1Bytes) {
                error = "an asciicast v1 recording over " + std::to_string(kMaxCastV1Bytes >> 20) +
                        " MB is refused";
                return false;
            }
        }
        // padded_string gives simdjson its padding; the frames found below are offsets into this
        // copy.
        m_doc = simdjson::padded_string(bytes);
        return FindFrames(error);
    }

    const RecordingHeader& Header() const override { return m_header; }

    bool Next(RecordedEvent& event, RecordingPlace& place) override {
        while (m_next < m_frames.size()) {
            const auto [offset, length] = m_frames[m_next++];
            const char* at = m_doc.data() + offset;
            // From the frame's start to the document's end plus padding, so the frame is parsed in
            // place without a copy.
            const std::size_t capacity = m_doc.size() + kPadding - offset;
            const std::uint64_t before = m_timeUs;
            // A frame that does not parse as an event is skipped; unlike a line, it cannot be cut
            // short.
            if (ParseEventLine(m_parser, {at, length}, capacity, false, m_raw) != LineParse::event) continue;
            // v1 delays add up like v3 intervals and are clamped to the same cap.
            m_timeUs = std::min(kMaxTimeUs, m_timeUs + SecondsToUs(m_raw.time));
            if (ToRecorded(m_raw, m_timeUs, event, m_exitStatus)) {
                if (m_raw.timeNotFinite) NoteTimeNotFinite(m_notes, offset);
                place = {offset, before};
                return true;
            }
        }
        return false;
    }

    void Seek(const RecordingPlace& place) override {
        const auto it =
            std::lower_bound(m_frames.begin(), m_frames.end(), place.offset,
                             [](const auto& frame, std::uint64_t offset) { return frame.first < offset; });
        m_next = static_cast<std::size_t>(it - m_frames.begin());
        m_timeUs = place.timeUs;
    }
    const std::string& Problem() const override { return m_problem; }
    const std::string& Warning() const override { return m_notes.Text(); }
    double Fraction() const override {
        // No frames counts as done.
        return m_frames.empty() ? 1.0 : static_cast<double>(m_next) / static_cast<double>(m_frames.size());
    }

private:
    bool FindFrames(std::string& error) {
        json::document doc;
        json::object object;
        if (m_parser.iterate(m_doc).get(doc) != simdjson::SUCCESS ||
            doc.get_object().get(object) != simdjson::SUCCESS) {
            error = "not an asciicast v1 document";
            return false;
        }
        bool v1 = false;
        for (auto field : object) {
            std::string_view key;
            json::value v;
            if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
                field.value().get(v) != simdjson::SUCCESS)
                break;  // what was found before a broken part is kept
            if (key == "version") {
                std::int64_t n = 0;
                // The last "version" key decides; anything but the integer 1 refuses the document
                // below, even when frames were found.
                v1 = v.get_int64().get(n) == simdjson::SUCCESS && n == 1;
            } else if (key == "stdout") {
                json::array frames;
                if (v.get_array().get(frames) != simdjson::SUCCESS) continue;
                for (auto element : frames) {
                    json::value value;
                    json::array frame;
                    std::string_view raw;
                    if (element.get(value) != simdjson::SUCCESS) break;
                    // The frame's raw span is taken here, with its delay and data parsed again
                    // only when Next reaches it.
                    if (value.get_array().get(frame) != simdjson::SUCCESS) continue;  // not [delay, data]
                    if (frame.raw_json().get(raw) != simdjson::SUCCESS) break;
                    m_frames.emplace_back(static_cast<std::uint32_t>(raw.data() - m_doc.data()),
                                          static_cast<std::uint32_t>(raw.size()));
                }
            } else if (key != "term") {  // v1 has no term: a v2 size there is not v1's
                ReadHeaderField(key, v, m_header);
            }
        }
        if (!v1) {
            error = "not an asciicast v1 document";
            return false;
        }
        return true;
    }

    simdjson::padded_string m_doc;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>
        m_frames;  // each [delay, data]'s bytes (a v1 fits 32 bits)
    std::size_t m_next = 0;
    json::parser m_parser;
    RecordingHeader m_header;
    std::uint64_t m_timeUs = 0;
    RawEvent m_raw;
    std::string m_problem;
    ReadingNotes m_notes;
    std::optional<int> m_exitStatus;
};

// The value of the first "version" key in text, when it is one digit.
std::optional<int> VersionInText(std::string_view text) {
    const std::size_t at = text.find("\"version\"");
    if (at == std::string_view::npos) return std::nullopt;
    // Nine is the length of "version" with its quotes; whitespace and a colon may follow it.
    std::size_t i = at + 9;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size() || text[i] < '1' || text[i] > '3') return std::nullopt;
    // One digit only: "version": 1, gives 1, while "version": 12 and "version": "1" give nothing.
    if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') return std::nullopt;
    return text[i] - '0';
}

}  // namespace

std::optional<int> ProbeAsciicast(std::string_view head) {
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
    // After leading whitespace every version starts with '{'.
    if (i >= head.size() || head[i] != '{') return std::nullopt;
    head.remove_prefix(i);
    const std::size_t nl = head.find('\n');
    if (nl != std::string_view::npos) {
        // A whole first line: v2 and v3 are told by parsing it.
        const simdjson::padded_string line(head.substr(0, nl));
        json::parser parser;
        RecordingHeader header;
        // A one-line header of version 2 or 3 is found by the parse; a v1 document's first line,
        // such as a lone "{", fails and falls to the text search.
        if (const int version = ParseHeaderLine(parser, line, line.size() + kPadding, header)) return version;
    }
    // v1 spreads over lines; a first line longer than head is told by its text.
    return VersionInText(head);
}

std::unique_ptr<RecordingReader> OpenAsciicast(std::unique_ptr<ByteStream> stream, std::string& error) {
    char head[4096];
    // A file shorter than 4096 bytes gives fewer; the probe works on what came back.
    const long long n = stream->ReadAt(0, head, sizeof head);
    if (n < 0) {
        error = stream->Problem();
        return nullptr;
    }
    const auto version = ProbeAsciicast({head, static_cast<std::size_t>(n)});
    if (!version) {
        error = "not an asciicast recording";
        return nullptr;
    }
    if (*version == 1) {
        // The v1 reader copies the whole document, so the stream is released when this function
        // returns; the line reader below takes it and reads on demand.
        auto reader = std::make_unique<V1CastReader>();
        if (!reader->Open(*stream, error)) return nullptr;
        return reader;
    }
    auto reader = std::make_unique<LineCastReader>(std::move(stream));
    if (!reader->Open(error)) return nullptr;
    return reader;
}

}  // namespace film
