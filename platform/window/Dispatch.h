// AfxCallWndProc: the one door through which a backend hands an event to our code.
//
// It routes the message through the window's message map, and catches everything, so that no
// exception unwinds through the backend's event loop: a CFileException gets the file-error box,
// std::bad_alloc an out-of-memory box, anything else a generic error box. The state stays as
// the handler left it. An error that comes while one of these boxes is up is dropped, so a
// repeating failure can never stack boxes.
#pragma once

#include "CWnd.h"

LRESULT AfxCallWndProc(CWnd& wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// True while the error box of AfxCallWndProc is up.
bool AfxIsErrorBoxUp();
