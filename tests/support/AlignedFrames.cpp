/*
 * Builds animations of frames that are exactly kAlignedFrameBytes long and works out what a step
 * and a tick display for a frame. AlignedFrames joins AlignedFrame for an inclusive range.
 * FrameLines splits one frame's bytes back into lines, and StepText and TickText turn those into
 * display text.
 */
#include "AlignedFrames.h"

std::string AlignedFrame(char tag, int k) {
    std::string frame = "--------\n";
    const std::size_t body = kAlignedFrameBytes - frame.size();
    const std::size_t each = body / kAlignedBodyLines;
    for (int j = 0; j < kAlignedBodyLines; ++j) {
        // Every line but the last gets the same size, and the last takes the remainder: 262144 - 9
        // = 262135 body bytes, each = 65533, last = 262135 - 3 * 65533 = 65536.
        const std::size_t size = j + 1 < kAlignedBodyLines ? each : body - each * (kAlignedBodyLines - 1);
        // Appended piece by piece: GCC 12 at -O3 sees a false overlap in the chain of operator+.
        std::string line(1, tag);
        line += std::to_string(k);
        line += " line ";
        line += std::to_string(j);
        line += ' ';
        // Each size includes the LF appended after it, hence size - 1. resize pads with a letter
        // chosen from k and j, so neighbouring frames and lines differ.
        line.resize(size - 1, static_cast<char>('a' + (k + j) % 26));
        frame += line;
        frame += '\n';
    }
    return frame;
}

std::string AlignedFrames(char tag, int first, int last) {
    std::string s;
    for (int k = first; k <= last; ++k) {
        s += AlignedFrame(tag, k);
    }
    return s;
}

std::vector<std::string> FrameLines(const std::string& frame) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < frame.size()) {
        const std::size_t lf = frame.find('\n', start);
        // When no LF remains, substr takes the rest, so a last line without LF is kept; a final LF
        // adds no empty line.
        lines.push_back(frame.substr(start, lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::string StepText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::string TickText(const std::vector<std::string>& lines) {
    std::string text = "\r\n\r\n";
    // Index 0, the separator, is skipped.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += lines[i] + "\r\n";
    }
    return text;
}
