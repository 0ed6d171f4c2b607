// The frames the window's player shows for a file, on the fake window system: the file is
// chosen through the file dialog, then the timer ticks until the end of the file stops playback.
// A tick's text is the separator's two line ends, then each body line with its CR LF; a frame
// here is its body lines. Header-only, for programs that link the fake: the differential test
// and the film fuzzer read our format both ways and compare, and the player tests' fixture
// builds its wired player on the same class.
#pragma once

#include "CAnimPlayer.h"
#include "Dispatch.h"
#include "FakeWindowSystem.h"
#include "Resources.h"
#include "resource.h"

#include <optional>
#include <string>
#include <vector>

namespace windowframes {

using FrameLines = std::vector<std::string>;

// The player with its three exchanged controls; ticks are called on it directly.
class CFramePlayer : public CAnimPlayer {
public:
    explicit CFramePlayer(IWindowSystem& ws) : CAnimPlayer(ws, IDD_PLAYER, IDI_APP) {}

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_FRAME_EDIT, m_editFrame);
        DDX_Control(pDX, IDC_DELAY_SLIDER, m_sliderDelay);
        DDX_Text(pDX, IDC_PATH_EDIT, m_strPath);
    }
};

struct Shown {
    bool created = false;                   // the dialog was made
    std::optional<std::vector<FrameLines>> frames;  // nullopt when the player refused the file
    bool tickWithoutSeparator = false;      // a tick's text did not start with two line ends
};

inline Shown WindowFrames(const std::string& path, const char* programName) {
    FakeWindowSystem fake{ZentropeResources(), programName};
    CFramePlayer player{fake};
    Shown shown;
    shown.created = player.Create();
    if (!shown.created) return shown;
    fake.OnNextFileDialog(CString(path));
    player.OnBrowse();
    if (player.m_bFileOpen) {
        shown.frames.emplace();
        while (!player.m_strPath.IsEmpty()) {
            player.OnTimer(CAnimPlayer::kTimerId);
            if (player.m_strPath.IsEmpty()) break;  // the end stopped playback: no frame shown
            const std::string text = fake.Text(IDC_FRAME_EDIT).Str();
            if (text.compare(0, 4, "\r\n\r\n") != 0) shown.tickWithoutSeparator = true;
            FrameLines lines;
            for (std::size_t at = 4; at < text.size();) {
                const std::size_t end = text.find("\r\n", at);
                lines.push_back(text.substr(at, end - at));
                at = end == std::string::npos ? text.size() : end + 2;
            }
            shown.frames->push_back(std::move(lines));
        }
    }
    player.DestroyWindow();
    return shown;
}

}  // namespace windowframes
