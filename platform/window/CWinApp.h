// CWinApp: the application object. Exactly one exists, a global of the program; the backend's
// main() finds it with AfxGetApp() and runs it on its window system.
//
// Implemented:  [x] InitInstance called once by Run   [x] m_pMainWnd   [x] the help command
//               [x] the application title (AfxGetAppTitle)
//               [x] the file the program was handed (the backend's main parses the command line)
// Not provided: [ ] a message pump of its own (a dialog program needs none), idle processing,
//               [ ] settings or registry.
#pragma once

#include "CWnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const RESOURCES& resources, const char* pszAppName = nullptr);
    ~CWinApp() override;

    const RESOURCES& GetResources() const { return m_resources; }
    IWindowSystem& GetWindowSystem() const;

    // Called by the backend's main(): runs InitInstance on the window system and returns the
    // program's exit code. With InitInstance returning FALSE the program ends at once.
    int Run(IWindowSystem& ws);
    virtual BOOL InitInstance() { return FALSE; }

    // The platform's help command: asks the help viewer for the active dialog's topic, and says
    // so when the viewer cannot be started.
    void OnHelp();

    const char* m_pszAppName = nullptr;
    CString m_strFileToOpen;  // the file named on the command line, as an absolute path; "" for none
    CWnd* m_pMainWnd = nullptr;

protected:
    const RESOURCES& m_resources;
    IWindowSystem* m_pWS = nullptr;
};

CWinApp* AfxGetApp();
