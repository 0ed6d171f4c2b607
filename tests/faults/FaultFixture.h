// The main dialog on the fake window system, over real files in a temporary folder, with the
// helpers the fault tables share (animations whose frames line up with the reader's buffer and
// the display texts a step and a tick must show come from tests/support).
#pragma once

#include "AlignedFrames.h"
#include "CAnimDlg.h"
#include "FakeWindowSystem.h"
#include "PlayToStop.h"
#include "PlayerExpectations.h"
#include "TempFiles.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
