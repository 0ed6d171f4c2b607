// The resource ids of zentrope (dialogs, controls, strings, menu commands, icons): the names
// the program's code uses. The data they name is in Resources.cpp; the types of that data are
// the window layer's platform/window/Resources.h.
#pragma once

#include "WinDefs.h"

// Dialogs.
inline constexpr UINT IDD_ABOUT = 100;
inline constexpr UINT IDD_PLAYER = 102;

// Strings.
inline constexpr UINT IDS_ABOUT_MENU = 101;

// Icons.
inline constexpr UINT IDI_APP = 128;

// Menu commands (system menu).
inline constexpr UINT IDM_ABOUT = 0x0010;

// Controls of the main dialog (IDOK = 1 is the quit button).
inline constexpr int IDC_DELAY_SLIDER = 1000;
inline constexpr int IDC_PATH_EDIT = 1001;
inline constexpr int IDC_PLAY = 1002;
inline constexpr int IDC_PAUSE = 1003;
inline constexpr int IDC_STOP = 1004;
inline constexpr int IDC_STEP = 1005;
inline constexpr int IDC_BROWSE = 1006;
inline constexpr int IDC_FRAME_EDIT = 1007;
inline constexpr int IDC_DELAY_LABEL = 1008;

// Controls of the About box.
inline constexpr int IDC_CREDITS = 1009;
inline constexpr int IDC_STATIC = -1;

// The version of the program, as the version resource gives it.
inline constexpr const char* ZENTROPE_VERSION = "1.1.0.1";
inline constexpr const char* ZENTROPE_VERSION_LANGUAGE = "040c";  // French (1036)

// Everything above, for the window system.
struct RESOURCES;
const RESOURCES& ZentropeResources();
