// CFileDialog: the file-open dialog.
//
// Implemented:  [x] open mode, owner, default extension, initial name, flags
//               [x] the filter string read the old way: "label|pattern|...", ended by "||"
//               [x] the full path of the file chosen, of any length
// Not provided: [ ] save mode, multiple selection, hooks, custom templates.
#pragma once

#include "CWnd.h"

#include <vector>

class CFileDialog {
public:
    CFileDialog(IWindowSystem& ws, BOOL bOpenFileDialog, const char* lpszDefExt = nullptr,
                const char* lpszFileName = nullptr, DWORD dwFlags = 0, const char* lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);

    INT_PTR DoModal();  // IDOK or IDCANCEL
    const CString& GetPathName() const { return m_strPath; }

    // Each '|' ends a string; the list ends at the first empty label or pattern. Whatever
    // stands after the closing "||" is never read.
    static std::vector<FILTERSPEC> ParseFilter(const char* lpszFilter);

private:
    IWindowSystem& m_ws;
    OPENFILEPARAMS m_params;
    CString m_strPath;
};
