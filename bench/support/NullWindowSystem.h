// NullWindowSystem: just enough of a window system for the player to run with no display,
// and nothing that grows while it plays.
//
// Implemented:  [x] dialogs and their controls from the real templates, each control keeping
//                   only its current text, and the slider its range and position
//               [x] timers remembered (id and period); ticks are delivered by the benchmark
//                   itself through Tick()
//               [x] message boxes and the file dialog answer at once (OK; cancel)
// Not provided: [ ] a log of calls (the test fake keeps one; it would grow with every frame and
//                   be measured as the player's memory), painting, menus, modal loops of their
//                   own (RunModalLoop ends the dialog at once).
#pragma once

#include "Dispatch.h"
#include "IWindowSystem.h"

#include <map>
#include <vector>

namespace bench {

class NullWindowSystem : public IWindowSystem {
public:
    explicit NullWindowSystem(const RESOURCES& resources) : m_resources(resources) {}

    // Delivers one WM_TIMER of timer nID to its window, as a backend does. False when the
    // timer is not running.
    bool Tick(UINT_PTR nID = 1);
    bool IsTimerRunning(UINT_PTR nID = 1) const { return m_timers.count(nID) != 0; }
    // The current text of control nID of the first dialog.
    const CString& Text(int nID) const;

    const RESOURCES& GetResources() const override { return m_resources; }
    CString GetModuleTitle() const override { return "zentrope"; }
    HWND CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) override;
    INT_PTR RunModalLoop(HWND hwnd) override;
    void EndDialog(HWND, INT_PTR) override {}
    void DestroyWindow(HWND hwnd) override;
    HWND GetDlgItem(HWND hwndDlg, int nID) const override;
    int GetDlgCtrlID(HWND hwnd) const override;
    CWnd* FromHandle(HWND hwnd) const override;
    HWND GetActiveWindow() const override { return m_dialogs.empty() ? HWND_NULL : m_dialogs.back(); }
    void SetInitialFocus(HWND) override {}
    void SetWindowText(HWND hwnd, const CString& text) override;
    CString GetWindowText(HWND hwnd) const override;
    LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    void PostMessage(HWND, UINT, WPARAM, LPARAM) override {}
    void DragAcceptFiles(HWND, BOOL) override {}
    UINT DragQueryFile(HDROP, UINT, CString*) const override { return 0; }
    HMENU GetSystemMenu(HWND) override { return HMENU{}; }
    BOOL AppendMenu(HMENU, UINT, UINT_PTR, const CString&) override { return TRUE; }
    void SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) override { m_timers[nID] = {hwnd, nElapse}; }
    void KillTimer(HWND, UINT_PTR nID) override { m_timers.erase(nID); }
    int MessageBox(HWND, const CString&, const CString&, UINT) override { return IDOK; }
    void MessageBeep(UINT) override {}
    BOOL GetOpenFileName(const OPENFILEPARAMS&, CString&) override { return FALSE; }
    BOOL WinHelp(HWND, const CString&, DWORD) override { return FALSE; }
    int GetDeviceCaps(int nIndex) const override { return nIndex == LOGPIXELSY ? 96 : 0; }
    HFONT CreateFontIndirect(const LOGFONT&) override { return HFONT{1}; }
    void DeleteFont(HFONT) override {}
    HICON LoadIcon(UINT nID) override { return HICON{nID}; }
    int GetSystemMetrics(int) const override { return 32; }
    BOOL IsIconic(HWND) const override { return FALSE; }
    RECT GetClientRect(HWND) const override { return RECT{0, 0, 831, 484}; }
    HDC BeginPaint(HWND) override { return HDC{1}; }
    void EndPaint(HWND, HDC) override {}
    void DrawIcon(HDC, int, int, HICON) override {}

private:
    struct Window {
        CWnd* pWnd = nullptr;  // dialogs only
        HWND hwndParent{};
        int nID = 0;
        CString text;
        LRESULT nMin = 0, nMax = 100, nPos = 0;
        std::vector<HWND> children;
    };
    Window& At(HWND hwnd);
    const Window& At(HWND hwnd) const;

    const RESOURCES& m_resources;
    std::uintptr_t m_nNext = 0;
    std::map<HWND, Window> m_windows;
    std::vector<HWND> m_dialogs;
    std::map<UINT_PTR, std::pair<HWND, UINT>> m_timers;
};

}  // namespace bench
