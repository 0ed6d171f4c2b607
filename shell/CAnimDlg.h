// CAnimDlg: the main dialog. The player half (CAnimPlayer) holds the state and the player's
// handlers; this half binds the controls, routes every event to its handler, and sets up the
// slider, the font, the icons and the system menu when the dialog starts, and opens the file the
// program was handed or that is dropped on it.
#pragma once

#include "CAnimPlayer.h"

class CAnimDlg : public CAnimPlayer {
public:
    explicit CAnimDlg(IWindowSystem& ws, CWnd* pParentWnd = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    // Files dropped on the window: one file opens as if chosen with "..."; more are refused.
    void OnDropFiles(HDROP hDropInfo);
    LRESULT OnOpenStartFile(WPARAM wParam, LPARAM lParam);

    // The file the program was handed at start ("" for none): opened once the dialog shows,
    // through a message posted from OnInitDialog.
    CString m_strStartFile;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
