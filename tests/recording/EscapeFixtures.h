// Fixtures of the escape-code film tests, written by the tests: a VT100 animation and ANSI art
// with its SAUCE record, made from a seed so that every run draws the same.
#pragma once

#include "SauceBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace recordingtest {

// A shape turning in the middle of an 80x24 screen, drawn with cursor moves, around the
// things a VT100 animation uses: bare LFs, a scroll region, DEC line drawing through ESC ( 0
// and through SO/SI, double-height lines, a reverse-screen flash, and UTF-8 characters of two
// to four bytes and CR LFs (which the frames' fixed byte boundaries cut through).
inline std::string VtAnimation(int turns) {
    static const char* const kSpokes[] = {"|", "/", "-", "\\"};
    std::string out = "\x1b[2J\x1b[H\x1b)0";
    std::uint32_t seed = 4242;
    for (int t = 0; t < turns; ++t) {
        seed = seed * 1103515245u + 12345u;
        const int r = 8 + static_cast<int>((seed >> 16) % 8);
        const int c = 30 + static_cast<int>((seed >> 8) % 20);
        for (int arm = 1; arm <= 3; ++arm) {
            out += "\x1b[" + std::to_string(r) + ";" + std::to_string(c + arm) + "H";
            out += kSpokes[(t + arm) % 4];
        }
        switch (t % 9) {
            case 0:
                out +=
                    "\x1b[1;1Htitle line\nsecond line, a bare LF before it\ncaf\xc3\xa9 "
                    "\xe2\x94\x80\xe2\x94\x80 "
                    "\xf0\x9f\x98\x80\n";
                break;
            case 1:
                out += "\x1b[18;22r\x1b[22;1Hscrolling in a region\n\x1b[7mreverse\x1b[0m\n\x1b[r";
                break;
            case 2:
                out += "\x1b[3;60H\x1b(0lqqqk\x1b[4;60Hx   x\x1b[5;60Hmqqqj\x1b(B";
                break;
            case 3:
                out += "\x1b[20;1H\x1b#3BIG\x1b[21;1H\x1b#4BIG\x1b[22;1H\x1b#5";
                break;
            case 4:
                out += "\x1b[6;60H\x0elqk\x0f box \x0etwu\x0f";
                break;
            case 5:
                out += "\x1b[?5h\x1b[24;1Hflash\x1b[?5l";
                break;
            case 6:
                out += "\x1b[1;33;44m\xc3\xa9t\xc3\xa9 \xe2\x96\x88\xe2\x96\x88\x1b[0m";
                break;
            case 7:
                out += "\x1b[12;1H\x1b[2K" + std::string(static_cast<std::size_t>(t % 70), '.') + "\r\n";
                break;
            default:
                out += "\x1b[" + std::to_string(1 + t % 24) + ";" + std::to_string(1 + t % 70) + "Hturn " +
                       std::to_string(t);
        }
    }
    return out;
}

// ANSI art of rows lines in CP437, drawn line by line: blocks and shades, bright colours through
// bold, blink (iCE backgrounds when the SAUCE says so), a line filling all 80 columns before a
// CR LF, cursor moves and saves, a clear of the screen and a music sequence.
inline std::string AnsiArt(int rows) {
    std::string out = "\x1b[0m\x1b[2J";
    std::uint32_t seed = 777;
    for (int r = 0; r < rows; ++r) {
        seed = seed * 1664525u + 1013904223u;
        const int colour = static_cast<int>((seed >> 12) % 8);
        switch (r % 7) {
            case 0:
                out += "\x1b[1;3" + std::to_string(colour) + "m";
                for (int i = 0; i < 80; ++i) out.push_back(static_cast<char>(0xB0 + i % 3));
                break;  // a full line: the console wraps at once, so the CR LF leaves a blank line
            case 1:
                out += "\x1b[0;5;4" + std::to_string(colour) + "mblink\xdb\xdb\xdb\x1b[0m";
                break;
            case 2:
                out += "\x1b[10C\x01\x02\x03\x04\x05\x06 glyphs \x7f \xc9\xcd\xbb";
                break;
            case 3:
                out += "\x1b[s\x1b[3;70Hsaved\x1b[u\x1b[36mback\x1b[m";
                break;
            case 4:
                out +=
                    "\x1b[MF T120 O3 L8 G G G L2 E\x0e"
                    "after music";
                break;
            case 5:
                out += "\x1b[1;37;41m\xdc\xdf\xdb\xde\xdd\x1b[0m tab\there";
                break;
            default:
                out += "line " + std::to_string(r) + " \x1b[1;3" + std::to_string(colour) + "m\xfe\x1b[0m";
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace recordingtest
