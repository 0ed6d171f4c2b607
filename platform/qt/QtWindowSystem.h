// QtWindowSystem: our window layer's operations on Qt 6 Widgets.
//
// Implemented:  [x] dialogs from the templates (DialogWindow), their controls and handles
//               [x] each handle names a dialog or one of its controls (DialogControl): a
//                   text or a message is one look-up, then the control's own; captions as UTF-8
//               [x] WM_SETFONT for every control, WM_SETICON; messages to a dialog reach its
//                   message map through AfxCallWndProc
//               [x] window timers, message boxes, the warning sound, the file-open dialog
//               [x] fonts by face with the system monospace in place of a missing face; the
//                   icons of the resources; the screen's vertical dpi
//               [x] painting from the dialog's paint event; minimised state; client rectangle
//               [x] the application title: the program file's base name, last extension off
// Not provided: [ ] a help viewer (WinHelp always fails, so the platform says so),
//               [ ] windows that are not dialogs, menus other than the system menu.
#pragma once

#include "IWindowSystem.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPointer>

class DialogControl;
class DialogWindow;
class QWidget;

class QtWindowSystem : public IWindowSystem {
public:
    explicit QtWindowSystem(const RESOURCES& resources);
    ~QtWindowSystem() override;

    // The widget behind a handle, and the dialog when it is one; null when there is none.
    QWidget* widget(HWND hwnd) const;
    DialogWindow* dialog(HWND hwnd) const;
    DialogControl* control(HWND hwnd) const;  // null for a dialog
    // The font every dialog is laid out with.
    const QFont& dialogFont() const { return m_dialogFont; }

    // --- IWindowSystem -------------------------------------------------------------------------
    const RESOURCES& GetResources() const override { return m_resources; }
    CString GetModuleTitle() const override;
    HWND CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) override;
    INT_PTR RunModalLoop(HWND hwnd) override;
    void EndDialog(HWND hwnd, INT_PTR nResult) override;
    void DestroyWindow(HWND hwnd) override;
    HWND GetDlgItem(HWND hwndDlg, int nID) const override;
    int GetDlgCtrlID(HWND hwnd) const override;
    CWnd* FromHandle(HWND hwnd) const override;
    HWND GetActiveWindow() const override;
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

private:
    struct Window {
        QPointer<QWidget> widget;
        DialogControl* control = nullptr;  // the same object as widget; null for a dialog
    };
    HWND track(QWidget* widget, DialogControl* control);
    void forget(QWidget* widget);

    const RESOURCES& m_resources;
    QFont m_dialogFont;
    quintptr m_nextHandle = 0;
    QHash<quintptr, Window> m_windows;
    QHash<quintptr, QFont> m_fonts;
    QHash<quintptr, QIcon> m_icons;  // by icon id, which is also the handle
};
