// Sauce: the record that ANSI art carries at its end, read from the file's last bytes.
//
// The record is the last 128 bytes and starts "SAUCE00": title (35 bytes), author (20), group
// (20), date (8, CCYYMMDD), the file's size (32-bit little-endian), data type and file type (1
// and 1 for ANSI, 1 and 2 for an ANSImation), TInfo1 to TInfo4 (16-bit little-endian; for ANSI
// the width and the number of lines), the number of comment lines, TFlags (bit 0: iCE colours,
// bright backgrounds instead of blink) and 22 bytes of font name. A comment block, "COMNT" and
// 64 bytes a line, may stand before it, and a 0x1A (the DOS end of file) before that: none of
// it is art, so the art ends where the first of them starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace film {

struct Sauce {
    static constexpr std::size_t kRecordBytes = 128;
    static constexpr std::size_t kCommentLineBytes = 64;
    static constexpr std::size_t kMaxCommentLines = 255;
    // The most of a file's end that holds a record with its comments and the 0x1A.
    static constexpr std::size_t kMaxTailBytes = kRecordBytes + 5 + kMaxCommentLines * kCommentLineBytes + 1;

    std::string title;   // CP437, trailing spaces and NULs cut
    std::string author;  // likewise
    std::string group;   // likewise
    std::uint8_t dataType = 0;
    std::uint8_t fileType = 0;
    std::uint16_t width = 0;  // TInfo1; 0: not given
    std::uint16_t lines = 0;  // TInfo2; 0: not given
    bool iceColors = false;
    std::uint64_t artBytes = 0;  // where the art ends: before the 0x1A, the comments and the record

    bool IsAnsimation() const { return dataType == 1 && fileType == 2; }

    // The record at the end of tail, the last bytes of a file of fileSize bytes (at most
    // kMaxTailBytes of it are needed); nullopt when there is none.
    static std::optional<Sauce> Parse(std::string_view tail, std::uint64_t fileSize);
};

}  // namespace film
