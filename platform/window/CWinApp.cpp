/*
 * Keeps the one application object in a file-local pointer that its constructor sets. It lends the
 * object the window system only while Run lasts and answers the help command through that system.
 */
#include "CWinApp.h"

#include <cassert>

namespace {
CWinApp* g_pApp = nullptr;  // the program's one application object
}

CWinApp* AfxGetApp() {
    return g_pApp;
}

CWinApp::CWinApp(const RESOURCES& resources, const char* pszAppName)
    : m_pszAppName(pszAppName), m_resources(resources) {
    assert(!g_pApp && "only one application object may exist");
    g_pApp = this;
}

CWinApp::~CWinApp() {
    g_pApp = nullptr;
}

IWindowSystem& CWinApp::GetWindowSystem() const {
    assert(m_pWS && "the application is not running");
    return *m_pWS;
}

int CWinApp::Run(IWindowSystem& ws) {
    m_pWS = &ws;
    const BOOL bPump = InitInstance();
    (void)bPump;  // a dialog program has no pump of its own: it ends either way
    // Cleared so nothing reaches the window system once Run has returned; GetWindowSystem asserts
    // from then on.
    m_pMainWnd = nullptr;
    m_pWS = nullptr;
    return 0;
}

void CWinApp::OnHelp() {
    IWindowSystem& ws = GetWindowSystem();
    const HWND hwnd = ws.GetActiveWindow();
    const CWnd* pWnd = ws.FromHandle(hwnd);
    // The topic is HID_BASE_RESOURCE plus the active window's help id; for an unknown window it is
    // the base alone.
    const DWORD context = HID_BASE_RESOURCE + (pWnd ? pWnd->GetHelpId() : 0);
    const CString helpFile = ws.GetModuleTitle() + ".HLP";
    if (!ws.WinHelp(hwnd, helpFile, context)) {
        ws.MessageBox(hwnd, "Le démarrage de l'aide a échoué.", AfxGetAppTitle(ws),
                      MB_OK | MB_ICONEXCLAMATION);
    }
}
