// IWindowSystem: the one seam between our window layer and a real (or fake) window system.
//
// Every window and platform operation of the program goes through here; the CWnd family only
// forwards. Events travel the other way: a backend hands each one to AfxCallWndProc (Dispatch.h),
// which routes it through the window's static message map. Two implementations exist: the Qt
// backend in platform/qt and the scripted fake in tests/fake.
#pragma once

#include "CString.h"
#include "Resources.h"
#include "WinDefs.h"

#include <string>
#include <vector>

class CWnd;

struct FILTERSPEC {
    CString label;    // "Fichiers txt(*.txt)"
    CString pattern;  // "*.txt", several patterns separated by ';'
};

struct OPENFILEPARAMS {
    HWND hwndOwner{};
    std::vector<FILTERSPEC> filters;
    CString defaultExt;
    CString initialName;
    DWORD flags = 0;
};

struct LOGFONT {
    LONG lfHeight = 0;  // negative: character height in pixels
    LONG lfWeight = 0;
    CString lfFaceName;
};

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    // --- resources -----------------------------------------------------------------------------
    virtual const RESOURCES& GetResources() const = 0;
    // The program file's base name, without folder and extension.
    virtual CString GetModuleTitle() const = 0;

    // --- windows and controls ------------------------------------------------------------------
    // Creates the dialog and its controls from the template, hidden. Events for it go to wnd.
    virtual HWND CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) = 0;
    // Shows the dialog centred over its parent (or its screen) and runs its modal loop until
    // EndDialog; returns the result given to EndDialog.
    virtual INT_PTR RunModalLoop(HWND hwnd) = 0;
    virtual void EndDialog(HWND hwnd, INT_PTR nResult) = 0;
    virtual void DestroyWindow(HWND hwnd) = 0;
    virtual HWND GetDlgItem(HWND hwndDlg, int nID) const = 0;
    virtual int GetDlgCtrlID(HWND hwnd) const = 0;
    virtual CWnd* FromHandle(HWND hwnd) const = 0;  // our window object, for dialogs only
    virtual HWND GetActiveWindow() const = 0;
    virtual void SetInitialFocus(HWND hwndDlg) = 0;  // the first tab stop
    virtual void SetWindowText(HWND hwnd, const CString& text) = 0;
    virtual CString GetWindowText(HWND hwnd) const = 0;
    // Messages to controls (trackbar, font, icons); to a dialog they reach its message map.
    virtual LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a message for a dialog: it reaches its message map from the dialog's modal loop,
    // after what is already waiting there, once the dialog shows.
    virtual void PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // What a dialog does with a message its message map leaves alone.
    virtual LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // --- system menu ---------------------------------------------------------------------------
    virtual HMENU GetSystemMenu(HWND hwnd) = 0;
    virtual BOOL AppendMenu(HMENU hMenu, UINT nFlags, UINT_PTR nIDNewItem, const CString& text) = 0;

    // --- dropped files -------------------------------------------------------------------------
    // Whether files dropped on the dialog reach it as WM_DROPFILES (wParam an HDROP).
    virtual void DragAcceptFiles(HWND hwnd, BOOL bAccept) = 0;
    // With iFile 0xFFFFFFFF the number of files in the drop; else file iFile's path into strPath
    // and its length (0 when the drop has no such file).
    virtual UINT DragQueryFile(HDROP hDrop, UINT iFile, CString* strPath) const = 0;

    // --- timers --------------------------------------------------------------------------------
    // Starts timer nID, or restarts it with the new period; WM_TIMER then reaches hwnd.
    virtual void SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) = 0;
    virtual void KillTimer(HWND hwnd, UINT_PTR nID) = 0;

    // --- modal boxes and sound -----------------------------------------------------------------
    // A modal box owned by hwndOwner; caption is already resolved. Returns IDOK.
    virtual int MessageBox(HWND hwndOwner, const CString& text, const CString& caption, UINT nType) = 0;
    virtual void MessageBeep(UINT nType) = 0;
    // The file-open dialog; TRUE with the full path when the user confirms.
    virtual BOOL GetOpenFileName(const OPENFILEPARAMS& params, CString& strPath) = 0;
    // Asks the help viewer to open a help file; FALSE when it cannot be started.
    virtual BOOL WinHelp(HWND hwnd, const CString& helpFile, DWORD dwContext) = 0;

    // --- fonts, icons, painting ----------------------------------------------------------------
    virtual int GetDeviceCaps(int nIndex) const = 0;
    virtual HFONT CreateFontIndirect(const LOGFONT& lf) = 0;
    virtual void DeleteFont(HFONT hFont) = 0;
    virtual HICON LoadIcon(UINT nID) = 0;
    virtual int GetSystemMetrics(int nIndex) const = 0;
    virtual BOOL IsIconic(HWND hwnd) const = 0;
    virtual RECT GetClientRect(HWND hwnd) const = 0;
    virtual HDC BeginPaint(HWND hwnd) = 0;
    virtual void EndPaint(HWND hwnd, HDC hdc) = 0;
    virtual void DrawIcon(HDC hdc, int x, int y, HICON hIcon) = 0;
};
