#include "ControlTable.h"

#include "FrameDisplay.h"
#include "PathBox.h"
#include "PushButton.h"
#include "StaticIcon.h"
#include "StaticText.h"
#include "TrackBar.h"

#include <array>

namespace {

struct ControlRow {
    ControlKind kind;
    DWORD styleMask;  // the row matches when item.style & styleMask == styleBits
    DWORD styleBits;
    DialogControl* (*create)(const ControlSite& site);
};

// First match wins: the multi-line edit is the frame display, any other edit the path box.
constexpr std::array kControls{
    ControlRow{ControlKind::PushButton, 0, 0, &PushButton::create},
    ControlRow{ControlKind::Edit, ES_MULTILINE, ES_MULTILINE, &FrameDisplay::create},
    ControlRow{ControlKind::Edit, 0, 0, &PathBox::create},
    ControlRow{ControlKind::Static, 0, 0, &StaticText::create},
    ControlRow{ControlKind::StaticIcon, 0, 0, &StaticIcon::create},
    ControlRow{ControlKind::Trackbar, 0, 0, &TrackBar::create},
};

}  // namespace

DialogControl* createControl(const ControlSite& site) {
    for (const ControlRow& row : kControls) {
        if (row.kind == site.item.kind && (site.item.style & row.styleMask) == row.styleBits) {
            return row.create(site);
        }
    }
    return StaticText::create(site);
}
