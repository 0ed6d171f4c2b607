// CDialog: a dialog made from a template of the resources, run modally or created for tests.
//
// Implemented:  [x] DoModal: create, WM_INITDIALOG, focus on the first tab stop, modal loop,
//                   WM_DESTROY, destruction   [x] Create/DestroyWindow without a modal loop
//               [x] OnOK (read the controls back, end with IDOK), OnCancel (end with IDCANCEL)
//               [x] WM_CLOSE ends the dialog through IDCANCEL   [x] data exchange (DDX)
// Not provided: [ ] modeless dialogs with their own pump, dialog navigation of our own (the
//               backend does it), validation failures (nothing we exchange can fail).
#pragma once

#include "CWnd.h"

class CDataExchange;

class CDialog : public CWnd {
public:
    CDialog(IWindowSystem& ws, UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : CWnd(ws), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}
    ~CDialog() override;

    INT_PTR DoModal();
    // The window without its modal loop: created, initialised and focused, until DestroyWindow.
    BOOL Create();
    void DestroyWindow();
    void EndDialog(INT_PTR nResult) { GetWindowSystem().EndDialog(m_hWnd, nResult); }

    // Copies values to the controls (FALSE) or back from them (TRUE).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    UINT GetHelpId() const override { return m_nIDTemplate; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HWND CreateAndInitialise();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};

class CDataExchange {
public:
    CDataExchange(CDialog& dlg, BOOL bSaveAndValidate) : m_pDlgWnd(&dlg), m_bSaveAndValidate(bSaveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

// Binds a control wrapper to the dialog's control nIDC (once).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Exchanges the text of control nIDC with value.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
