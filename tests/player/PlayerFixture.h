// A CAnimPlayer on the fake window system, with just the wiring the player needs from its
// window half: the three exchanged controls, timer ticks, the slider release, the end, and the
// PLAY and STEP buttons (a step's read error reaches its box through the dispatcher, as in the
// dialog).
#pragma once

#include "FakeWindowSystem.h"
#include "Resources.h"
#include "TempFiles.h"
#include "WindowFrames.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CPlayerOnFake : public windowframes::CFramePlayer {
public:
    using CFramePlayer::CFramePlayer;

protected:
    DECLARE_MESSAGE_MAP()
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.Create());
        player.m_sliderDelay.SetRangeMax(500);
        player.m_sliderDelay.SetRangeMin(10);
        fake.TakeLog();
    }
    void TearDown() override { player.DestroyWindow(); }

    // Chooses the file through the file dialog, as the user does.
    void Choose(const std::string& path) {
        fake.OnNextFileDialog(CString(path));
        player.OnBrowse();
    }
    std::string Open(const std::string& content, const std::string& name = "anim.txt") {
        const std::string path = dir.Write(name, content);
        Choose(path);
        return path;
    }
    std::string Display() const { return fake.Text(IDC_FRAME_EDIT).Str(); }
    std::string PathBox() const { return fake.Text(IDC_PATH_EDIT).Str(); }

    FakeWindowSystem fake{ZentropeResources(), "zentrope-test"};
    CPlayerOnFake player{fake};
    TempDir dir;
};
