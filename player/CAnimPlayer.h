// CAnimPlayer: the player half of the main dialog. It holds the whole playback state and the
// handlers that read the animation file, turn frames into display text and drive playback.
//
// It knows nothing of how the window looks or how events reach it: CAnimDlg (shell/) adds the
// data exchange and the routing table. Every window operation goes through the dialog's window
// system, so the player runs and is tested on the fake one.
//
// An animation is a text file whose first line contains "--------". The first later line (within
// the next 100) that contains the whole first line fixes the frame length; the file is then read
// as frames of that many lines, each frame opened by its separator line.
#pragma once

#include "CDialog.h"
#include "CStdioFile.h"
#include "CString.h"
#include "CStringArray.h"
#include "Controls.h"

class CAnimPlayer : public CDialog {
public:
    CAnimPlayer(IWindowSystem& ws, UINT nIDTemplate, UINT nIDIcon, CWnd* pParentWnd = nullptr);

    // --- the animation file --------------------------------------------------------------------
    // Opens m_strPath and checks its header; a rejected file leaves no file open and no path.
    void OpenAnimation();
    // Finds the frame length of the open file and rewinds it; TRUE when one was found.
    BOOL ScanHeader();
    // Closes the open file, if any, and forgets its path.
    void CloseAnimation();

    // --- frames ----------------------------------------------------------------------------------
    // Reads the next frame into lines (slot 0 the separator); TRUE when it was complete.
    BOOL ReadFrameLines(CStringArray& lines);
    void OnStep();
    void OnTimer(UINT_PTR nIDEvent);

    // --- transport -------------------------------------------------------------------------------
    void OnBrowse();
    // Opens strPath as the user's choice in the file dialog is opened: the same checks and boxes,
    // the path shown, nothing played until PLAY. A file handed on the command line or dropped on
    // the window comes here too.
    void OpenChosenFile(const CString& strPath);
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnDelayReleased(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDestroy();

    // The state.
    CEdit m_editFrame;           // the frame display
    CSliderCtrl m_sliderDelay;   // the delay slider, 10 to 500 ms
    CString m_strPath;           // the chosen file; "" when none
    HICON m_hIcon{};             // window and minimised icon
    CStdioFile m_file;           // the animation while it is open
    CFont m_font;                // the frame display's font
    int m_nFrameLines = -1;      // frame length minus one, 0 to 99; -1 when none was found
    BOOL m_bFileOpen = FALSE;    // m_file is open
    BOOL m_bPlaying = FALSE;     // PLAY was pressed and STOP has not run since
    UINT m_nDelay = 30;          // timer period in milliseconds

    static constexpr UINT_PTR kTimerId = 1;
};
