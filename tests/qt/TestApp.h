// The application object of the Qt tests: the real CAnimApp, which tests either run whole
// (Run) or lend a window system to while they drive a dialog of their own.
#pragma once

#include "CAnimApp.h"

class TestApp : public CAnimApp {
public:
    // The window system the help command and the boxes use while a test drives a dialog.
    static void Use(IWindowSystem* ws) { static_cast<TestApp*>(AfxGetApp())->m_pWS = ws; }
};
