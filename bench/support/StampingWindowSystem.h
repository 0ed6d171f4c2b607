// StampingWindowSystem: wraps a real window system and notes the moment each frame reaches the
// frame display.
//
// Every call is passed on unchanged. SetWindowText on the frame display (control 1007 of any
// dialog) takes a steady_clock stamp right after the inner window system has taken the text,
// so the stamp is the time the display holds the new frame. Empty texts (STOP) are not frames
// and are not stamped. This is the whole seam the timing figures need: the backend itself is
// not touched.
#pragma once

#include "BenchSupport.h"
#include "IWindowSystem.h"

#include <functional>
#include <vector>

namespace bench {

class StampingWindowSystem : public IWindowSystem {
public:
    explicit StampingWindowSystem(IWindowSystem& inner) : m_inner(inner) {}

    std::vector<Clock::time_point>& Stamps() { return m_stamps; }
    // Called after each stamp (for example to end the run after enough frames).
    void OnFrame(std::function<void(std::size_t nFrames)> fn) { m_onFrame = std::move(fn); }

    void SetWindowText(HWND hwnd, const CString& text) override;

    const RESOURCES& GetResources() const override { return m_inner.GetResources(); }
    CString GetModuleTitle() const override { return m_inner.GetModuleTitle(); }
    HWND CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) override {
        return m_inner.CreateDialogWindow(wnd, tmpl, hwndParent);
    }
    INT_PTR RunModalLoop(HWND hwnd) override { return m_inner.RunModalLoop(hwnd); }
    void EndDialog(HWND hwnd, INT_PTR nResult) override { m_inner.EndDialog(hwnd, nResult); }
    void DestroyWindow(HWND hwnd) override { m_inner.DestroyWindow(hwnd); }
    HWND GetDlgItem(HWND hwndDlg, int nID) const override { return m_inner.GetDlgItem(hwndDlg, nID); }
    int GetDlgCtrlID(HWND hwnd) const override { return m_inner.GetDlgCtrlID(hwnd); }
    CWnd* FromHandle(HWND hwnd) const override { return m_inner.FromHandle(hwnd); }
    HWND GetActiveWindow() const override { return m_inner.GetActiveWindow(); }
    void SetInitialFocus(HWND hwndDlg) override { m_inner.SetInitialFocus(hwndDlg); }
    CString GetWindowText(HWND hwnd) const override { return m_inner.GetWindowText(hwnd); }
    LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return m_inner.SendMessage(hwnd, msg, wParam, lParam);
    }
    LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return m_inner.DefWindowProc(hwnd, msg, wParam, lParam);
    }
    void PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        m_inner.PostMessage(hwnd, msg, wParam, lParam);
    }
    void DragAcceptFiles(HWND hwnd, BOOL bAccept) override { m_inner.DragAcceptFiles(hwnd, bAccept); }
    UINT DragQueryFile(HDROP hDrop, UINT iFile, CString* strPath) const override {
        return m_inner.DragQueryFile(hDrop, iFile, strPath);
    }
    HMENU GetSystemMenu(HWND hwnd) override { return m_inner.GetSystemMenu(hwnd); }
    BOOL AppendMenu(HMENU hMenu, UINT nFlags, UINT_PTR nIDNewItem, const CString& text) override {
        return m_inner.AppendMenu(hMenu, nFlags, nIDNewItem, text);
    }
    void SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) override { m_inner.SetTimer(hwnd, nID, nElapse); }
    void KillTimer(HWND hwnd, UINT_PTR nID) override { m_inner.KillTimer(hwnd, nID); }
    int MessageBox(HWND hwndOwner, const CString& text, const CString& caption, UINT nType) override {
        return m_inner.MessageBox(hwndOwner, text, caption, nType);
    }
    void MessageBeep(UINT nType) override { m_inner.MessageBeep(nType); }
    BOOL GetOpenFileName(const OPENFILEPARAMS& params, CString& strPath) override {
        return m_inner.GetOpenFileName(params, strPath);
    }
    BOOL WinHelp(HWND hwnd, const CString& helpFile, DWORD dwContext) override {
        return m_inner.WinHelp(hwnd, helpFile, dwContext);
    }
    int GetDeviceCaps(int nIndex) const override { return m_inner.GetDeviceCaps(nIndex); }
    HFONT CreateFontIndirect(const LOGFONT& lf) override { return m_inner.CreateFontIndirect(lf); }
    void DeleteFont(HFONT hFont) override { m_inner.DeleteFont(hFont); }
    HICON LoadIcon(UINT nID) override { return m_inner.LoadIcon(nID); }
    int GetSystemMetrics(int nIndex) const override { return m_inner.GetSystemMetrics(nIndex); }
    BOOL IsIconic(HWND hwnd) const override { return m_inner.IsIconic(hwnd); }
    RECT GetClientRect(HWND hwnd) const override { return m_inner.GetClientRect(hwnd); }
    HDC BeginPaint(HWND hwnd) override { return m_inner.BeginPaint(hwnd); }
    void EndPaint(HWND hwnd, HDC hdc) override { m_inner.EndPaint(hwnd, hdc); }
    void DrawIcon(HDC hdc, int x, int y, HICON hIcon) override { m_inner.DrawIcon(hdc, x, y, hIcon); }

private:
    IWindowSystem& m_inner;
    std::vector<Clock::time_point> m_stamps;
    std::function<void(std::size_t)> m_onFrame;
};

}  // namespace bench
