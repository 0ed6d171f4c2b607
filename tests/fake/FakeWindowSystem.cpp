#include "FakeWindowSystem.h"

#include "CWnd.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <stdexcept>

namespace {
// Prints in lower-case hex with a 0x prefix, for example 48 gives "0x30", which is the form the
// tests compare against.
std::string Hex(std::uintptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(v));
    return buf;
}
}  // namespace

FakeWindowSystem::FakeWindowSystem(const RESOURCES& resources, CString moduleTitle)
    : m_resources(resources), m_strModuleTitle(std::move(moduleTitle)) {}

FakeWindowSystem::~FakeWindowSystem() = default;

// Only CR and LF are rewritten, so "A\r\nB" is logged as the characters A, backslash, r,
// backslash, n, B, and each entry stays on one line; every other byte, NUL included, passes
// through unchanged.
std::string FakeWindowSystem::Escape(const CString& s) {
    std::string out;
    for (char c : s.Str()) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The swap hands over the recorded entries and leaves the log empty, so the next TakeLog returns
// only what was recorded after this call.
std::vector<std::string> FakeWindowSystem::TakeLog() {
    std::vector<std::string> log;
    log.swap(m_log);
    return log;
}

// Each OnNext call appends one step, and steps are taken oldest first. Two queued box steps
// therefore answer the next two message boxes in the order they were added.
void FakeWindowSystem::OnNextMessageBox(std::function<void()> whileUp) {
    m_boxScript.push_back({std::move(whileUp)});
}

void FakeWindowSystem::OnNextFileDialog(std::optional<CString> path, std::function<void()> whileUp) {
    m_fileScript.push_back({std::move(path), std::move(whileUp)});
}

void FakeWindowSystem::OnNextModalLoop(std::function<void(HWND)> body) {
    m_modalScript.push_back(std::move(body));
}

// Returns null for a handle never made or already destroyed. Callers that dereference the result
// without checking, such as RunModalLoop, DestroyWindow and SetInitialFocus, require a live
// handle.
FakeWindowSystem::Window* FakeWindowSystem::Find(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

const FakeWindowSystem::Window* FakeWindowSystem::Find(HWND hwnd) const {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : &it->second;
}

HWND FakeWindowSystem::TopDialog() const {
    return m_dialogStack.empty() ? HWND_NULL : m_dialogStack.back();
}

// --- timers ---------------------------------------------------------------------------------------

bool FakeWindowSystem::FireTimer(UINT_PTR nID) {
    // The m_inTimer flag makes a nested FireTimer for the same id return false, for example one
    // called from a message-box script run by the WM_TIMER handler, so the tick is dropped rather
    // than re-entering the handler. The operator[] on the flag map inserts a false entry for an id
    // it has not seen before.
    auto it = m_timers.find(nID);
    if (it == m_timers.end() || m_inTimer[nID]) {
        return false;
    }
    const HWND hwnd = it->second.first;
    Window* w = Find(hwnd);
    // Only a window with a CWnd can take WM_TIMER, so a timer set on a control never fires.
    if (!w || !w->pWnd) {
        return false;
    }
    m_inTimer[nID] = true;
    AfxCallWndProc(*w->pWnd, WM_TIMER, nID, 0);
    m_inTimer[nID] = false;
    return true;
}

bool FakeWindowSystem::IsTimerRunning(UINT_PTR nID) const {
    return m_timers.count(nID) != 0;
}

UINT FakeWindowSystem::TimerPeriod(UINT_PTR nID) const {
    auto it = m_timers.find(nID);
    return it == m_timers.end() ? 0 : it->second.second;
}

// Setting an id that is already running replaces its window and period, as a re-arm would.
void FakeWindowSystem::SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) {
    Record("SetTimer " + std::to_string(nID) + " " + std::to_string(nElapse));
    m_timers[nID] = {hwnd, nElapse};
}

// The timer is found by id alone; the window handle is ignored.
void FakeWindowSystem::KillTimer(HWND, UINT_PTR nID) {
    Record("KillTimer " + std::to_string(nID));
    m_timers.erase(nID);
}

// --- user actions ---------------------------------------------------------------------------------

void FakeWindowSystem::Click(int nID) {
    // The control's handle goes in lParam; if nID is not a child of the topmost dialog, HWND_NULL
    // is sent.
    Window* w = Find(TopDialog());
    assert(w && w->pWnd && "no dialog to click in");
    AfxCallWndProc(*w->pWnd, WM_COMMAND, MAKEWPARAM(static_cast<UINT>(nID), BN_CLICKED),
                   static_cast<LPARAM>(GetDlgItem(TopDialog(), nID)));
}

// The map is ordered by handle, and CreateDialogWindow gives a dialog's controls ascending
// handles, so with several trackbars the first one in the template wins.
HWND FakeWindowSystem::TopSlider() const {
    for (const auto& [h, w] : m_windows) {
        if (w.kind == ControlKind::Trackbar && w.hwndParent == TopDialog()) return h;
    }
    return HWND_NULL;
}

void FakeWindowSystem::SetSliderPos(int nPos) {
    // Clamped to the slider's current range, so with 0..100 a position of 150 is stored as 100. No
    // message is sent.
    if (Window* w = Find(TopSlider())) w->nPos = std::clamp(nPos, w->nMin, w->nMax);
}

void FakeWindowSystem::ReleaseSlider(int nPos) {
    const HWND hSlider = TopSlider();
    Window* w = Find(hSlider);
    assert(w && "no slider to release");
    SetSliderPos(nPos);
    // The NMHDR lives on the stack, so the dialog's handler may read it only during this call.
    NMHDR hdr{hSlider, static_cast<UINT_PTR>(w->nID), NM_RELEASEDCAPTURE};
    AfxCallWndProc(*Find(TopDialog())->pWnd, WM_NOTIFY, static_cast<WPARAM>(w->nID),
                   reinterpret_cast<LPARAM>(&hdr));
}

void FakeWindowSystem::SendSysCommand(UINT nID) {
    Window* w = Find(TopDialog());
    assert(w && w->pWnd && "no dialog for the system command");
    AfxCallWndProc(*w->pWnd, WM_SYSCOMMAND, nID, 0);
}

// Returns an empty text when the topmost dialog has no control with that id.
CString FakeWindowSystem::Text(int nID) const {
    const Window* w = Find(GetDlgItem(TopDialog(), nID));
    return w ? w->text : CString();
}

int FakeWindowSystem::SliderPos() const {
    const Window* w = Find(TopSlider());
    return w ? w->nPos : -1;
}

// --- windows --------------------------------------------------------------------------------------

HWND FakeWindowSystem::CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) {
    // The dialog gets its handle first, then each template item gets one in order. Controls get no
    // CWnd, and a trackbar's template text is dropped. Pushing onto the stack makes this dialog
    // the topmost one.
    const HWND hwnd = NewHandle();
    Window& dlg = m_windows[hwnd];
    dlg.pWnd = &wnd;
    dlg.hwndParent = hwndParent;
    dlg.nID = static_cast<int>(tmpl.id);
    dlg.text = tmpl.caption;
    for (const DLGITEMTEMPLATE& item : tmpl.items) {
        const HWND hCtl = NewHandle();
        Window& c = m_windows[hCtl];
        c.hwndParent = hwnd;
        c.nID = item.id;
        c.kind = item.kind;
        c.text = item.kind == ControlKind::Trackbar ? CString() : CString(item.text);
        dlg.children.push_back(hCtl);
    }
    m_dialogStack.push_back(hwnd);
    Record("CreateDialog " + std::to_string(tmpl.id));
    return hwnd;
}

// The order is fixed: posted messages first, then at most one script step, then, if nothing ended
// the dialog, an IDCANCEL click through the dialog's own handler. The result is whatever EndDialog
// stored, or 0 if it was never called.
INT_PTR FakeWindowSystem::RunModalLoop(HWND hwnd) {
    Record("RunModalLoop " + std::to_string(Find(hwnd)->nID));
    DeliverPosted();  // the first thing a modal loop does, once the dialog shows
    if (!m_modalScript.empty()) {
        auto body = std::move(m_modalScript.front());
        m_modalScript.pop_front();
        body(hwnd);
    }
    Window* w = Find(hwnd);
    if (!w->bEnded) {
        AfxCallWndProc(*w->pWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return Find(hwnd)->nResult;
}

// Only marks the dialog as ended. The window and its stack entry stay until DestroyWindow.
void FakeWindowSystem::EndDialog(HWND hwnd, INT_PTR nResult) {
    Record("EndDialog " + std::to_string(nResult));
    if (Window* w = Find(hwnd)) {
        w->bEnded = true;
        w->nResult = nResult;
    }
}

// Removes the timers owned by this handle, its children, the window itself and its stack entry,
// wherever that entry sits, so the dialog below becomes topmost again.
void FakeWindowSystem::DestroyWindow(HWND hwnd) {
    Record("DestroyWindow " + std::to_string(Find(hwnd)->nID));
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        it = it->second.first == hwnd ? m_timers.erase(it) : std::next(it);  // timers die with it
    }
    for (HWND c : Find(hwnd)->children) m_windows.erase(c);
    m_windows.erase(hwnd);
    std::erase(m_dialogStack, hwnd);
}

// Searches only the dialog's direct children and returns the first whose id matches.
HWND FakeWindowSystem::GetDlgItem(HWND hwndDlg, int nID) const {
    const Window* dlg = Find(hwndDlg);
    if (!dlg) return HWND_NULL;
    for (HWND c : dlg->children) {
        if (Find(c)->nID == nID) return c;
    }
    return HWND_NULL;
}

int FakeWindowSystem::GetDlgCtrlID(HWND hwnd) const {
    const Window* w = Find(hwnd);
    return w ? w->nID : 0;
}

CWnd* FakeWindowSystem::FromHandle(HWND hwnd) const {
    const Window* w = Find(hwnd);
    return w ? w->pWnd : nullptr;
}

// Only logs the id of the first child, so the dialog must have at least one control.
void FakeWindowSystem::SetInitialFocus(HWND hwndDlg) {
    Record("Focus " + std::to_string(Find(Find(hwndDlg)->children.front())->nID));
}

void FakeWindowSystem::SetWindowText(HWND hwnd, const CString& text) {
    Window* w = Find(hwnd);
    if (!w) throw std::logic_error("SetWindowText on a window that does not exist");
    if (m_bLogging) {  // a frame's text is escaped only when it is kept
        Record("SetWindowText " + std::to_string(w->nID) + " " + Escape(text));
    }
    w->text = text;
}

CString FakeWindowSystem::GetWindowText(HWND hwnd) const {
    const Window* w = Find(hwnd);
    if (!w) throw std::logic_error("GetWindowText on a window that does not exist");
    return w->text;
}

// A dialog gets its own window procedure. A control gets an emulated trackbar: TBM_SETPOS clamps
// into [nMin, nMax], while the range setters store their value without re-clamping the position.
// With a position of 80, TBM_SETRANGEMAX 50 leaves it at 80 until the next TBM_SETPOS. Unhandled
// messages are logged in hex and return 0.
LRESULT FakeWindowSystem::SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) throw std::logic_error("SendMessage to a window that does not exist");
    if (w->pWnd) {
        return AfxCallWndProc(*w->pWnd, msg, wParam, lParam);
    }
    switch (msg) {
    case TBM_GETPOS: return w->nPos;
    case TBM_SETPOS:
        Record("TBM_SETPOS " + std::to_string(lParam) + (wParam ? " redraw" : ""));
        w->nPos = static_cast<int>(std::clamp<LPARAM>(lParam, w->nMin, w->nMax));
        return 0;
    case TBM_SETRANGEMIN:
        Record("TBM_SETRANGEMIN " + std::to_string(lParam) + (wParam ? " redraw" : ""));
        w->nMin = static_cast<int>(lParam);
        return 0;
    case TBM_SETRANGEMAX:
        Record("TBM_SETRANGEMAX " + std::to_string(lParam) + (wParam ? " redraw" : ""));
        w->nMax = static_cast<int>(lParam);
        return 0;
    case WM_SETFONT:
        Record("WM_SETFONT " + std::to_string(w->nID) + (lParam ? " redraw" : ""));
        return 0;
    default: Record("SendMessage " + std::to_string(w->nID) + " " + Hex(msg)); return 0;
    }
}

// A message for an unknown handle is still queued and logged with id -1; delivery later drops it.
void FakeWindowSystem::PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Record("PostMessage " + std::to_string(Find(hwnd) ? Find(hwnd)->nID : -1) + " " + Hex(msg));
    m_posted.push_back(Posted{hwnd, msg, wParam, lParam});
}

// Each message is popped before it is dispatched, so messages posted by a handler are delivered in
// the same call. The count includes only delivered messages.
int FakeWindowSystem::DeliverPosted() {
    int n = 0;
    while (!m_posted.empty()) {
        const Posted p = m_posted.front();
        m_posted.pop_front();
        if (Window* w = Find(p.hwnd); w && w->pWnd) {  // a message for a window gone is lost
            AfxCallWndProc(*w->pWnd, p.msg, p.wParam, p.lParam);
            ++n;
        }
    }
    return n;
}

void FakeWindowSystem::DragAcceptFiles(HWND hwnd, BOOL bAccept) {
    Record(std::string("DragAcceptFiles ") + (bAccept ? "1" : "0"));
    if (Window* w = Find(hwnd)) w->bAcceptsFiles = bAccept != FALSE;
}

// The paths are held only while WM_DROPFILES is dispatched. HDROP{1} is the only handle
// DragQueryFile answers.
bool FakeWindowSystem::DropFiles(std::vector<CString> paths) {
    Window* w = Find(TopDialog());
    if (!w || !w->pWnd || !w->bAcceptsFiles) return false;
    m_dropped = std::move(paths);
    AfxCallWndProc(*w->pWnd, WM_DROPFILES, static_cast<WPARAM>(HDROP{1}), 0);
    m_dropped.clear();
    return true;
}

// 0xFFFFFFFF asks for the count. Otherwise the return is the path's length, and with two files an
// index of 2 returns 0 without touching strPath.
UINT FakeWindowSystem::DragQueryFile(HDROP hDrop, UINT iFile, CString* strPath) const {
    if (hDrop != HDROP{1}) return 0;
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(m_dropped.size());
    if (iFile >= m_dropped.size()) return 0;
    if (strPath) *strPath = m_dropped[iFile];
    return static_cast<UINT>(m_dropped[iFile].GetLength());
}

LRESULT FakeWindowSystem::DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_TIMER:
    case WM_DESTROY: return 0;
    case WM_SETICON: Record(std::string("WM_SETICON ") + (wParam == ICON_BIG ? "big" : "small")); return 0;
    case WM_SYSCOMMAND:
        Record("DefWindowProc WM_SYSCOMMAND " + Hex(wParam));
        // The low four bits of a system command are masked off before comparing, so any SC_CLOSE
        // variant turns into WM_CLOSE for the window.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            if (Window* w = Find(hwnd)) AfxCallWndProc(*w->pWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    default: Record("DefWindowProc " + Hex(msg)); return 0;
    }
}

// --- menus ----------------------------------------------------------------------------------------

HMENU FakeWindowSystem::GetSystemMenu(HWND) {
    return static_cast<HMENU>(1);
}

// Items are kept whether or not logging is on: "-" for a separator, otherwise the id in hex
// followed by the text.
BOOL FakeWindowSystem::AppendMenu(HMENU, UINT nFlags, UINT_PTR nIDNewItem, const CString& text) {
    m_systemMenu.push_back(nFlags & MF_SEPARATOR ? std::string("-")
                                                 : Hex(nIDNewItem) + " " + text.Str());
    return TRUE;
}

// --- boxes ----------------------------------------------------------------------------------------

int FakeWindowSystem::MessageBox(HWND, const CString& text, const CString& caption, UINT nType) {
    // Always answers IDOK. m_nBoxesUp is raised while the script step runs, so a test can see the
    // box as up, and nested boxes count higher.
    Record("MessageBox " + Escape(text) + " | " + caption.Str() + " | " + Hex(nType));
    ++m_nBoxes;
    ++m_nBoxesUp;
    if (!m_boxScript.empty()) {
        BoxStep step = std::move(m_boxScript.front());
        m_boxScript.pop_front();
        if (step.whileUp) step.whileUp();
    }
    --m_nBoxesUp;
    return IDOK;
}

void FakeWindowSystem::MessageBeep(UINT nType) {
    Record("MessageBeep " + Hex(nType));
}

// The parameters are kept even with no script step. No step, or a step with nullopt, returns FALSE
// and leaves strPath unchanged.
BOOL FakeWindowSystem::GetOpenFileName(const OPENFILEPARAMS& params, CString& strPath) {
    m_lastFileDialog = params;
    Record("FileDialog");
    if (m_fileScript.empty()) {
        return FALSE;
    }
    FileStep step = std::move(m_fileScript.front());
    m_fileScript.pop_front();
    ++m_nBoxesUp;
    if (step.whileUp) step.whileUp();
    --m_nBoxesUp;
    if (!step.path) return FALSE;
    strPath = *step.path;
    return TRUE;
}

BOOL FakeWindowSystem::WinHelp(HWND, const CString& helpFile, DWORD dwContext) {
    Record("WinHelp " + helpFile.Str() + " " + Hex(dwContext));
    return FALSE;
}

// --- fonts, icons, painting -----------------------------------------------------------------------

int FakeWindowSystem::GetDeviceCaps(int nIndex) const {
    // Only LOGPIXELSY is answered, 96 unless SetDpi changed it; every other index gives 0.
    return nIndex == LOGPIXELSY ? m_nDpi : 0;
}

HFONT FakeWindowSystem::CreateFontIndirect(const LOGFONT& lf) {
    m_lastFont = lf;
    Record("CreateFont " + std::to_string(lf.lfHeight) + " " + lf.lfFaceName.Str());
    return static_cast<HFONT>(7);
}

void FakeWindowSystem::DeleteFont(HFONT) {}

// The resource id itself becomes the icon handle, so DrawIcon logs that id.
HICON FakeWindowSystem::LoadIcon(UINT nID) {
    return m_resources.FindIcon(nID) ? static_cast<HICON>(nID) : HICON{};
}

int FakeWindowSystem::GetSystemMetrics(int nIndex) const {
    return nIndex == SM_CXICON ? m_cxIcon : nIndex == SM_CYICON ? m_cyIcon : 0;
}

BOOL FakeWindowSystem::IsIconic(HWND) const {
    return m_bIconic ? TRUE : FALSE;
}

RECT FakeWindowSystem::GetClientRect(HWND) const {
    return m_clientRect;
}

// A fixed device context; EndPaint and DrawIcon only log.
HDC FakeWindowSystem::BeginPaint(HWND) {
    Record("BeginPaint");
    return static_cast<HDC>(9);
}

void FakeWindowSystem::EndPaint(HWND, HDC) {
    Record("EndPaint");
}

void FakeWindowSystem::DrawIcon(HDC, int x, int y, HICON hIcon) {
    Record("DrawIcon " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(static_cast<std::uintptr_t>(hIcon)));
}
