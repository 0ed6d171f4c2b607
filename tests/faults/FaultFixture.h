// The main dialog on the fake window system, over real files in a temporary folder, with the
// helpers the fault tables share: animations whose frames line up with the reader's buffer, the
// display texts a step and a tick must show, and a read seam that fails on demand.
#pragma once

#include "CAnimDlg.h"
#include "CStdioFile.h"
#include "FakeWindowSystem.h"
#include "TempFiles.h"
#include "resource.h"

#include <gtest/gtest.h>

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

// Read seam: the next n read() calls of the file layer fail with EIO; then reading is normal.
void FailNextReads(int n);
// Read calls that failed since the test began.
int FailedReads();

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Chooses path in the file dialog, as the user does.
    void Choose(const std::string& path);
    // Ticks timer 1 until it stops (at most limit ticks); returns the display after each tick that
    // left it running, i.e. the frames shown.
    std::vector<std::string> PlayToStop(int limit = 1000);

    std::string Display() const { return fake.Text(IDC_FRAME_EDIT).Str(); }
    std::string PathBox() const { return fake.Text(IDC_PATH_EDIT).Str(); }
    // Log entries that start with prefix.
    std::vector<std::string> LogEntries(const std::string& prefix) const;

    // The state of "Failed open" (a path that did not open), then the tick that stops.
    void ExpectFailedOpenThenStop(const std::string& path);
    // The state after STOP ended playback of an open file.
    void ExpectStoppedAndClosed();

    FakeWindowSystem fake{ZentropeResources(), "zentrope"};
    CAnimDlg dlg{fake};
    TempDir dir;
};
