// Control wrappers: CEdit and CSliderCtrl forward to the control they are attached to.
//
// Implemented:  [x] CEdit: text, font   [x] CSliderCtrl: range, position (trackbar messages)
// Not provided: [ ] selection, undo, tick marks, buddies; nothing the program does not use.
#pragma once

#include "CWnd.h"

class CFont;

class CEdit : public CWnd {
public:
    void SetFont(const CFont& font, BOOL bRedraw = TRUE);
};

class CSliderCtrl : public CWnd {
public:
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE) {
        SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(bRedraw), nMin);
    }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE) {
        SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
    }
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    int GetPos() { return static_cast<int>(SendMessage(TBM_GETPOS)); }
};

// A font made by the window system; deleted with the object.
class CFont {
public:
    CFont() = default;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    ~CFont() { DeleteObject(); }

    // nPointSize in tenths of a point, for the screen: height -abs(dpiY * nPointSize / 720).
    BOOL CreatePointFont(IWindowSystem& ws, int nPointSize, const char* pszFaceName);
    void DeleteObject();
    HFONT GetSafeHandle() const { return m_hFont; }

private:
    IWindowSystem* m_pWS = nullptr;
    HFONT m_hFont{};
};

// A menu handle; the only one the program touches is the system menu.
class CMenu {
public:
    explicit CMenu(IWindowSystem& ws, HMENU hMenu) : m_ws(ws), m_hMenu(hMenu) {}
    // The window's system menu; its handle is null when the window has none.
    static CMenu SystemMenuOf(CWnd& wnd) {
        IWindowSystem& ws = wnd.GetWindowSystem();
        return CMenu(ws, ws.GetSystemMenu(wnd.GetSafeHwnd()));
    }
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const CString& text = CString()) {
        return m_ws.AppendMenu(m_hMenu, nFlags, nIDNewItem, text);
    }
    HMENU GetSafeHmenu() const { return m_hMenu; }

private:
    IWindowSystem& m_ws;
    HMENU m_hMenu;
};

// Painting of one WM_PAINT, begun and ended with the object's life.
class CPaintDC {
public:
    explicit CPaintDC(CWnd& wnd) : m_wnd(wnd), m_hDC(wnd.GetWindowSystem().BeginPaint(wnd.GetSafeHwnd())) {}
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    ~CPaintDC() { m_wnd.GetWindowSystem().EndPaint(m_wnd.GetSafeHwnd(), m_hDC); }
    HDC GetSafeHdc() const { return m_hDC; }
    void DrawIcon(int x, int y, HICON hIcon) { m_wnd.GetWindowSystem().DrawIcon(m_hDC, x, y, hIcon); }

private:
    CWnd& m_wnd;
    HDC m_hDC;
};
