// The recording fuzzer. Each input is read as an asciicast recording as it is, and after a v1,
// a v2 and a v3 header (so that the bytes reach the event parser whatever they start with).
// For every reader that opens: each output event's bytes are UTF-8, times never go back,
// resizes stay within the sizes taken, the fraction stays within 0 and 1, and Seek back to a
// place from the middle gives the same events again. The input is also written as a JSON string
// by the asciicast writer's escaping, which a reader must give back as UTF-8. And the input is
// read at a line speed, through the VT100 and the ANSI art transforms, with the same checks.
#include "AnsiText.h"
#include "AsciicastReader.h"
#include "CastWriter.h"
#include "LineSpeedReader.h"
#include "VtText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "recording fuzzer: %s\n", what);
    std::abort();
}

bool IsUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 1 ? c : c & (0x7Fu >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0u) != 0x80u) return false;
            cp = cp << 6 | (d & 0x3Fu);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            return false;
        i += n;
    }
    return true;
}

struct Seen {
    film::RecordedEvent event;
    film::RecordingPlace place;
};

std::vector<Seen> ReadAll(film::RecordingReader& reader) {
    constexpr std::size_t kMostEvents = 4096;
    std::vector<Seen> seen;
    Seen s;
    std::uint64_t last = 0;
    while (seen.size() < kMostEvents && reader.Next(s.event, s.place)) {
        if (s.event.timeUs < last) Fail("a time went back");
        last = s.event.timeUs;
        if (s.event.kind == film::RecordedEvent::Kind::output && !IsUtf8(s.event.data))
            Fail("output not UTF-8");
        if (s.event.kind == film::RecordedEvent::Kind::resize &&
            (s.event.cols < 1 || s.event.cols > 1000 || s.event.rows < 1 || s.event.rows > 1000))
            Fail("a resize out of range");
        const double f = reader.Fraction();
        if (!(f >= 0 && f <= 1)) Fail("the fraction out of range");
        seen.push_back(s);
    }
    return seen;
}

void CheckSeek(film::RecordingReader* reader);

void Check(const std::string& bytes) {
    std::string error;
    auto reader = film::OpenAsciicast(film::MemoryStream(bytes), error);
    if (!reader) {
        if (error.empty()) Fail("refused without a reason");
        return;
    }
    const film::RecordingHeader& h = reader->Header();
    if (h.cols < 1 || h.cols > 1000 || h.rows < 1 || h.rows > 1000) Fail("a header size out of range");
    CheckSeek(reader.get());
}

// The bytes at a line speed (from their first byte) through transform.
void CheckLineSpeed(const std::string& bytes, std::unique_ptr<film::StreamTransform> transform) {
    const int fd = ::memfd_create("zentrope-fuzz-recording", MFD_CLOEXEC);
    if (fd < 0) Fail("no memory file");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("cannot write");
    const film::LineSpeed speed(bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) * 40, bytes.size());
    film::LineSpeedReader reader(fd, bytes.size(), speed, {}, std::move(transform));
    CheckSeek(&reader);
}

// Reading all, then again from the middle's place: the same events.
void CheckSeek(film::RecordingReader* reader) {
    const std::vector<Seen> all = ReadAll(*reader);
    if (all.empty()) return;
    const std::size_t from = all.size() / 2;
    reader->Seek(all[from].place);
    const std::vector<Seen> again = ReadAll(*reader);
    if (again.size() < all.size() - from && all.size() < 4096) Fail("fewer events after a seek");
    for (std::size_t i = 0; i < again.size() && from + i < all.size(); ++i) {
        const film::RecordedEvent& a = all[from + i].event;
        const film::RecordedEvent& b = again[i].event;
        if (a.kind != b.kind || a.timeUs != b.timeUs || a.data != b.data || a.cols != b.cols ||
            a.rows != b.rows || !(all[from + i].place == again[i].place))
            Fail("a seek back gave other events");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Check(input);
    Check("{\"version\": 2, \"width\": 80, \"height\": 24}\n" + input);
    Check("{\"version\": 3, \"term\": {\"cols\": 80, \"rows\": 24}}\n" + input);
    Check("{\"version\": 1, \"stdout\": [" + input);
    CheckLineSpeed(input,
                   std::make_unique<film::VtText>(film::VtText::Decide(input, film::Encoding::automatic)));
    CheckLineSpeed(input, std::make_unique<film::AnsiText>(film::Encoding::automatic));
    CheckLineSpeed(input, std::make_unique<film::AnsiText>(film::Encoding::utf8));

    std::string cast = "{\"version\": 2}\n[1, \"o\", ";
    tty::AppendJsonString(cast, input);
    cast += "]\n";
    std::string error;
    auto reader = film::OpenAsciicast(film::MemoryStream(cast), error);
    if (!reader) Fail("the writer's JSON string is not read");
    film::RecordedEvent event;
    film::RecordingPlace place;
    if (!reader->Next(event, place)) Fail("the writer's JSON string gives no event");
    if (!IsUtf8(event.data)) Fail("the writer's JSON string gives back no UTF-8");
    if (IsUtf8(input) && event.data != input) Fail("UTF-8 written as a JSON string came back changed");
    return 0;
}
