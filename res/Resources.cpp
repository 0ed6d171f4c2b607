// The resources of zentrope as data: the two dialog templates, the string table and the icon,
// under the ids of resource.h, in the types of platform/window/Resources.h.
// Columns of the templates in resource-script order: kind, id, text, x, y, cx, cy, styles.
#include "resource.h"

#include "Resources.h"

#include <array>
#include <cstdint>

namespace {

using K = ControlKind;

// Added to the styles of every control in both templates, so each one is created visible; it
// carries no other style bit.
constexpr DWORD kChild = WS_VISIBLE;

// The main dialog's controls. Their right edges line up at 547 (frame edit 7 + 540, path edit 254
// + 293, slider 114 + 433), which leaves the same 7-unit margin as on the left of a 554-wide
// dialog. The top-row buttons abut, each x being the previous x plus its width: 7 + 44 = 51, 51 +
// 50 = 101, 101 + 54 = 155. The quit button comes first, and OnInitDialog relies on it being the
// first tab stop.
constexpr std::array kPlayerItems = {
    DLGITEMTEMPLATE{K::PushButton, IDOK, "&Quitter", 27, 277, 50, 14,
                    kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::Trackbar, IDC_DELAY_SLIDER, "Slider1", 114, 277, 433, 12,
                    kChild | TBS_HORZ | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::Edit, IDC_PATH_EDIT, "", 254, 7, 293, 12,
                    kChild | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::PushButton, IDC_PLAY, "&PLAY", 7, 7, 44, 18, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::PushButton, IDC_PAUSE, "P&AUSE", 51, 7, 50, 18, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::PushButton, IDC_STOP, "&STOP", 101, 7, 54, 18, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::PushButton, IDC_STEP, "&Image par image.", 155, 7, 62, 18, kChild | WS_TABSTOP,
                    WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::PushButton, IDC_BROWSE, "...", 232, 7, 21, 12, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE},
    DLGITEMTEMPLATE{K::Edit, IDC_FRAME_EDIT, "", 7, 24, 540, 249,
                    kChild | ES_MULTILINE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0},
    DLGITEMTEMPLATE{K::Static, IDC_DELAY_LABEL, "lenteur:", 91, 276, 24, 15, kChild | SS_LEFT | WS_GROUP, 0},
};

// The About box's controls. Three share IDC_STATIC (-1), an id no code looks up; only the credits
// text has its own id. The icon item alone fills a ninth column, the icon it shows, IDI_APP.
constexpr std::array kAboutItems = {
    DLGITEMTEMPLATE{K::StaticIcon, IDC_STATIC, "", 11, 17, 21, 20, kChild | SS_ICON, 0, IDI_APP},
    DLGITEMTEMPLATE{K::Static, IDC_STATIC, "Zentrope version 1.1", 40, 10, 82, 8,
                    kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
    DLGITEMTEMPLATE{K::Static, IDC_STATIC, "(c) 2026 les auteurs de zentrope", 40, 20, 96, 8,
                    kChild | SS_LEFT | WS_GROUP, 0},
    DLGITEMTEMPLATE{K::PushButton, IDOK, "OK", 178, 7, 50, 14,
                    kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0},
    DLGITEMTEMPLATE{K::Static, IDC_CREDITS,
                    "Logiciel libre sous licence MIT.\n"
                    "Contact : voir le fichier README.\n"
                    "Site : voir README et LICENSE.",
                    40, 32, 159, 24, kChild | SS_LEFT | WS_GROUP, 0},
};

// Both dialogs, found by the ids that CAboutBox and CAnimDlg pass to their bases. Only the About
// box has DS_MODALFRAME; only the player has WS_VISIBLE and WS_EX_APPWINDOW. Each size bounds its
// items: the About box's OK button, for example, ends at 178 + 50 = 228 of its 235 units.
constexpr std::array kDialogs = {
    DLGTEMPLATE{IDD_ABOUT, "A propos de Zentrope...", 235, 69,
                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "MS Sans Serif", 8,
                kAboutItems},
    DLGTEMPLATE{IDD_PLAYER, "zentrope", 554, 298,
                WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT, WS_EX_APPWINDOW,
                "MS Sans Serif", 8, kPlayerItems},
};

// The one string. OnInitDialog loads it by IDS_ABOUT_MENU for the system-menu entry; the & marks
// the A as its mnemonic.
constexpr std::array kStrings = {
    STRINGRESOURCE{IDS_ABOUT_MENU, "&A propos de zentrope..."},
};

// The 16 colours of the icon, 0xAARRGGBB; '.' in a row is transparent.
constexpr std::array<std::uint32_t, 16> kPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// The 32-pixel image: 32 rows of 32 characters each, matching the size given for it in
// kIconImages.
constexpr const char* kIcon32[] = {
    "................................",
    "................................",
    ".888888888888888888888888888888.",
    ".888888888888888888888888888888.",
    ".880000000000000000000000000088.",
    ".880000000000000000000000000088.",
    ".880000000000000000000000000088.",
    ".8800000aaaaaaaaaaaaaaaa0000088.",
    ".8800000aaaaaaaaaaaaaaaa0000088.",
    ".880000000000000000aaa000000088.",
    ".88000000000000000aaa0000000088.",
    ".880000000000000aaa000000000088.",
    ".88000000000000aaa0000000000088.",
    ".8800000000000aaa00000000000088.",
    ".880000000000aaa000000000000088.",
    ".88000000000aaa0000000000000088.",
    ".8800000000aaa00000000000000088.",
    ".88000000aaa0000000000000000088.",
    ".8800000aaa00000000000000000088.",
    ".8800000aaaaaaaaaaaaaaaa0000088.",
    ".8800000aaaaaaaaaaaaaaaa0000088.",
    ".880000000000000000000000000088.",
    ".880020022002200220022002200088.",
    ".880000000000000000000000000088.",
    ".888888888888888888888888888888.",
    ".888888888888888888888888888888.",
    "............77777777............",
    "............77777777............",
    "............77777777............",
    ".......777777777777777777.......",
    ".......777777777777777777.......",
    "................................",
};

// The 16-pixel image: 16 rows of 16 characters, using the same characters as kIcon32.
constexpr const char* kIcon16[] = {
    "................",
    "8888888888888888",
    "8000000000000008",
    "8000aaaaaaaa0008",
    "8000000000a00008",
    "800000000a000008",
    "80000000a0000008",
    "8000000a00000008",
    "800000a000000008",
    "80000a0000000008",
    "8000aaaaaaaa0008",
    "8020202020202008",
    "8888888888888888",
    "......7777......",
    "...777777777....",
    "................",
};

// Both sizes of the one icon, largest first; each image's row count equals the size beside it.
constexpr std::array kIconImages = {
    ICONIMAGE{32, kIcon32},
    ICONIMAGE{16, kIcon16},
};

// IDI_APP, with the shared palette and its two images.
constexpr std::array kIcons = {
    ICONRESOURCE{IDI_APP, kPalette, kIconImages},
};

// Gathers every table into one object with static storage, so the reference that ZentropeResources
// hands out stays valid for the whole run.
constexpr RESOURCES kResources{kDialogs, kStrings, kIcons};

}  // namespace

// CAnimApp passes this to CWinApp when it is constructed; callers get it read-only.
const RESOURCES& ZentropeResources() {
    return kResources;
}
