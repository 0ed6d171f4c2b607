// The check that both the film fuzzer and the emulation fuzzer make of what our screen wrote to
// a terminal: only the bytes of our own sequences and text, never a film's control.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

[[noreturn]] inline void FailTerminalBytes(const char* what) {
    std::fprintf(stderr, "screen bytes: %s\n", what);
    std::abort();
}

// What our screen wrote: no control byte but those of our own sequences.
inline void CheckTerminalBytes(const std::string& out) {
    bool inRegion = false;  // between a scroll region's setting and its reset
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b) {
            // Ours: ESC [ digits ; digits H, ESC [ digits C (on along a row), a style, the
            // full-redraw prefix, a scroll region set (ESC [ top ; bottom r) and reset (ESC [ r),
            // and inside a region the reverse index ESC M.
            std::size_t j = i + 1;
            if (j < out.size() && out[j] == 'M' && inRegion) {
                i = j;
                continue;
            }
            if (j >= out.size() || out[j] != '[') FailTerminalBytes("an ESC that is not ours reached the terminal");
            ++j;
            const std::size_t parameters = j;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
            if (j >= out.size()) FailTerminalBytes("a sequence cut short");
            if (out[j] == 'r') {
                inRegion = j > parameters;
            } else if (out[j] != 'H' && out[j] != 'C' && out[j] != 'J' && out[j] != 'm') {
                FailTerminalBytes("a foreign sequence");
            }
            i = j;
            continue;
        }
        if (c == '\n' && inRegion) continue;  // a line feed scrolls the region
        if (c < 0x20 || c == 0x7F) FailTerminalBytes("a control byte reached the terminal");
        if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0) {
            FailTerminalBytes("a C1 control reached the terminal");
        }
    }
    if (inRegion) FailTerminalBytes("a scroll region was left set");
}

}  // namespace fuzzcheck
