#include "TtyrecReader.h"

#include "StreamText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace film {

namespace {

// Bytes are read as unsigned so a high byte does not sign-extend before shifting. Byte 0 is the
// least significant.
std::uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) | static_cast<std::uint32_t>(u[1]) << 8 |
           static_cast<std::uint32_t>(u[2]) << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

// Seconds times a million plus microseconds. In 64 bits this cannot overflow, since 2^32 seconds
// times a million is far below 2^64.
std::uint64_t AbsUs(const char* header) {
    return std::uint64_t{Le32(header)} * 1000000 + Le32(header + 4);
}

// How many bytes a UTF-8 sequence that starts with lead takes (0: not a lead byte).
std::size_t SequenceLength(unsigned char lead) {
    // 0xC0 and 0xC1 only start overlong forms, and leads above 0xF4 go past U+10FFFF, so they
    // count as no lead.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The bytes at the end of text that start a UTF-8 sequence it does not finish, and how many
// more that sequence needs.
std::pair<std::size_t, std::size_t> UnfinishedTail(std::string_view text) {
    // Looks back at most three bytes, past continuation bytes, for a lead. For text ending E2 82,
    // back 1 is a continuation and back 2 is E2 with length 3, giving (2, 1). A finished sequence
    // or a byte that is no lead gives (0, 0).
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (IsContinuation(byte)) continue;
        const std::size_t length = SequenceLength(byte);
        return length > back ? std::make_pair(back, length - back)
                             : std::make_pair(std::size_t{0}, std::size_t{0});
    }
    return {0, 0};
}

}  // namespace

bool TtyrecReader::Probe(std::string_view bytes, std::uint64_t fileSize) {
    // Both the sample and the whole file must hold at least one full header.
    if (bytes.size() < kHeaderBytes || fileSize < kHeaderBytes) return false;
    const std::uint32_t usec = Le32(bytes.data() + 4);
    const std::uint32_t length = Le32(bytes.data() + 8);
    if (usec >= 1000000 || length == 0 || length > kMaxRecordBytes) return false;
    // A truncated first record is still one, as long as it is not all the file claims.
    const std::uint64_t second = kHeaderBytes + std::uint64_t{length};
    // The second header is only checked when the sample holds all of it. With a first length of
    // 100, it starts at byte 112 and needs 124 bytes.
    if (second + kHeaderBytes <= bytes.size()) {
        const char* next = bytes.data() + second;
        // A second record longer than any is the last one, cut short, or no ttyrec.
        const std::uint64_t nextEnd = second + kHeaderBytes + std::uint64_t{Le32(next + 8)};
        // An oversized second length is tolerated only when that record would run past fileSize,
        // as a cut-short last record does.
        if (Le32(next + 4) >= 1000000 || (Le32(next + 8) > kMaxRecordBytes && nextEnd <= fileSize))
            return false;
        const std::uint64_t a = AbsUs(bytes.data());
        const std::uint64_t b = AbsUs(next);
        // Within a day of each other, in either direction (clocks do step back).
        const std::uint64_t day = 86400ull * 1000000;
        if ((b > a ? b - a : a - b) > day) return false;
    }
    return true;
}

std::optional<std::pair<int, int>> TtyrecReader::FindSizeRequest(std::string_view bytes) {
    std::optional<std::pair<int, int>> found;
    std::size_t at = 0;
    // Every match is parsed and a later valid one replaces an earlier one, so the last one wins.
    // The search resumes after the four introducer bytes already consumed.
    while ((at = bytes.find("\x1b[8;", at)) != std::string_view::npos) {
        at += 4;
        long numbers[2] = {0, 0};
        int which = 0;
        std::size_t i = at;
        bool ok = false;
        // At most 16 bytes after the introducer are read, and a number above 100000 stops the
        // parse. So the longs cannot overflow, and a request whose t lies further away is dropped.
        for (; i < bytes.size() && i < at + 16; ++i) {
            const char c = bytes[i];
            if (c >= '0' && c <= '9') {
                numbers[which] = numbers[which] * 10 + (c - '0');
                if (numbers[which] > 100000) break;
            } else if (c == ';' && which == 0) {
                which = 1;
            } else {
                // Only a t after the second number completes the request. Any other byte,
                // including a second semicolon, rejects this match.
                ok = c == 't' && which == 1;
                break;
            }
        }
        if (ok && numbers[0] > 0 && numbers[1] > 0) {
            // The request gives rows first, so ESC [ 8 ; 24 ; 80 t fills numbers with {24, 80} and
            // returns {80, 24}.
            found = std::pair<int, int>{static_cast<int>(numbers[1]), static_cast<int>(numbers[0])};
        }
    }
    return found;  // cols, rows
}

// The window spans a header plus the largest record plus one byte, so one At call sees a whole
// record and can show that it runs longer. m_stream is declared before m_window and m_fileSize, so
// it is set before they use it.
TtyrecReader::TtyrecReader(std::unique_ptr<ByteStream> stream)
    : m_stream(std::move(stream)),
      m_window(*m_stream, kHeaderBytes + kMaxRecordBytes + 1),
      m_fileSize(m_stream->Size()) {}

TtyrecReader::~TtyrecReader() = default;

std::unique_ptr<TtyrecReader> TtyrecReader::Open(int fd, std::optional<std::pair<int, int>> size,
                                                 std::string& error, Encoding encoding) {
    std::unique_ptr<ByteStream> stream = DescriptorStream(fd, error);
    if (!stream) return nullptr;
    return Open(std::move(stream), size, error, encoding);
}

std::unique_ptr<TtyrecReader> TtyrecReader::Open(std::unique_ptr<ByteStream> stream,
                                                 std::optional<std::pair<int, int>> size, std::string& error,
                                                 Encoding encoding) {
    std::unique_ptr<TtyrecReader> reader(new TtyrecReader(std::move(stream)));
    std::string header(reader->Bytes(0, kHeaderBytes));
    // Open only needs a whole first header with microseconds below a million. Lengths are checked
    // record by record in Next.
    if (header.size() < kHeaderBytes || Le32(header.data() + 4) >= 1000000) {
        error = "holds no ttyrec record";
        return nullptr;
    }
    // Times count from the first record, wherever reading starts.
    reader->m_firstAbsUs = AbsUs(header.data());
    // The sampling reads go through Bytes and may set m_problem. Clearing it here and after the
    // size scan lets Next start reading anyway.
    reader->m_encoding = StreamText::Decide(reader->FirstOutput(StreamText::kSampleBytes), encoding);
    reader->m_problem.clear();
    if (size) {
        reader->m_header.cols = size->first;
        reader->m_header.rows = size->second;
        // A given size also turns off resize events, so requests in the stream never override it.
        reader->m_followSize = false;
    } else {
        // The scan is capped at 64 KiB of the first record's data. Bytes returns fewer where the
        // stream holds less.
        const std::uint32_t length = std::min<std::uint32_t>(Le32(header.data() + 8), 64 * 1024);
        if (const auto found = FindSizeRequest(reader->Bytes(kHeaderBytes, length))) {
            reader->m_header.cols = found->first;
            reader->m_header.rows = found->second;
        }
        reader->m_problem.clear();
    }
    // Sampling and scanning moved the window, so it goes back to offset 0 for Next.
    reader->m_window.Seek(0);
    return reader;
}

// Concatenates record data from the start until bytes are gathered. It stops at the scan limit, at
// a bad or short header, or at a record cut short. So a stream of many empty records costs at most
// kSampleScanBytes of headers.
std::string TtyrecReader::FirstOutput(std::size_t bytes) {
    std::string output;
    std::uint64_t at = 0;
    while (output.size() < bytes && at < kSampleScanBytes) {
        const std::string_view header = Bytes(at, kHeaderBytes);
        if (header.size() < kHeaderBytes) break;
        const std::uint32_t length = Le32(header.data() + 8);
        if (Le32(header.data() + 4) >= 1000000 || length > kMaxRecordBytes) break;
        // Only as much of a record as is still needed is read, though at still advances past the
        // whole record.
        const std::size_t take = std::min<std::size_t>(length, bytes - output.size());
        const std::string_view data = Bytes(at + kHeaderBytes, take);
        if (data.size() < take) break;  // a truncated record: what was read before it decides
        output += data;
        at += kHeaderBytes + length;
    }
    return output;
}

std::string TtyrecReader::Text(std::string bytes, std::uint64_t next) {
    std::string utf8;
    StreamText text(m_encoding);
    // Any encoding other than UTF-8 converts this record alone with a fresh StreamText and borrows
    // nothing from neighbours.
    if (m_encoding != Encoding::utf8) {
        text.Convert(bytes, utf8);
        text.Finish(utf8);
        return utf8;
    }
    // The continuation bytes this record starts with finish the character the record before it
    // began: that record has them already.
    std::size_t skip = 0;
    while (skip < 3 && skip < bytes.size() && IsContinuation(static_cast<unsigned char>(bytes[skip]))) ++skip;
    // And a character this record begins is finished from the start of the next one.
    const auto [tail, missing] = UnfinishedTail(bytes);
    if (missing > 0) {
        const std::string_view header = Bytes(next, kHeaderBytes);
        // Bytes are borrowed only when the next header is whole and its record is long enough to
        // hold the missing bytes. Of those, only leading continuation bytes are taken, which are
        // the same bytes the next record's own Text call skips.
        if (header.size() == kHeaderBytes && Le32(header.data() + 8) >= missing) {
            const std::string_view head = Bytes(next + kHeaderBytes, missing);
            std::size_t n = 0;
            while (n < head.size() && IsContinuation(static_cast<unsigned char>(head[n]))) ++n;
            bytes.append(head.data(), n);
        }
    }
    // skip is capped by the size, so substr never starts past the end.
    text.Convert(std::string_view(bytes).substr(std::min(skip, bytes.size())), utf8);
    text.Finish(utf8);
    return utf8;
}

// The window may hand back more than asked, so the view is cut to n. A short result with no window
// problem just means the stream ended.
std::string_view TtyrecReader::Bytes(std::uint64_t offset, std::size_t n) {
    const std::string_view got = m_window.At(offset, n);
    if (got.size() < n && !m_window.Problem().empty()) m_problem = m_window.Problem();
    return got.substr(0, n);
}

bool TtyrecReader::Next(RecordedEvent& event, RecordingPlace& place) {
    // A resize emitted by the previous call is followed by its record's output. That output was
    // already read and converted, so it is returned before any problem check.
    if (m_outputPending) {
        m_outputPending = false;
        event = std::move(m_pending);
        place = m_pendingPlace;
        return true;
    }
    if (!m_problem.empty()) return false;
    // A plain file is read as long as it was when opened (a file that grows later, as it was); a
    // compressed one as far as it goes.
    const std::uint64_t left = m_fileSize == 0 ? UINT64_MAX : m_fileSize - std::min(m_fileSize, m_offset);
    // Capping the header at left makes a plain file that grew after opening end where it ended
    // then.
    const std::string_view headerBytes =
        Bytes(m_offset, kHeaderBytes)
            .substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderBytes, left)));
    // Zero bytes is a clean end. From 1 to 11 bytes is a cut header, noted unless a read failure
    // explains it.
    if (headerBytes.size() < kHeaderBytes) {
        if (!headerBytes.empty() && m_problem.empty()) {
            m_notes.Note("cut header", m_offset,
                         "last header cut: " + std::to_string(headerBytes.size()) + " of 12 bytes");
        }
        return false;
    }
    char header[kHeaderBytes];
    std::memcpy(header, headerBytes.data(), kHeaderBytes);
    const std::uint32_t length = Le32(header + 8);
    // What the stream holds of the record, or a byte more than any record.
    const std::uint64_t room =
        std::min<std::uint64_t>(left - kHeaderBytes, kMaxRecordBytes + std::uint64_t{1});
    // left is at least kHeaderBytes here, so the subtraction cannot wrap. An oversized length
    // passes only when at most kMaxRecordBytes bytes follow the header, as in a cut last record.
    // With an unknown size, room is always kMaxRecordBytes plus one, so such a length is rejected.
    if (Le32(header + 4) >= 1000000 || (length > kMaxRecordBytes && room > kMaxRecordBytes)) {
        m_problem = "a broken ttyrec record at byte " + std::to_string(m_offset);
        return false;
    }
    const std::string_view dataBytes =
        Bytes(m_offset + kHeaderBytes, static_cast<std::size_t>(std::min<std::uint64_t>(length, room)));
    if (!m_problem.empty()) return false;
    if (length > kMaxRecordBytes && dataBytes.size() > kMaxRecordBytes) {
        m_problem = "a broken ttyrec record at byte " + std::to_string(m_offset);
        return false;
    }
    // A cut record is still played. m_offset advances by the full length, so the next call finds
    // no header and ends.
    if (dataBytes.size() < length) {
        m_notes.Note("cut record", m_offset,
                     "last record cut: played " + std::to_string(dataBytes.size()) + " of " +
                         std::to_string(length) + " bytes");
    }
    std::string data(dataBytes);
    const std::uint64_t abs = AbsUs(header);
    // Times count from m_firstAbsUs and are clamped to the previous time, so a stamp before the
    // first or a clock step back repeats the last time. For example, with the first stamp at
    // 1000.5 s and the last time at 2 s, a stamp of 1001 s gives max(0.5 s, 2 s), which is 2 s.
    const std::uint64_t time = std::max(abs > m_firstAbsUs ? abs - m_firstAbsUs : 0, m_lastTimeUs);
    // The place stores the record's offset and the time before it, so after a Seek the same clamp
    // yields the same time.
    place = {m_offset, m_lastTimeUs};
    m_offset += kHeaderBytes + length;
    m_lastTimeUs = time;

    RecordedEvent output;
    output.kind = RecordedEvent::Kind::output;
    output.timeUs = time;
    // By now m_offset is where the next record starts, which Text needs in order to borrow that
    // record's continuation bytes.
    output.data = Text(std::move(data), m_offset);
    // The request is looked for in the converted UTF-8, and only when no size was given at Open.
    const auto size = m_followSize ? FindSizeRequest(output.data) : std::nullopt;
    if (size) {
        // The resize goes out first, at the record's time. The output waits in m_pending with the
        // same place for the next call.
        event = RecordedEvent{RecordedEvent::Kind::resize, time, {}, size->first, size->second};
        m_pending = std::move(output);
        m_pendingPlace = place;
        m_outputPending = true;
        return true;
    }
    event = std::move(output);
    return true;
}

void TtyrecReader::Seek(const RecordingPlace& place) {
    m_window.Seek(place.offset);
    m_offset = place.offset;
    m_lastTimeUs = place.timeUs;
    // A pending output and a problem both belong to the old position, so both are dropped.
    m_outputPending = false;
    m_problem.clear();
}

double TtyrecReader::Fraction() const {
    // Progress is the stream's own measure at the next record's offset.
    return m_stream->Fraction(m_offset);
}

}  // namespace film
