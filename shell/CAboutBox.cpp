/*
 * Binds the About box to template IDD_ABOUT, whose OK button ends it.
 */
#include "CAboutBox.h"

#include "resource.h"

CAboutBox::CAboutBox(IWindowSystem& ws, CWnd* pParentWnd) : CDialog(ws, IDD_ABOUT, pParentWnd) {}
