/*
 * Forwards the text, then stamps only non-empty text on the frame display and reports the running
 * frame count.
 */
#include "StampingWindowSystem.h"

#include "resource.h"

namespace bench {

void StampingWindowSystem::SetWindowText(HWND hwnd, const CString& text) {
    m_inner.SetWindowText(hwnd, text);
    if (text.IsEmpty() || m_inner.GetDlgCtrlID(hwnd) != IDC_FRAME_EDIT) {
        return;
    }
    m_stamps.push_back(Clock::now());
    if (m_onFrame) {
        m_onFrame(m_stamps.size());
    }
}

}  // namespace bench
