/*
 * Runs a dialog from its resource template. CreateAndInitialise builds the window through the
 * window system and sends WM_INITDIALOG; DoModal adds the modal loop and destruction;
 * DestroyWindow sends WM_DESTROY while the window still exists. OnWndMsg gives the message maps
 * the first say, then supplies defaults for OK, Cancel and WM_CLOSE. The DDX helpers move values
 * between members and controls in the direction UpdateData asks for.
 */
#include "CDialog.h"

#include <cassert>

CDialog::~CDialog() {
    assert(m_hWnd == HWND_NULL && "a dialog object must outlive its window");
}

HWND CDialog::CreateAndInitialise() {
    IWindowSystem& ws = GetWindowSystem();
    const DLGTEMPLATE* pTemplate = ws.GetResources().FindDialog(m_nIDTemplate);
    assert(pTemplate && "dialog template missing from the resources");
    m_hWnd = ws.CreateDialogWindow(*this, *pTemplate,
                                   m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : HWND_NULL);
    // A FALSE result leaves the focus wherever initialisation put it.
    if (WindowProc(WM_INITDIALOG, 0, 0)) {
        ws.SetInitialFocus(m_hWnd);
    }
    return m_hWnd;
}

INT_PTR CDialog::DoModal() {
    CreateAndInitialise();
    const INT_PTR nResult = GetWindowSystem().RunModalLoop(m_hWnd);
    // Destroyed only after the loop has returned its result, which leaves m_hWnd null as the
    // destructor's assert requires.
    DestroyWindow();
    return nResult;
}

BOOL CDialog::Create() {
    return CreateAndInitialise() != HWND_NULL;
}

void CDialog::DestroyWindow() {
    // A second call finds no window and does nothing.
    if (m_hWnd == HWND_NULL) {
        return;
    }
    // Sent before the window goes, so handlers can still reach their controls.
    WindowProc(WM_DESTROY, 0, 0);
    GetWindowSystem().DestroyWindow(m_hWnd);
    m_hWnd = HWND_NULL;
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(*this, bSaveAndValidate);
    DoDataExchange(&dx);
    // Always TRUE, since no exchange here can fail, so OnOK always ends the dialog.
    return TRUE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_INITDIALOG) {
        *pResult = OnInitDialog();
        return TRUE;
    }
    if (CWnd::OnWndMsg(message, wParam, lParam, pResult)) {
        return TRUE;
    }
    // The dialog's defaults for what no map took: OK and Cancel end it, closing cancels it.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return TRUE;
        }
    }
    // Whatever sends WM_CLOSE goes through OnCancel, so an override of OnCancel also governs
    // closing.
    if (message == WM_CLOSE) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // Only an unattached wrapper is bound, so later UpdateData calls keep the first binding.
    if (rControl.GetSafeHwnd() == HWND_NULL) {
        CDialog& dlg = *pDX->m_pDlgWnd;
        rControl.Attach(dlg.GetWindowSystem(), dlg.GetDlgItem(nIDC));
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    CDialog& dlg = *pDX->m_pDlgWnd;
    IWindowSystem& ws = dlg.GetWindowSystem();
    const HWND hwnd = dlg.GetDlgItem(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = ws.GetWindowText(hwnd);
    } else {
        ws.SetWindowText(hwnd, value);
    }
}
