/*
 * Implements the edit control's font message and the font handle's lifetime, each through the
 * window system the object was bound to.
 */
#include "Controls.h"

#include <cstdlib>

void CEdit::SetFont(const CFont& font, BOOL bRedraw) {
    SendMessage(WM_SETFONT, static_cast<WPARAM>(font.GetSafeHandle()), bRedraw);
}

BOOL CFont::CreatePointFont(IWindowSystem& ws, int nPointSize, const char* pszFaceName) {
    DeleteObject();
    m_pWS = &ws;
    LOGFONT lf;
    // Converts tenths of a point to pixels; at 96 dpi, 90 gives 96*90/720 = 12, so the height is
    // -12.
    lf.lfHeight = -std::abs(ws.GetDeviceCaps(LOGPIXELSY) * nPointSize / 720);
    lf.lfFaceName = pszFaceName;
    m_hFont = ws.CreateFontIndirect(lf);
    return m_hFont != HFONT{};
}

void CFont::DeleteObject() {
    if (m_pWS && m_hFont != HFONT{}) {
        m_pWS->DeleteFont(m_hFont);
    }
    // Cleared in every case, so a second call does nothing.
    m_hFont = HFONT{};
}
