/*
 * Maps the window layer's handles onto Qt widgets. Every dialog and control gets a handle from one
 * counter and is kept in a hash behind a guarded pointer, and each call looks its handle up and
 * forwards to the DialogWindow or DialogControl behind it. Font handles come from the same
 * counter, while icon handles are the icon ids themselves. Menu and paint-device handles reuse the
 * dialog's own handle, so AppendMenu and DrawIcon turn them back into the dialog. A handle whose
 * widget has gone resolves to null, and most calls then do nothing.
 */
#include "QtWindowSystem.h"

#include "CWnd.h"
#include "DialogControl.h"
#include "DialogWindow.h"
#include "Dispatch.h"
#include "FileDrop.h"
#include "PaletteIcon.h"
#include "QtText.h"
#include "StandardBoxes.h"
#include "WindowHandle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>

#include <cstdlib>

namespace {

constexpr int kIconSize = 32;
constexpr qreal kDialogPointSize = 8;

}  // namespace

QtWindowSystem::QtWindowSystem(const RESOURCES& resources) : m_resources(resources) {
    m_dialogFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_dialogFont.setPointSizeF(kDialogPointSize);
}

QtWindowSystem::~QtWindowSystem() {
    // Only top-level widgets that still exist are deleted here; controls go with their dialog as
    // Qt children, and the guarded pointer skips anything already destroyed.
    for (const Window& window : std::as_const(m_windows)) {
        if (window.widget && window.widget->isWindow()) delete window.widget.data();
    }
}

HWND QtWindowSystem::track(QWidget* widget, DialogControl* control) {
    // Handles start at 1 and only grow, so a later dialog always has the larger handle.
    const HWND hwnd = static_cast<HWND>(++m_nextHandle);
    m_windows.insert(m_nextHandle, Window{widget, control});
    setHwnd(widget, hwnd);
    return hwnd;
}

void QtWindowSystem::forget(QWidget* widget) {
    m_windows.remove(static_cast<quintptr>(hwndOf(widget)));
}

QWidget* QtWindowSystem::widget(HWND hwnd) const {
    const auto it = m_windows.constFind(static_cast<quintptr>(hwnd));
    return it == m_windows.cend() ? nullptr : it->widget.data();
}

DialogControl* QtWindowSystem::control(HWND hwnd) const {
    const auto it = m_windows.constFind(static_cast<quintptr>(hwnd));
    // A control whose widget has been destroyed is reported as null, so its stale DialogControl
    // pointer is never handed out.
    return it == m_windows.cend() || !it->widget ? nullptr : it->control;
}

DialogWindow* QtWindowSystem::dialog(HWND hwnd) const {
    return qobject_cast<DialogWindow*>(widget(hwnd));
}

CString QtWindowSystem::GetModuleTitle() const {
    return toCString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUtf8());
}

// --- windows --------------------------------------------------------------------------------------

HWND QtWindowSystem::CreateDialogWindow(CWnd& wnd, const DLGTEMPLATE& tmpl, HWND hwndParent) {
    auto* dlg = new DialogWindow(wnd, tmpl, m_resources, m_dialogFont, widget(hwndParent));
    const HWND hwnd = track(dlg, nullptr);
    for (const DialogWindow::Control& control : dlg->controls()) track(control.widget, control.control);
    return hwnd;
}

INT_PTR QtWindowSystem::RunModalLoop(HWND hwnd) {
    DialogWindow* dlg = dialog(hwnd);
    return dlg ? dlg->runModal() : -1;
}

void QtWindowSystem::EndDialog(HWND hwnd, INT_PTR nResult) {
    if (DialogWindow* dlg = dialog(hwnd)) dlg->endDialog(nResult);
}

void QtWindowSystem::DestroyWindow(HWND hwnd) {
    DialogWindow* dlg = dialog(hwnd);
    if (!dlg) return;
    // Controls are untracked before the dialog is deleted, while their widgets still exist for
    // hwndOf to read.
    for (const DialogWindow::Control& control : dlg->controls()) forget(control.widget);
    forget(dlg);
    delete dlg;
}

HWND QtWindowSystem::GetDlgItem(HWND hwndDlg, int nID) const {
    const DialogWindow* dlg = dialog(hwndDlg);
    return dlg ? hwndOf(dlg->control(nID)) : HWND_NULL;
}

int QtWindowSystem::GetDlgCtrlID(HWND hwnd) const {
    const QWidget* w = widget(hwnd);
    // A widget counts as a control only if its parent is a DialogWindow; otherwise, and for an
    // unknown handle, the id is 0.
    const auto* dlg = w ? qobject_cast<const DialogWindow*>(w->parentWidget()) : nullptr;
    return dlg ? dlg->controlId(w) : 0;
}

CWnd* QtWindowSystem::FromHandle(HWND hwnd) const {
    DialogWindow* dlg = dialog(hwnd);
    return dlg ? &dlg->wnd() : nullptr;
}

HWND QtWindowSystem::GetActiveWindow() const {
    // The modal widget is tried before the active window, and each counts only if it is a tracked
    // dialog.
    for (QWidget* candidate : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (const HWND hwnd = hwndOf(candidate); dialog(hwnd)) return hwnd;
    }
    // Without window activation (no window manager), the last dialog still up is the one.
    HWND top = HWND_NULL;
    // Picks the visible dialog with the largest handle, the most recently created one since
    // handles only grow; with none visible the result stays HWND_NULL.
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        const auto* dlg = qobject_cast<const DialogWindow*>(it->widget.data());
        if (dlg && dlg->isVisible() && it.key() > static_cast<quintptr>(top))
            top = static_cast<HWND>(it.key());
    }
    return top;
}

void QtWindowSystem::SetInitialFocus(HWND hwndDlg) {
    if (DialogWindow* dlg = dialog(hwndDlg)) dlg->setInitialFocus();
}

void QtWindowSystem::SetWindowText(HWND hwnd, const CString& text) {
    // A control decides how its text is encoded, such as the path box's file system bytes; any
    // other tracked widget takes the text as its UTF-8 title.
    if (DialogControl* c = control(hwnd)) {
        c->setWindowText(text);
    } else if (QWidget* w = widget(hwnd)) {
        w->setWindowTitle(fromUtf8(text));  // a dialog's caption
    }
}

CString QtWindowSystem::GetWindowText(HWND hwnd) const {
    if (const DialogControl* c = control(hwnd)) return c->windowText();
    const QWidget* w = widget(hwnd);
    return w ? toCString(w->windowTitle().toUtf8()) : CString();
}

LRESULT QtWindowSystem::SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (DialogWindow* dlg = dialog(hwnd)) return AfxCallWndProc(dlg->wnd(), msg, wParam, lParam);
    DialogControl* c = control(hwnd);
    if (!c) return 0;
    if (msg == WM_SETFONT) {  // the same for every kind
        // The font handle travels in wParam; an unknown handle leaves the control's font as it is
        // and still returns 0.
        if (const auto it = m_fonts.constFind(static_cast<quintptr>(wParam)); it != m_fonts.cend()) {
            c->widget()->setFont(it.value());
        }
        return 0;
    }
    return c->windowMessage(msg, wParam, lParam);
}

void QtWindowSystem::PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogWindow* dlg = dialog(hwnd);
    if (!dlg) return;
    // Queued on the dialog: run by its modal loop, dropped if the dialog goes first.
    QMetaObject::invokeMethod(
        dlg, [dlg, msg, wParam, lParam] { dlg->send(msg, wParam, lParam); }, Qt::QueuedConnection);
}

void QtWindowSystem::DragAcceptFiles(HWND hwnd, BOOL bAccept) {
    DialogWindow* dlg = dialog(hwnd);
    if (!dlg) return;
    // At most one FileDrop child is made per dialog, however often files are accepted; refusing
    // only turns drops off and keeps it.
    if (bAccept && !dlg->findChild<FileDrop*>(QString(), Qt::FindDirectChildrenOnly)) new FileDrop(dlg);
    dlg->setAcceptDrops(bAccept != FALSE);
}

UINT QtWindowSystem::DragQueryFile(HDROP hDrop, UINT iFile, CString* strPath) const {
    const QList<QByteArray>* files = FileDrop::files(hDrop);
    if (!files) return 0;
    // An index with all bits set asks for the count, for example 3 for three dropped files;
    // otherwise the result is the path's length in bytes, or 0 past the end, and strPath may be
    // null to ask only the length.
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(files->size());
    if (iFile >= static_cast<UINT>(files->size())) return 0;
    const QByteArray& path = files->at(static_cast<qsizetype>(iFile));
    if (strPath) *strPath = toCString(path);
    return static_cast<UINT>(path.size());
}

LRESULT QtWindowSystem::DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogWindow* dlg = dialog(hwnd);
    if (!dlg) return 0;
    switch (msg) {
        case WM_SYSCOMMAND:
            dlg->defaultSysCommand(static_cast<UINT>(wParam));
            return 0;
        case WM_SETICON:
            // One QIcon carries every size, so the big and the small icon are the same.
            if (const auto it = m_icons.constFind(static_cast<quintptr>(lParam)); it != m_icons.cend()) {
                // lParam is the handle LoadIcon returned; an unknown one leaves the window icon
                // unchanged.
                dlg->setWindowIcon(it.value());
            }
            return 0;
        case WM_ICONERASEBKGND:
            // Fills only while the dialog is inside BeginPaint and so has a painter; the 1 is
            // returned either way.
            if (QPainter* painter = dlg->painter()) painter->fillRect(dlg->rect(), dlg->palette().window());
            return 1;
        default:
            // Painting, ticks and destruction need nothing more here: Qt paints the dialog itself.
            return 0;
    }
}

// --- system menu ----------------------------------------------------------------------------------

HMENU QtWindowSystem::GetSystemMenu(HWND hwnd) {
    const DialogWindow* dlg = dialog(hwnd);
    // The menu handle is the dialog's handle itself, and null when the dialog has no system menu.
    return dlg && dlg->systemMenu() ? static_cast<HMENU>(static_cast<quintptr>(hwnd)) : HMENU{};
}

BOOL QtWindowSystem::AppendMenu(HMENU hMenu, UINT nFlags, UINT_PTR nIDNewItem, const CString& text) {
    // Turns the menu handle back into its dialog; MF_SEPARATOR in the flags makes the item a
    // separator.
    DialogWindow* dlg = dialog(static_cast<HWND>(static_cast<quintptr>(hMenu)));
    return dlg && dlg->appendMenuItem(nFlags & MF_SEPARATOR, nIDNewItem, fromUtf8(text)) ? TRUE : FALSE;
}

// --- timers ---------------------------------------------------------------------------------------

void QtWindowSystem::SetTimer(HWND hwnd, UINT_PTR nID, UINT nElapse) {
    if (DialogWindow* dlg = dialog(hwnd)) dlg->setWindowTimer(nID, nElapse);
}

void QtWindowSystem::KillTimer(HWND hwnd, UINT_PTR nID) {
    if (DialogWindow* dlg = dialog(hwnd)) dlg->killWindowTimer(nID);
}

// --- boxes ----------------------------------------------------------------------------------------

int QtWindowSystem::MessageBox(HWND hwndOwner, const CString& text, const CString& caption, UINT nType) {
    return StandardBoxes::messageBox(widget(hwndOwner), text, caption, nType);
}

void QtWindowSystem::MessageBeep(UINT) {
    QApplication::beep();
}

BOOL QtWindowSystem::GetOpenFileName(const OPENFILEPARAMS& params, CString& strPath) {
    return StandardBoxes::openFileName(widget(params.hwndOwner), params, strPath);
}

BOOL QtWindowSystem::WinHelp(HWND, const CString&, DWORD) {
    return FALSE;  // no help viewer exists here, and nothing is launched
}

// --- fonts, icons, painting -----------------------------------------------------------------------

int QtWindowSystem::GetDeviceCaps(int nIndex) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Only the vertical dpi is known, rounded, so 96.0 gives 96; any other index, or no screen,
    // gives 0.
    if (nIndex != LOGPIXELSY || !screen) return 0;
    return qRound(screen->logicalDotsPerInchY());
}

HFONT QtWindowSystem::CreateFontIndirect(const LOGFONT& lf) {
    const QString face = fromUtf8(lf.lfFaceName);
    QFont font;
    // Face names match without regard to case; an empty or unknown face falls back to the system's
    // fixed-pitch font.
    if (!face.isEmpty() && QFontDatabase::families().contains(face, Qt::CaseInsensitive)) {
        font = QFont(face);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    // A negative height such as -12 becomes 12 pixels; zero keeps the default size.
    if (lf.lfHeight != 0) font.setPixelSize(std::abs(lf.lfHeight));
    // Weights are clamped to 1 to 1000, so 700 stays 700, which is bold; zero keeps the font's
    // weight.
    if (lf.lfWeight != 0) font.setWeight(QFont::Weight(std::clamp(lf.lfWeight, 1, 1000)));
    m_fonts.insert(++m_nextHandle, font);
    return static_cast<HFONT>(m_nextHandle);
}

void QtWindowSystem::DeleteFont(HFONT hFont) {
    m_fonts.remove(static_cast<quintptr>(hFont));
}

HICON QtWindowSystem::LoadIcon(UINT nID) {
    const ICONRESOURCE* icon = m_resources.FindIcon(nID);
    if (!icon) return HICON{};
    // Each icon is converted once and cached by id; the id is the handle, and a missing resource
    // gives the null handle.
    if (!m_icons.contains(nID)) m_icons.insert(nID, PaletteIcon::toIcon(*icon));
    return static_cast<HICON>(nID);
}

int QtWindowSystem::GetSystemMetrics(int nIndex) const {
    return nIndex == SM_CXICON || nIndex == SM_CYICON ? kIconSize : 0;
}

BOOL QtWindowSystem::IsIconic(HWND hwnd) const {
    const QWidget* w = widget(hwnd);
    return w && w->isMinimized() ? TRUE : FALSE;
}

RECT QtWindowSystem::GetClientRect(HWND hwnd) const {
    const QWidget* w = widget(hwnd);
    return w ? RECT{0, 0, w->width(), w->height()} : RECT{};
}

// A paint device handle is the handle of the dialog being painted.
HDC QtWindowSystem::BeginPaint(HWND hwnd) {
    DialogWindow* dlg = dialog(hwnd);
    // The device handle is the dialog handle, given only while beginPaint succeeds; EndPaint finds
    // the dialog by the window handle, not by this one.
    return dlg && dlg->beginPaint() ? static_cast<HDC>(static_cast<quintptr>(hwnd)) : HDC{};
}

void QtWindowSystem::EndPaint(HWND hwnd, HDC) {
    if (DialogWindow* dlg = dialog(hwnd)) dlg->endPaint();
}

void QtWindowSystem::DrawIcon(HDC hdc, int x, int y, HICON hIcon) {
    // Draws only when the handle names a dialog inside BeginPaint and the icon was loaded; the
    // icon is scaled to 32 by 32.
    DialogWindow* dlg = dialog(static_cast<HWND>(static_cast<quintptr>(hdc)));
    QPainter* painter = dlg ? dlg->painter() : nullptr;
    const auto it = m_icons.constFind(static_cast<quintptr>(hIcon));
    if (painter && it != m_icons.cend()) painter->drawPixmap(x, y, it.value().pixmap(kIconSize, kIconSize));
}
