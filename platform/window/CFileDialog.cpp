/*
 * Gathers the open-dialog settings into OPENFILEPARAMS at construction. DoModal hands them to the
 * window system, which fills in the chosen path. ParseFilter splits the filter string into pairs
 * of label and pattern.
 */
#include "CFileDialog.h"

#include <cassert>
#include <string_view>

CFileDialog::CFileDialog(IWindowSystem& ws, BOOL bOpenFileDialog, const char* lpszDefExt,
                         const char* lpszFileName, DWORD dwFlags, const char* lpszFilter,
                         CWnd* pParentWnd)
    : m_ws(ws) {
    assert(bOpenFileDialog && "only the open dialog exists");
    (void)bOpenFileDialog;
    m_params.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : HWND_NULL;
    m_params.defaultExt = lpszDefExt;
    m_params.initialName = lpszFileName;
    m_params.flags = dwFlags;
    m_params.filters = ParseFilter(lpszFilter);
}

INT_PTR CFileDialog::DoModal() {
    return m_ws.GetOpenFileName(m_params, m_strPath) ? IDOK : IDCANCEL;
}

std::vector<FILTERSPEC> CFileDialog::ParseFilter(const char* lpszFilter) {
    std::vector<FILTERSPEC> filters;
    std::string_view rest = lpszFilter ? lpszFilter : "";
    // Takes the text up to the next bar and moves rest past it; with no bar left, it takes
    // everything and empties rest.
    auto next = [&rest]() -> std::string_view {
        const auto bar = rest.find('|');
        const std::string_view piece = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        return piece;
    };
    while (!rest.empty()) {
        const std::string_view label = next();
        // With "Text|*.txt||" the pieces are "Text", "*.txt", then an empty one that ends the
        // loop, giving one pair. "Text|" alone gives an empty pattern and no pair.
        if (label.empty()) break;
        const std::string_view pattern = next();
        if (pattern.empty()) break;
        filters.push_back({CString(label), CString(pattern)});
    }
    return filters;
}
