// StandardBoxes: the message box and the file-open dialog, on Qt's own dialogs.
//
// Implemented:  [x] message box: owned by its window, the caption given, plain text, OK only,
//                   no icon unless the type asks for the stop or the exclamation icon
//               [x] file-open dialog: read-only, existing files only, the parsed filters, the
//                   initial name in the name box, the full path back as the file system's bytes
// Not provided: [ ] other buttons than OK, save dialogs, multiple selection, the desktop's
//               [ ] native dialog (Qt's own is the one that honours every option above).
#pragma once

#include "IWindowSystem.h"

class QWidget;

namespace StandardBoxes {

int messageBox(QWidget* owner, const CString& text, const CString& caption, UINT type);
BOOL openFileName(QWidget* owner, const OPENFILEPARAMS& params, CString& path);

}  // namespace StandardBoxes
