// TtyrecReader: a ttyrec recording, records of three little-endian 32-bit numbers (seconds,
// microseconds, length) and then that many bytes of terminal output. Times are made relative
// to the first record and never go backwards. The size is 80x24 unless the options give one, or
// the stream sets it with ESC [ 8 ; rows ; cols t: found in the first record, it is the header's
// size; found in any record, it is a resize event just before that record's output (both at the
// record's place, so a seek to the record gives both again).
//
// The bytes are UTF-8, or CP437 when the first 64 KiB of output are not valid UTF-8 (decided
// once, at Open, from the records in the first kSampleScanBytes of the stream, so that a stream
// of empty records is not read to its end; an encoding given wins), and reach the emulator as
// UTF-8. A UTF-8 character split between two records is made whole in the first: its record
// borrows the continuation bytes from the start of the next, which skips them. So each record
// converts alone, and a seek to any record gives the same text as reading up to it.
//
// The records are read through a StreamWindow, a slice of the stream at a time. A last record
// cut short is played as far as it goes, and a last header cut short ends the recording; both are
// said (Warning()). A record longer than kMaxRecordBytes is a problem, unless it is that last one.
#pragma once

#include "ByteStream.h"
#include "ReadingNotes.h"
#include "Recording.h"
#include "StreamWindow.h"
#include "TextPicture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace film {

class TtyrecReader : public RecordingReader {
public:
    static constexpr std::uint32_t kMaxRecordBytes = 64u * 1024 * 1024;
    static constexpr std::size_t kHeaderBytes = 12;
    static constexpr std::size_t kSampleScanBytes = 1u << 20;

    // Reads stream (a file, plain or compressed alike, or memory); nullptr with error when it
    // holds no ttyrec record. size: --size, which the stream's own size does not override.
    static std::unique_ptr<TtyrecReader> Open(std::unique_ptr<ByteStream> stream,
                                              std::optional<std::pair<int, int>> size, std::string& error,
                                              Encoding encoding = Encoding::automatic);
    // The same on the regular file open on fd, which the reader takes.
    static std::unique_ptr<TtyrecReader> Open(int fd, std::optional<std::pair<int, int>> size,
                                              std::string& error, Encoding encoding = Encoding::automatic);
    ~TtyrecReader() override;

    // Whether bytes, the start of a file of fileSize bytes, look like a ttyrec: a plausible first
    // record header (microseconds below a million, a length of at most kMaxRecordBytes), and a
    // plausible second one when the bytes reach it (its time within a day of the first, a length
    // of at most kMaxRecordBytes unless it is the file's last record, cut short).
    static bool Probe(std::string_view bytes, std::uint64_t fileSize);
    // Finds ESC [ 8 ; rows ; cols t in bytes; the last one wins.
    static std::optional<std::pair<int, int>> FindSizeRequest(std::string_view bytes);

    const RecordingHeader& Header() const override { return m_header; }
    bool Next(RecordedEvent& event, RecordingPlace& place) override;
    void Seek(const RecordingPlace& place) override;
    const std::string& Problem() const override { return m_problem; }
    const std::string& Warning() const override { return m_notes.Text(); }
    double Fraction() const override;
    Encoding TextEncoding() const { return m_encoding; }

private:
    explicit TtyrecReader(std::unique_ptr<ByteStream> stream);
    // The n bytes at offset, fewer where the stream ends or a read fails (m_problem then says why).
    std::string_view Bytes(std::uint64_t offset, std::size_t n);
    // The output of the first records, up to bytes of it, from the first kSampleScanBytes.
    std::string FirstOutput(std::size_t bytes);
    // A record's bytes as UTF-8; next is where the record after it starts.
    std::string Text(std::string bytes, std::uint64_t next);

    std::unique_ptr<ByteStream> m_stream;
    StreamWindow m_window;
    ReadingNotes m_notes;
    std::uint64_t m_fileSize;  // 0 while unknown (a compressed stream)
    RecordingHeader m_header;
    bool m_followSize = true;
    Encoding m_encoding = Encoding::utf8;
    std::string m_problem;
    std::uint64_t m_offset = 0;      // the next record
    std::uint64_t m_lastTimeUs = 0;  // the time of the record before it
    std::uint64_t m_firstAbsUs = 0;
    // A record that set the size gives its resize first, then its output.
    bool m_outputPending = false;
    RecordedEvent m_pending;
    RecordingPlace m_pendingPlace;
};

}  // namespace film
