/*
 * Builds the application over the resource tables and runs the main dialog modally with the start
 * file; returning FALSE then ends the program.
 */
#include "CAnimApp.h"

#include "CAnimDlg.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CAnimApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CAnimApp::CAnimApp() : CWinApp(ZentropeResources()) {}

BOOL CAnimApp::InitInstance() {
    CAnimDlg dlg(GetWindowSystem());
    dlg.m_strStartFile = m_strFileToOpen;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
