// ttyrec bytes made from records, for the tests that write recordings: records of seconds,
// microseconds and length (little-endian 32-bit numbers), then the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recordingtest {

struct Record {
    std::uint64_t timeUs;
    std::string bytes;
};

inline void AppendLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The records as a ttyrec file, its clock starting at an epoch second of its own.
inline std::string TtyrecBytes(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        const std::uint64_t abs = 1700000000ull * 1000000 + r.timeUs;
        AppendLe32(out, static_cast<std::uint32_t>(abs / 1000000));
        AppendLe32(out, static_cast<std::uint32_t>(abs % 1000000));
        AppendLe32(out, static_cast<std::uint32_t>(r.bytes.size()));
        out += r.bytes;
    }
    return out;
}

}  // namespace recordingtest
