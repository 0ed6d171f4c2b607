// Animations whose frames line up with the reader's buffer, and the display texts a step and a
// tick must show for a frame's lines. Shared by the player's read-error tests and the fault tables.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Frames of exactly this many bytes start and end on a boundary of the reader's buffer (any
// power of two up to this size), so that a change to the file between two ticks is seen at the
// next tick, never hidden in bytes read ahead.
inline constexpr std::size_t kAlignedFrameBytes = 256 * 1024;
inline constexpr int kAlignedBodyLines = 4;

// Frame k of an aligned animation: the separator "--------" and four body lines that begin with
// tag, k and the line number; exactly kAlignedFrameBytes bytes.
std::string AlignedFrame(char tag, int k);
// Frames first..last of an aligned animation.
std::string AlignedFrames(char tag, int first, int last);

// The lines of one frame's bytes (LF-ended lines, no CR).
std::vector<std::string> FrameLines(const std::string& frame);
// What a step shows: every line followed by CR LF.
std::string StepText(const std::vector<std::string>& lines);
// What a tick shows: CR LF CR LF, then every body line followed by CR LF.
std::string TickText(const std::vector<std::string>& lines);
