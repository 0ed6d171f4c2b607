// CCmdTarget and CWnd: the objects that receive routed messages, and the window wrapper.
//
// Implemented:  [x] message maps walked from the most derived class to CCmdTarget
//               [x] WM_COMMAND by (code, id), WM_NOTIFY by (code, idFrom), other messages by
//                   message alone; what no map takes goes to the window system's default handling
//               [x] a window wrapper that forwards every operation to its IWindowSystem
// Not provided: [ ] subclassing, window creation outside dialogs, message reflection.
#pragma once

#include "CString.h"
#include "IWindowSystem.h"
#include "MessageMap.h"
#include "WinDefs.h"

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Looks the message up in the map chain; calls the handler and returns TRUE when found.
    BOOL OnMsgFromMap(UINT nMessage, UINT nCode, UINT nID, WPARAM wParam, LPARAM lParam,
                      LRESULT* pResult);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    explicit CWnd(IWindowSystem& ws) : m_pWS(&ws) {}

    HWND GetSafeHwnd() const { return m_hWnd; }
    IWindowSystem& GetWindowSystem() const;
    // Binds this wrapper to an existing window (a dialog's control).
    void Attach(IWindowSystem& ws, HWND hwnd) {
        m_pWS = &ws;
        m_hWnd = hwnd;
    }
    void Detach() { m_hWnd = HWND_NULL; }

    // Every message into our code comes through here (via AfxCallWndProc).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The help context of this window: the template id for a dialog, 0 otherwise.
    virtual UINT GetHelpId() const { return 0; }

    void SetWindowText(const CString& text) { GetWindowSystem().SetWindowText(m_hWnd, text); }
    CString GetWindowText() const { return GetWindowSystem().GetWindowText(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return GetWindowSystem().SendMessage(m_hWnd, message, wParam, lParam);
    }
    void PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        GetWindowSystem().PostMessage(m_hWnd, message, wParam, lParam);
    }
    void DragAcceptFiles(BOOL bAccept = TRUE) { GetWindowSystem().DragAcceptFiles(m_hWnd, bAccept); }
    void SetTimer(UINT_PTR nIDEvent, UINT nElapse) { GetWindowSystem().SetTimer(m_hWnd, nIDEvent, nElapse); }
    void KillTimer(UINT_PTR nIDEvent) { GetWindowSystem().KillTimer(m_hWnd, nIDEvent); }
    // With no caption the box shows the application title.
    int MessageBox(const CString& text, const char* pszCaption = nullptr, UINT nType = MB_OK);
    void MessageBeep(UINT nType) { GetWindowSystem().MessageBeep(nType); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    BOOL IsIconic() const { return GetWindowSystem().IsIconic(m_hWnd); }
    RECT GetClientRect() const { return GetWindowSystem().GetClientRect(m_hWnd); }
    HWND GetDlgItem(int nID) const { return GetWindowSystem().GetDlgItem(m_hWnd, nID); }

protected:
    // What a message that no map takes gets: the window system's own handling.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) {
        return GetWindowSystem().DefWindowProc(m_hWnd, message, wParam, lParam);
    }
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The platform's own destroy handling, which a derived OnDestroy runs first.
    void OnDestroy() { Default(WM_DESTROY, 0, 0); }

    HWND m_hWnd{};
    IWindowSystem* m_pWS = nullptr;
};

// The application title: string AFX_IDS_APP_TITLE when the resources have it, else the
// program file's base name.
CString AfxGetAppTitle(const IWindowSystem& ws);
