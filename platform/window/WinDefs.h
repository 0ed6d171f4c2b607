// Handles, messages, notification codes, styles and command ids of our window layer.
// Our own definitions; the ids that the dialogs and the player name keep their usual values.
#pragma once

#include "Types.h"

#include <cstdint>

// Opaque handles: each backend gives them its own meaning; 0 is "none".
enum class HWND : std::uintptr_t {};
enum class HICON : std::uintptr_t {};
enum class HFONT : std::uintptr_t {};
enum class HMENU : std::uintptr_t {};
enum class HDC : std::uintptr_t {};
enum class HDROP : std::uintptr_t {};  // the files of one drop, valid while WM_DROPFILES is handled
using HCURSOR = HICON;
inline constexpr HWND HWND_NULL{};

using DWORD = std::uint32_t;
using WORD = std::uint16_t;

constexpr WORD LOWORD(WPARAM w) { return static_cast<WORD>(w & 0xFFFF); }
constexpr WORD HIWORD(WPARAM w) { return static_cast<WORD>((w >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(UINT lo, UINT hi) { return (WPARAM{hi & 0xFFFF} << 16) | (lo & 0xFFFF); }

struct RECT {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
};

// Window messages.
enum : UINT {
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_ICONERASEBKGND = 0x0027,
    WM_QUERYDRAGICON = 0x0037,
    WM_SETFONT = 0x0030,
    WM_SETICON = 0x0080,
    WM_NOTIFY = 0x004E,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_DROPFILES = 0x0233,
    WM_USER = 0x0400,
    WM_APP = 0x8000,  // the first message a program may define for itself
};

// Trackbar messages.
enum : UINT {
    TBM_GETPOS = WM_USER,
    TBM_SETPOS = WM_USER + 5,
    TBM_SETRANGEMIN = WM_USER + 7,
    TBM_SETRANGEMAX = WM_USER + 8,
};

// Notification codes.
enum : UINT { BN_CLICKED = 0 };
inline constexpr UINT NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

struct NMHDR {
    HWND hwndFrom{};
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Command ids.
enum : UINT { IDOK = 1, IDCANCEL = 2 };
inline constexpr UINT ID_HELP = 0xE146;
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;
inline constexpr DWORD HID_BASE_RESOURCE = 0x20000;

// System commands.
enum : UINT { SC_MOVE = 0xF010, SC_CLOSE = 0xF060 };

// Icons.
enum : WPARAM { ICON_SMALL = 0, ICON_BIG = 1 };
enum : int { SM_CXICON = 11, SM_CYICON = 12 };

// Menus.
enum : UINT { MF_STRING = 0x0000, MF_SEPARATOR = 0x0800 };

// Message boxes and sounds.
enum : UINT {
    MB_OK = 0x0000,
    MB_ICONSTOP = 0x0010,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONMASK = 0x00F0,
};

// File dialog flags.
enum : DWORD { OFN_HIDEREADONLY = 0x0004, OFN_FILEMUSTEXIST = 0x1000 };

// Device capabilities.
enum : int { LOGPIXELSY = 90 };

// Window styles.
enum : DWORD {
    WS_POPUP = 0x80000000u,
    WS_VISIBLE = 0x10000000u,
    WS_CAPTION = 0x00C00000u,
    WS_BORDER = 0x00800000u,
    WS_VSCROLL = 0x00200000u,
    WS_HSCROLL = 0x00100000u,
    WS_SYSMENU = 0x00080000u,
    WS_GROUP = 0x00020000u,
    WS_TABSTOP = 0x00010000u,
    DS_SETFONT = 0x0040,
    DS_MODALFRAME = 0x0080,
};
enum : DWORD { WS_EX_CLIENTEDGE = 0x0200, WS_EX_APPWINDOW = 0x40000 };

// Control styles.
enum : DWORD {
    BS_DEFPUSHBUTTON = 0x0001,
    ES_MULTILINE = 0x0004,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    SS_LEFT = 0x0000,
    SS_ICON = 0x0003,
    SS_NOPREFIX = 0x0080,
    TBS_HORZ = 0x0000,
    TBS_BOTH = 0x0008,
    TBS_NOTICKS = 0x0010,
};
