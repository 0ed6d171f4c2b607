// CAnimApp: the application. InitInstance runs the main dialog modally and returns FALSE, so the
// program ends when the dialog does; the dialog opens the file the program was handed, if any.
// It keeps no settings.
#pragma once

#include "CWinApp.h"

class CAnimApp : public CWinApp {
public:
    CAnimApp();
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CAnimApp theApp;
