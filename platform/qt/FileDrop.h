// FileDrop: lets a dialog take a file dropped on it from a file manager.
//
// Implemented:  [x] one local regular file (a symbolic link to one counts) is taken: the drag
//                   shows it will be accepted, and the drop reaches our code as WM_DROPFILES
//               [x] a folder, several files, a remote URL or plain text are refused at once: the
//                   drag shows it will not be taken, and nothing reaches our code
//               [x] the drop's files, by handle, for DragQueryFile while WM_DROPFILES is handled
// Not provided: [ ] drops of several files, the drop point, drops onto other windows.
#pragma once

#include "WinDefs.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class DialogWindow;
class QMimeData;

class FileDrop : public QObject {
    Q_OBJECT
public:
    // Installs itself on the dialog, which then accepts drops.
    explicit FileDrop(DialogWindow* dialog);

    // The one local regular file that mime carries, as file-system bytes; empty for anything else.
    static QByteArray droppedFile(const QMimeData* mime);
    // The files of the drop that is being handled, or null for a handle that is not (or no longer) one.
    static const QList<QByteArray>* files(HDROP hDrop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DialogWindow* m_dialog;
};
