/*
 * Implements a window system with no display. Windows live in a map keyed by sequentially numbered
 * handles. Dialogs keep their CWnd, so messages and timer ticks reach the player through
 * AfxCallWndProc, while controls hold only text and slider state. The benchmark drives time itself
 * with Tick, which sends WM_TIMER to the window the timer was set on.
 */
#include "NullWindowSystem.h"

#include "CWnd.h"

#include <algorithm>
#include <stdexcept>

namespace bench {

NullWindowSystem::Window& NullWindowSystem::At(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    // An unknown handle throws instead of creating an entry, so lookups never add windows.
    if (it == m_windows.end()) {
        throw std::logic_error("no such window");
    }
    return it->second;
}

const NullWindowSystem::Window& NullWindowSystem::At(HWND hwnd) const {
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end()) {
        throw std::logic_error("no such window");
    }
    return it->second;
}

bool NullWindowSystem::Tick(UINT_PTR nID) {
    auto it = m_timers.find(nID);
    if (it == m_timers.end()) {
        return false;
    }
    // The timer's window must still exist and have a CWnd. DestroyWindow removes a window's
    // timers, so a tick cannot reach a destroyed window.
    AfxCallWndProc(*At(it->second.first).pWnd, WM_TIMER, nID, 0);
    return true;
}

const CString& NullWindowSystem::Text(int nID) const {
    // Needs at least one open dialog: control ids are looked up in the oldest dialog still open.
    return At(GetDlgItem(m_dialogs.front(), nID)).text;
}

HWND NullWindowSystem::CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) {
    // Handles count up from 1 and are never reused.
    const HWND hwnd{++m_nNext};
    Window& dlg = m_windows[hwnd];
    dlg.pWnd = &wnd;
    dlg.hwndParent = hwndParent;
    dlg.nID = static_cast<int>(tmpl.id);
    dlg.text = tmpl.caption;
    for (const DLGITEMTEMPLATE& item : tmpl.items) {
        const HWND hCtl{++m_nNext};
        Window& c = m_windows[hCtl];
        c.hwndParent = hwnd;
        c.nID = item.id;
        // A slider keeps no text; its state is its range and position.
        if (item.kind != ControlKind::Trackbar) {
            c.text = item.text;
        }
        m_windows[hwnd].children.push_back(hCtl);
    }
    m_dialogs.push_back(hwnd);
    return hwnd;
}

INT_PTR NullWindowSystem::RunModalLoop(HWND) {
    // Returns at once, as if the dialog had been cancelled.
    return IDCANCEL;
}

void NullWindowSystem::DestroyWindow(HWND hwnd) {
    // Timers are removed first, before At can throw for an unknown handle.
    std::erase_if(m_timers, [&](const auto& t) { return t.second.first == hwnd; });
    for (HWND c : At(hwnd).children) {
        m_windows.erase(c);
    }
    m_windows.erase(hwnd);
    std::erase(m_dialogs, hwnd);
}

HWND NullWindowSystem::GetDlgItem(HWND hwndDlg, int nID) const {
    auto it = m_windows.find(hwndDlg);
    if (it == m_windows.end()) {
        return HWND_NULL;
    }
    for (HWND c : it->second.children) {
        if (At(c).nID == nID) {
            return c;
        }
    }
    return HWND_NULL;
}

int NullWindowSystem::GetDlgCtrlID(HWND hwnd) const {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? 0 : it->second.nID;
}

CWnd* NullWindowSystem::FromHandle(HWND hwnd) const {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.pWnd;
}

void NullWindowSystem::SetWindowText(HWND hwnd, const CString& text) {
    At(hwnd).text = text;
}

CString NullWindowSystem::GetWindowText(HWND hwnd) const {
    return At(hwnd).text;
}

LRESULT NullWindowSystem::SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window& w = At(hwnd);
    if (w.pWnd) {
        return AfxCallWndProc(*w.pWnd, msg, wParam, lParam);
    }
    switch (msg) {
        case TBM_GETPOS:
            return w.nPos;
        case TBM_SETPOS:
            // Clamped to the current range: with 0..100, a request of 150 sets 100. Changing the
            // range later does not move the position.
            w.nPos = std::clamp(lParam, w.nMin, w.nMax);
            return 0;
        case TBM_SETRANGEMIN:
            w.nMin = lParam;
            return 0;
        case TBM_SETRANGEMAX:
            w.nMax = lParam;
            return 0;
        default:
            return 0;
    }
}

}  // namespace bench
