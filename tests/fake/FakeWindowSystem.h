// FakeWindowSystem: a scripted window system for tests. No display, no sleeps.
//
// Implemented:  [x] dialogs and their controls from the real templates, with texts, slider
//                   range and position, fonts and icons kept per control
//               [x] a log of every operation, in order, with CR and LF written as \r and \n;
//                   SetLogging(false) keeps none, so a long run (a benchmark) holds only each
//                   control's current state and nothing grows with playback
//               [x] timers fired by hand (FireTimer); a timer never re-enters its own handler,
//                   as on the real backend: a tick asked for while its handler runs is dropped
//               [x] message boxes and file dialogs answered from a script; a script step may
//                   fire ticks or click while the box is "up"
//               [x] modal loops of DoModal driven by a script, ended by EndDialog
//               [x] posted messages, delivered when a modal loop starts (before its script) or
//                   by DeliverPosted; files dropped on the topmost dialog (DropFiles)
// Not provided: [ ] layout, focus movement, keyboard: the Qt tests cover those.
#pragma once

#include "Dispatch.h"
#include "IWindowSystem.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FakeWindowSystem : public IWindowSystem {
public:
    explicit FakeWindowSystem(const RESOURCES& resources, CString moduleTitle = "zentrope");
    ~FakeWindowSystem() override;

    // --- scripting -----------------------------------------------------------------------------
    // The next message box runs whileUp (if given) before it is dismissed with OK.
    void OnNextMessageBox(std::function<void()> whileUp = {});
    // The next file dialog confirms path (or cancels with nullopt), after running whileUp.
    void OnNextFileDialog(std::optional<CString> path, std::function<void()> whileUp = {});
    // The next modal loop (DoModal) runs body, then ends with IDCANCEL unless body ended it.
    void OnNextModalLoop(std::function<void(HWND)> body);

    // Delivers one tick of timer nID to the window that runs it. False when no such timer runs,
    // or its handler is still running (the tick is dropped, as the real backend does).
    bool FireTimer(UINT_PTR nID = 1);
    bool IsTimerRunning(UINT_PTR nID = 1) const;
    UINT TimerPeriod(UINT_PTR nID = 1) const;

    // User actions on the topmost dialog.
    void Click(int nID);
    void ReleaseSlider(int nPos);      // moves the slider, then the mouse lets it go
    void SetSliderPos(int nPos);       // keyboard move: no notification
    void SendSysCommand(UINT nID);
    // Drops these files on the topmost dialog; false when it does not accept dropped files.
    bool DropFiles(std::vector<CString> paths);
    // Delivers the posted messages, in order; how many there were.
    int DeliverPosted();

    // What the user sees.
    CString Text(int nID) const;       // text of a control of the topmost dialog
    int SliderPos() const;
    HWND TopDialog() const;

    // Painting state for the minimised branch.
    void SetIconic(bool bIconic) { m_bIconic = bIconic; }
    void SetClientSize(LONG cx, LONG cy) { m_clientRect = RECT{0, 0, cx, cy}; }
    void SetIconSize(int cx, int cy) { m_cxIcon = cx; m_cyIcon = cy; }
    void SetDpi(int dpi) { m_nDpi = dpi; }

    // The log, and the unread part of it. With logging off nothing is recorded.
    void SetLogging(bool bOn) { m_bLogging = bOn; }
    const std::vector<std::string>& Log() const { return m_log; }
    std::vector<std::string> TakeLog();  // returns and clears
    int MessageBoxesShown() const { return m_nBoxes; }
    int MessageBoxesUp() const { return m_nBoxesUp; }

    // --- IWindowSystem -------------------------------------------------------------------------
    const RESOURCES& GetResources() const override { return m_resources; }
    CString GetModuleTitle() const override { return m_strModuleTitle; }
    HWND CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) override;
    INT_PTR RunModalLoop(HWND hwnd) override;
    void EndDialog(HWND hwnd, INT_PTR nResult) override;
    void DestroyWindow(HWND hwnd) override;
    HWND GetDlgItem(HWND hwndDlg, int nID) const override;
    int GetDlgCtrlID(HWND hwnd) const override;
    CWnd* FromHandle(HWND hwnd) const override;
    HWND GetActiveWindow() const override { return TopDialog(); }
    void SetInitialFocus(HWND hwndDlg) override;
    void SetWindowText(HWND hwnd, const CString& text) override;
    CString GetWindowText(HWND hwnd) const override;
    LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DragAcceptFiles(HWND hwnd, BOOL bAccept) override;
    UINT DragQueryFile(HDROP hDrop, UINT iFile, CString* strPath) const override;
    HMENU GetSystemMenu(HWND hwnd) override;
    BOOL AppendMenu(HMENU hMenu, UINT nFlags, UINT_PTR nIDNewItem, const CString& text) override;
    void SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) override;
    void KillTimer(HWND hwnd, UINT_PTR nID) override;
    int MessageBox(HWND hwndOwner, const CString& text, const CString& caption, UINT nType) override;
    void MessageBeep(UINT nType) override;
    BOOL GetOpenFileName(const OPENFILEPARAMS& params, CString& strPath) override;
    BOOL WinHelp(HWND hwnd, const CString& helpFile, DWORD dwContext) override;
    int GetDeviceCaps(int nIndex) const override;
    HFONT CreateFontIndirect(const LOGFONT& lf) override;
    void DeleteFont(HFONT hFont) override;
    HICON LoadIcon(UINT nID) override;
    int GetSystemMetrics(int nIndex) const override;
    BOOL IsIconic(HWND hwnd) const override;
    RECT GetClientRect(HWND hwnd) const override;
    HDC BeginPaint(HWND hwnd) override;
    void EndPaint(HWND hwnd, HDC hdc) override;
    void DrawIcon(HDC hdc, int x, int y, HICON hIcon) override;

    // The last file dialog's parameters, and the system menu's items ("-" for a separator).
    const OPENFILEPARAMS& LastFileDialog() const { return m_lastFileDialog; }
    const std::vector<std::string>& SystemMenuItems() const { return m_systemMenu; }
    std::optional<LOGFONT> LastFont() const { return m_lastFont; }

private:
    struct Window {
        CWnd* pWnd = nullptr;  // dialogs only
        HWND hwndParent{};
        int nID = 0;
        ControlKind kind = ControlKind::Static;
        CString text;
        int nMin = 0, nMax = 100, nPos = 0;
        bool bEnded = false;
        bool bAcceptsFiles = false;
        INT_PTR nResult = 0;
        std::vector<HWND> children;
    };
    struct BoxStep { std::function<void()> whileUp; };
    struct FileStep { std::optional<CString> path; std::function<void()> whileUp; };

    Window* Find(HWND hwnd);
    HWND TopSlider() const;  // the trackbar of the topmost dialog
    const Window* Find(HWND hwnd) const;
    HWND NewHandle() { return static_cast<HWND>(++m_nNextHandle); }
    void Record(std::string entry) {
        if (m_bLogging) m_log.push_back(std::move(entry));
    }
    static std::string Escape(const CString& s);

    const RESOURCES& m_resources;
    CString m_strModuleTitle;
    std::uintptr_t m_nNextHandle = 0;
    std::map<HWND, Window> m_windows;
    std::vector<HWND> m_dialogStack;  // created dialogs, topmost last
    std::map<UINT_PTR, std::pair<HWND, UINT>> m_timers;
    std::map<UINT_PTR, bool> m_inTimer;
    std::deque<BoxStep> m_boxScript;
    std::deque<FileStep> m_fileScript;
    std::deque<std::function<void(HWND)>> m_modalScript;
    struct Posted {
        HWND hwnd;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::deque<Posted> m_posted;
    std::vector<CString> m_dropped;  // the files of the drop being handled
    std::vector<std::string> m_log;
    std::vector<std::string> m_systemMenu;
    OPENFILEPARAMS m_lastFileDialog;
    std::optional<LOGFONT> m_lastFont;
    int m_nBoxes = 0;
    int m_nBoxesUp = 0;
    bool m_bIconic = false;
    RECT m_clientRect{0, 0, 831, 484};
    int m_cxIcon = 32, m_cyIcon = 32;
    int m_nDpi = 96;
    bool m_bLogging = true;
};
