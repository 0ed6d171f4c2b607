/*
 * Runs each incoming message inside a catch-all that turns any failure into one error box and a
 * result of 0, with a flag suppressing a second box while one is open.
 */
#include "Dispatch.h"

#include "CFileException.h"

#include <new>

namespace {

bool g_bErrorBoxUp = false;  // one UI thread: a plain flag is enough

void ShowErrorBox(CWnd& wnd, const CString& text) {
    // A failure reported while a box is already showing is dropped, so repeated failures never
    // stack boxes.
    if (g_bErrorBoxUp) {
        return;
    }
    g_bErrorBoxUp = true;
    try {
        IWindowSystem& ws = wnd.GetWindowSystem();
        ws.MessageBox(wnd.GetSafeHwnd(), text, AfxGetAppTitle(ws), MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Nothing more can be reported; the event ends here.
    }
    // Reached even when MessageBox throws, because the catch-all swallows it.
    g_bErrorBoxUp = false;
}

}  // namespace

bool AfxIsErrorBoxUp() {
    return g_bErrorBoxUp;
}

LRESULT AfxCallWndProc(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return wnd.WindowProc(message, wParam, lParam);
    } catch (const CFileException& e) {
        ShowErrorBox(wnd, e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        ShowErrorBox(wnd, "Mémoire insuffisante pour terminer l'opération.");
    } catch (...) {
        ShowErrorBox(wnd, "Une erreur inattendue s'est produite ; l'opération a été abandonnée.");
    }
    // Reached only after an exception, so a failed message always yields 0.
    return 0;
}
