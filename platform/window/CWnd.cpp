/*
 * Routes messages for window wrappers. WindowProc offers each message to OnWndMsg and falls back
 * to Default. OnWndMsg looks up message maps keyed by message, notification code and id, walking
 * from the class's own map through its bases. Commands that no window takes go on to the
 * application object's maps. The file also holds the message box and icon helpers and the lookup
 * of the application title.
 */
#include "CWnd.h"

#include "CWinApp.h"

#include <cassert>

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // Only the terminating entry with its null handler, and no base, so every chain of maps ends
    // here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnMsgFromMap(UINT nMessage, UINT nCode, UINT nID, WPARAM wParam, LPARAM lParam,
                              LRESULT* pResult) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Entries end at the first null handler. The first match wins, so an entry in a derived
        // map hides the same key in its bases.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage == nMessage && e->nCode == nCode && e->nID == nID) {
                const LRESULT r = e->pfn(*this, wParam, lParam);
                // pResult may be null: the handler still runs, but its value is dropped.
                if (pResult) *pResult = r;
                return TRUE;
            }
        }
    }
    return FALSE;
}

IWindowSystem& CWnd::GetWindowSystem() const {
    assert(m_pWS && "window wrapper used before it was attached to a window system");
    return *m_pWS;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) {
        result = Default(message, wParam, lParam);
    }
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case WM_COMMAND:
        // For WM_COMMAND the code is the high word and the id the low word, so a click on button 1
        // looks up (WM_COMMAND, BN_CLICKED, 1).
        if (OnMsgFromMap(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam, pResult)) {
            return TRUE;
        }
        // Commands that no window takes go on to the application, as the help command does.
        if (CWinApp* pApp = AfxGetApp()) {
            return pApp->OnMsgFromMap(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam,
                                      pResult);
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
        // A null header counts as unhandled and is never read.
        return pHdr && OnMsgFromMap(WM_NOTIFY, pHdr->code, static_cast<UINT>(pHdr->idFrom), wParam,
                                    lParam, pResult);
    }
    default:
        // Any other message matches only entries whose code and id are both 0.
        return OnMsgFromMap(message, 0, 0, wParam, lParam, pResult);
    }
}

int CWnd::MessageBox(const CString& text, const char* pszCaption, UINT nType) {
    IWindowSystem& ws = GetWindowSystem();
    // A null caption falls back to the application title.
    const CString caption = pszCaption ? CString(pszCaption) : AfxGetAppTitle(ws);
    return ws.MessageBox(m_hWnd, text, caption, nType);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return static_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                          static_cast<LPARAM>(hIcon)));
}

CString AfxGetAppTitle(const IWindowSystem& ws) {
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pszAppName) {
        return CString(pApp->m_pszAppName);
    }
    // Without an application name, the title comes from the AFX_IDS_APP_TITLE string resource, or
    // from the module title when that string is empty.
    CString title = ws.GetResources().LoadString(AFX_IDS_APP_TITLE);
    return title.IsEmpty() ? ws.GetModuleTitle() : title;
}
