// The end of a piece of ANSI art as the tests write it: the 0x1A, the comment block and the
// SAUCE record (title, author, group, file type, width, lines, flags).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recordingtest {

struct SauceFields {
    std::string title;
    std::string author;
    std::string group;
    unsigned char fileType = 1;  // 2: an ANSImation
    std::uint16_t width = 80;
    std::uint16_t lines = 0;
    unsigned char flags = 0;  // bit 0: iCE colours
    std::vector<std::string> comments;
};

// The 0x1A, the comment block and the SAUCE record that end a piece of ANSI art.
inline std::string SauceBytes(const SauceFields& f) {
    const auto field = [](std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    };
    std::string out = "\x1a";
    if (!f.comments.empty()) {
        out += "COMNT";
        for (const std::string& line : f.comments) out += field(line, 64);
    }
    std::string record = "SAUCE00";
    record += field(f.title, 35) + field(f.author, 20) + field(f.group, 20) + "20261217";
    record += std::string(4, '\0');  // the file size, which readers do not trust
    record.push_back('\x01');
    record.push_back(static_cast<char>(f.fileType));
    for (const std::uint16_t v : {f.width, f.lines, std::uint16_t{0}, std::uint16_t{0}}) {
        record.push_back(static_cast<char>(v & 0xFF));
        record.push_back(static_cast<char>(v >> 8));
    }
    record.push_back(static_cast<char>(f.comments.size()));
    record.push_back(static_cast<char>(f.flags));
    record += std::string(22, '\0');
    return out + record;
}

}  // namespace recordingtest
