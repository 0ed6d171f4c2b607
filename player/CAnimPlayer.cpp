#include "CAnimPlayer.h"

#include "CFileDialog.h"

namespace {

constexpr const char* kSeparatorMark = "--------";
constexpr int kMaxFrameLines = 100;  // the repeat must stand within this many lines
constexpr int kInitialSlots = 30;
constexpr const char* kCrLf = "\r\n";
// The ")" after the closing "||" is part of the dialog's filter string as it always was; the
// filter parser ignores what follows "||".
constexpr const char* kFilter = "Fichiers txt(*.txt)|*.txt||)";

// The display text of a frame: each slot followed by CR LF.
CString JoinFrame(const CStringArray& lines, int nLast) {
    CString text;
    std::size_t size = 0;
    for (int i = 0; i <= nLast; ++i) {
        size += static_cast<std::size_t>(lines[i].GetLength()) + 2;
    }
    text.Str().reserve(size);
    for (int i = 0; i <= nLast; ++i) {
        text += lines[i];
        text += kCrLf;
    }
    return text;
}

}  // namespace

CAnimPlayer::CAnimPlayer(IWindowSystem& ws, UINT nIDTemplate, UINT nIDIcon, CWnd* pParentWnd)
    : CDialog(ws, nIDTemplate, pParentWnd), m_hIcon(ws.LoadIcon(nIDIcon)) {}

void CAnimPlayer::OpenAnimation() {
    if (m_bFileOpen) {
        m_file.Close();
        m_bFileOpen = FALSE;
    }
    try {
        if (m_file.Open(m_strPath, CStdioFile::modeRead | CStdioFile::typeText)) {
            m_bFileOpen = TRUE;
            if (!ScanHeader()) {
                CloseAnimation();
            }
        }
    } catch (const CFileException&) {
        // A file that fails while it is checked is released quietly; the path stays shown.
        m_file.Close();
        m_bFileOpen = FALSE;
    }
}

BOOL CAnimPlayer::ScanHeader() {
    m_nFrameLines = -1;
    if (m_bFileOpen) {
        m_file.Seek(0, CStdioFile::begin);
        CString strFirst;
        m_file.ReadString(strFirst);
        if (strFirst.Find(kSeparatorMark) == -1) {
            MessageBeep(MB_ICONEXCLAMATION);
            MessageBox("Bad Anim File", nullptr, MB_OK);
        } else {
            // The first later line that contains the whole first line ends the first frame.
            // The bound is tested before reading, so the scan never reads past line 100.
            CString strLine;
            for (int i = 0; i < kMaxFrameLines && m_file.ReadString(strLine); ++i) {
                if (strLine.Find(strFirst) != -1) {
                    m_nFrameLines = i;
                    break;
                }
            }
        }
        // A tick during the warning box may have stopped playback and closed the file.
        if (m_bFileOpen) {
            m_file.Seek(0, CStdioFile::begin);
        }
    }
    return m_nFrameLines != -1;
}

void CAnimPlayer::CloseAnimation() {
    if (!m_bFileOpen) {
        return;
    }
    m_strPath.Empty();
    m_file.Close();
    m_bFileOpen = FALSE;
    UpdateData(FALSE);
}

BOOL CAnimPlayer::ReadFrameLines(CStringArray& lines) {
    if (m_nFrameLines < 0 || !m_bFileOpen) {
        return FALSE;
    }
    if (lines.GetSize() < m_nFrameLines + 1) {
        lines.SetSize(m_nFrameLines + 1);  // frames longer than the initial slots
    }
    CString strLine;
    for (int i = 0; i <= m_nFrameLines; ++i) {
        if (!m_file.ReadString(strLine)) {
            return FALSE;
        }
        lines[i] = strLine;
    }
    return TRUE;
}

void CAnimPlayer::OnStep() {
    if (m_strPath.IsEmpty()) {
        return;
    }
    CStringArray lines;
    lines.SetSize(kInitialSlots, -1);
    if (!ReadFrameLines(lines)) {
        return;
    }
    m_editFrame.SetWindowText(JoinFrame(lines, m_nFrameLines));
    UpdateData(FALSE);
}

void CAnimPlayer::OnTimer(UINT_PTR nIDEvent) {
    if (m_strPath.IsEmpty()) {
        OnStop();
        return;
    }
    CStringArray lines;
    lines.SetSize(kInitialSlots, -1);
    BOOL bComplete = FALSE;
    try {
        bComplete = ReadFrameLines(lines);
    } catch (const CFileException&) {
        // Stop ticking before the error box shows, as PAUSE does: one box, and PLAY or a step
        // tries again. File, path and display stay as they are.
        KillTimer(kTimerId);
        throw;
    }
    lines[0] = kCrLf;  // the separator shows as an empty line
    if (bComplete) {
        m_editFrame.SetWindowText(JoinFrame(lines, m_nFrameLines));
        UpdateData(FALSE);
    } else {
        OnStop();
    }
    Default(WM_TIMER, nIDEvent, 0);
}

void CAnimPlayer::OnBrowse() {
    CFileDialog dlg(GetWindowSystem(), TRUE, "", "*.txt", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter,
                    this);
    if (dlg.DoModal() == IDOK) {
        OpenChosenFile(dlg.GetPathName());
    }
}

void CAnimPlayer::OpenChosenFile(const CString& strPath) {
    m_strPath = strPath;
    OpenAnimation();
    UpdateData(FALSE);
}

void CAnimPlayer::OnPlay() {
    SetTimer(kTimerId, m_nDelay);
    m_bPlaying = TRUE;
}

void CAnimPlayer::OnPause() {
    KillTimer(kTimerId);
}

void CAnimPlayer::OnStop() {
    m_bPlaying = FALSE;
    KillTimer(kTimerId);
    CloseAnimation();
    m_editFrame.SetWindowText("");
    UpdateData(FALSE);
}

void CAnimPlayer::OnDelayReleased(NMHDR* pNMHDR, LRESULT* pResult) {
    (void)pNMHDR;
    m_nDelay = static_cast<UINT>(m_sliderDelay.GetPos());
    if (m_bPlaying) {
        KillTimer(kTimerId);
        SetTimer(kTimerId, m_nDelay);
    }
    *pResult = 0;
}

void CAnimPlayer::OnDestroy() {
    CDialog::OnDestroy();
    CloseAnimation();
}
