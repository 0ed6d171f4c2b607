// The states the dialog and the player alone are both checked for, on the fake window system.
// Header-only, for programs that link the fake and the player.
#pragma once

#include "CAnimPlayer.h"
#include "FakeWindowSystem.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// The state after STOP ended playback of an open file: timer off, not playing, the file closed,
// path and display empty.
inline void ExpectStoppedAndClosed(const FakeWindowSystem& fake, const CAnimPlayer& player) {
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_strPath.Str(), "");
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), "");
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT).Str(), "");
}

// The state of "Failed open" for path: the path kept, no file open, the frame length still -1,
// no box and no sound in the log; then PLAY (its button, as the user presses it) and the first
// tick, which runs STOP: with no file open, STOP keeps the path.
inline void ExpectFailedOpenThenStop(FakeWindowSystem& fake, const CAnimPlayer& player,
                                     const std::string& path) {
    const auto logged = [&](const std::string& prefix) {
        return std::any_of(fake.Log().begin(), fake.Log().end(),
                           [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    };
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_strPath.Str(), path);
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), path);
    EXPECT_EQ(player.m_nFrameLines, -1);
    EXPECT_FALSE(logged("MessageBox"));
    EXPECT_FALSE(logged("MessageBeep"));

    fake.Click(IDC_PLAY);
    ASSERT_TRUE(fake.FireTimer());
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_EQ(player.m_strPath.Str(), path) << "STOP with no file open keeps the path";
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), path);
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT).Str(), "");
}
