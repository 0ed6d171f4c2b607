// CAboutBox: the About box, reached from the system menu. Its only button, OK, ends it.
#pragma once

#include "CDialog.h"

class CAboutBox : public CDialog {
public:
    explicit CAboutBox(IWindowSystem& ws, CWnd* pParentWnd = nullptr);
};
