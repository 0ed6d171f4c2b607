// The types of the resources a program hands to its window system: dialog templates, strings
// and icons, all plain data. Positions and sizes are in dialog units. (zentrope's own ids are
// in res/resource.h, its data in res/Resources.cpp.)
#pragma once

#include "CString.h"
#include "WinDefs.h"

#include <span>

enum class ControlKind { PushButton, Edit, Static, StaticIcon, Trackbar };

struct DLGITEMTEMPLATE {
    ControlKind kind;
    int id;            // -1 for controls that no code names
    const char* text;  // for a static icon: unused (see iconId)
    short x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
    UINT iconId = 0;   // the icon a static icon shows
};

struct DLGTEMPLATE {
    UINT id;
    const char* caption;
    short cx, cy;
    DWORD style;
    DWORD exStyle;
    const char* fontFace;
    int pointSize;
    std::span<const DLGITEMTEMPLATE> items;
};

struct STRINGRESOURCE {
    UINT id;
    const char* text;  // UTF-8
};

// A palette image: each row a string of palette indices written '0'..'9', 'a'..'f', and '.'
// for a transparent pixel.
struct ICONIMAGE {
    int size;  // width and height in pixels
    std::span<const char* const> rows;
};

struct ICONRESOURCE {
    UINT id;
    std::span<const std::uint32_t> palette;  // 0xAARRGGBB, 16 entries
    std::span<const ICONIMAGE> images;       // largest first
};

struct RESOURCES {
    std::span<const DLGTEMPLATE> dialogs;
    std::span<const STRINGRESOURCE> strings;
    std::span<const ICONRESOURCE> icons;

    const DLGTEMPLATE* FindDialog(UINT id) const {
        for (const auto& d : dialogs) {
            if (d.id == id) return &d;
        }
        return nullptr;
    }
    // The string with that id, or "" when there is none.
    CString LoadString(UINT id) const {
        for (const auto& s : strings) {
            if (s.id == id) return CString(s.text);
        }
        return CString();
    }
    const ICONRESOURCE* FindIcon(UINT id) const {
        for (const auto& i : icons) {
            if (i.id == id) return &i;
        }
        return nullptr;
    }
};
