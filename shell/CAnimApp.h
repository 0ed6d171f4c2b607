// CAnimApp: the application. InitInstance runs the main dialog modally and returns FALSE, so the
// program ends when the dialog does. It reads no command line and keeps no settings.
#pragma once

#include "CWinApp.h"

class CAnimApp : public CWinApp {
public:
    CAnimApp();
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CAnimApp theApp;
