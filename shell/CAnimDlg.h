// CAnimDlg: the main dialog. The player half (CAnimPlayer) holds the state and the player's
// handlers; this half binds the controls, routes every event to its handler, and sets up the
// slider, the font, the icons and the system menu when the dialog starts.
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

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
