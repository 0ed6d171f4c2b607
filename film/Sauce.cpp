/*
 * Reads the SAUCE record from a file's last bytes. It checks the record's ID, cuts its text
 * fields, reads its little-endian numbers, then steps back past an optional comment block and a
 * 0x1A to find where the art ends.
 */
#include "Sauce.h"

namespace film {

namespace {

// Cuts at the first NUL, then trailing spaces; "Art\0\0" and "Art   " both give "Art".
std::string Field(std::string_view record, std::size_t at, std::size_t bytes) {
    std::string_view field = record.substr(at, bytes);
    const std::size_t nul = field.find('\0');
    if (nul != std::string_view::npos) field = field.substr(0, nul);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return std::string(field);
}

// Low byte first: 0x50 0x00 gives 80.
std::uint16_t Le16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

}  // namespace

std::optional<Sauce> Sauce::Parse(std::string_view tail, std::uint64_t fileSize) {
    // A tail longer than the file cannot be its end.
    if (tail.size() < kRecordBytes || fileSize < tail.size()) return std::nullopt;
    const std::string_view record = tail.substr(tail.size() - kRecordBytes);
    if (record.substr(0, 7) != "SAUCE00") return std::nullopt;
    Sauce sauce;
    sauce.title = Field(record, 7, 35);
    sauce.author = Field(record, 42, 20);
    sauce.group = Field(record, 62, 20);
    sauce.dataType = static_cast<std::uint8_t>(record[94]);
    sauce.fileType = static_cast<std::uint8_t>(record[95]);
    sauce.width = Le16(record, 96);
    sauce.lines = Le16(record, 98);
    const auto comments = static_cast<unsigned char>(record[104]);
    // Only bit 0 of TFlags is read.
    sauce.iceColors = (static_cast<unsigned char>(record[105]) & 1) != 0;

    std::size_t before = tail.size() - kRecordBytes;  // where the record starts, in tail
    const std::size_t block = 5 + std::size_t{comments} * kCommentLineBytes;
    // A comment count the file does not back with a "COMNT" block is ignored, as readers do.
    if (comments > 0 && before >= block && tail.substr(before - block, 5) == "COMNT") before -= block;
    if (before > 0 && tail[before - 1] == '\x1a') --before;
    // E.g. fileSize 1000, a 200-byte tail, one comment line: block is 69 and before is 72. "COMNT"
    // at 3 makes before 3, and a 0x1A at 2 makes it 2, so artBytes is 1000 - 198 = 802.
    sauce.artBytes = fileSize - (tail.size() - before);
    return sauce;
}

}  // namespace film
