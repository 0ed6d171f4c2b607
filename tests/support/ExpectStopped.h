// The state after STOP ended playback of an open file: timer off, not playing, the file closed,
// path and display empty. For any player on the fake window system (the dialog or the player
// alone); header-only, for programs that link the fake and the player.
#pragma once

#include "CAnimPlayer.h"
#include "FakeWindowSystem.h"
#include "resource.h"

#include <gtest/gtest.h>

inline void ExpectStoppedAndClosed(const FakeWindowSystem& fake, const CAnimPlayer& player) {
    EXPECT_FALSE(fake.IsTimerRunning());
    EXPECT_FALSE(player.m_bPlaying);
    EXPECT_FALSE(player.m_bFileOpen);
    EXPECT_FALSE(player.m_file.IsOpen());
    EXPECT_EQ(player.m_strPath.Str(), "");
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT).Str(), "");
    EXPECT_EQ(fake.Text(IDC_FRAME_EDIT).Str(), "");
}
