/*
 * Connects the player dialog's controls and window messages to their handlers, most of them
 * CAnimPlayer's. OnInitDialog runs the player's setup first. It then adds the About entry to the
 * system menu, sets the icons, bounds the delay slider, gives the frame box a fixed-pitch font and
 * accepts dropped files. The start file and a single dropped file both go to OpenChosenFile, the
 * start file only once a posted message is handled, after the dialog is up.
 */
#include "CAnimDlg.h"

#include "CAboutBox.h"
#include "resource.h"

namespace {
constexpr int kDelayMin = 10;
constexpr int kDelayMax = 500;
constexpr int kFramePointSize = 140;  // tenths of a point
constexpr const char* kFrameFace = "Lucida Console";
// A private message, numbered above WM_APP so that it cannot clash with system messages.
// OnInitDialog posts it to open the start file.
constexpr UINT WM_OPENSTARTFILE = WM_APP + 1;
constexpr UINT kDropCount = 0xFFFFFFFF;  // DragQueryFile's index that asks for the count
}  // namespace

CAnimDlg::CAnimDlg(IWindowSystem& ws, CWnd* pParentWnd) : CAnimPlayer(ws, IDD_PLAYER, IDI_APP, pParentWnd) {}

void CAnimDlg::DoDataExchange(CDataExchange* pDX) {
    CAnimPlayer::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FRAME_EDIT, m_editFrame);
    DDX_Control(pDX, IDC_DELAY_SLIDER, m_sliderDelay);
    DDX_Text(pDX, IDC_PATH_EDIT, m_strPath);
}

BEGIN_MESSAGE_MAP(CAnimDlg, CAnimPlayer)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_DROPFILES()
    ON_MESSAGE(WM_OPENSTARTFILE, &CAnimDlg::OnOpenStartFile)
    ON_BN_CLICKED(IDOK, &CAnimDlg::OnOK)
    ON_BN_CLICKED(IDC_BROWSE, &CAnimDlg::OnBrowse)
    ON_BN_CLICKED(IDC_PLAY, &CAnimDlg::OnPlay)
    ON_BN_CLICKED(IDC_PAUSE, &CAnimDlg::OnPause)
    ON_BN_CLICKED(IDC_STOP, &CAnimDlg::OnStop)
    ON_BN_CLICKED(IDC_STEP, &CAnimDlg::OnStep)
    ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_DELAY_SLIDER, &CAnimDlg::OnDelayReleased)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CAnimDlg::OnInitDialog() {
    CAnimPlayer::OnInitDialog();

    CMenu sysMenu = CMenu::SystemMenuOf(*this);
    // An empty handle means the window has no system menu, and then no About entry is added.
    if (sysMenu.GetSafeHmenu() != HMENU{}) {
        const CString strAboutMenu = GetWindowSystem().GetResources().LoadString(IDS_ABOUT_MENU);
        // If the string is missing, the menu stays as it was, with no separator added either.
        if (!strAboutMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
        }
    }

    // The same icon is set as both the large (TRUE) and the small (FALSE) icon.
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_sliderDelay.SetRangeMax(kDelayMax, FALSE);
    m_sliderDelay.SetRangeMin(kDelayMin, FALSE);
    m_sliderDelay.SetPos(static_cast<int>(m_nDelay));

    m_font.CreatePointFont(GetWindowSystem(), kFramePointSize, kFrameFace);
    m_editFrame.SetFont(m_font, TRUE);

    DragAcceptFiles(TRUE);
    if (!m_strStartFile.IsEmpty()) {
        PostMessage(WM_OPENSTARTFILE);
    }

    return TRUE;  // the focus goes to the first tab stop, "&Quitter"
}

void CAnimDlg::OnOK() {
    CAnimPlayer::OnOK();
}

void CAnimDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows reserves the low four bits of a system command's id, so they are masked off before
    // the compare.
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutBox dlgAbout(GetWindowSystem(), this);
        dlgAbout.DoModal();
    } else {
        Default(WM_SYSCOMMAND, nID, lParam);
    }
}

void CAnimDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(*this);
        SendMessage(WM_ICONERASEBKGND, static_cast<WPARAM>(dc.GetSafeHdc()), 0);
        IWindowSystem& ws = GetWindowSystem();
        const int cxIcon = ws.GetSystemMetrics(SM_CXICON);
        const int cyIcon = ws.GetSystemMetrics(SM_CYICON);
        const RECT rect = GetClientRect();
        // Centres the icon, with the +1 rounding an odd leftover up: a width of 101 and an icon of
        // 32 give (101 - 32 + 1) / 2 = 35.
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        Default(WM_PAINT, 0, 0);
    }
}

HCURSOR CAnimDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CAnimDlg::OnDropFiles(HDROP hDropInfo) {
    const IWindowSystem& ws = GetWindowSystem();
    CString strPath;
    // The first call asks for the count, and only a count of exactly 1 goes on. The second call
    // copies file 0 into strPath and must report a non-zero length.
    if (ws.DragQueryFile(hDropInfo, kDropCount, nullptr) == 1 &&
        ws.DragQueryFile(hDropInfo, 0, &strPath) > 0) {
        OpenChosenFile(strPath);
    }
}

LRESULT CAnimDlg::OnOpenStartFile(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    OpenChosenFile(m_strStartFile);
    return 0;
}
