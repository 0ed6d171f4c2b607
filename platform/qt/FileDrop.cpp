/*
 * Lets the dialog take a drag that carries exactly one local regular file and hands it to the
 * dialog's code as WM_DROPFILES. The event filter checks drags on entry and at each move with
 * droppedFile, so the cursor already shows whether a drop would be taken. On a drop it gives the
 * drop a new handle, stores the handle and the file in the two globals, sends the message at once,
 * and then clears them. So files() can answer only while that send is running.
 */
#include "FileDrop.h"

#include "DialogWindow.h"

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// The drop being handled: its handle and its files. One at a time: a drop is handled to its end
// before the next event.
quintptr g_currentDrop = 0;
// The message sends one file, so this list always holds exactly one entry, and only during a drop.
QList<QByteArray> g_currentFiles;

}  // namespace

FileDrop::FileDrop(DialogWindow* dialog) : QObject(dialog), m_dialog(dialog) {
    dialog->setAcceptDrops(true);
    dialog->installEventFilter(this);
}

QByteArray FileDrop::droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString path = urls.front().toLocalFile();
    if (!QFileInfo(path).isFile()) return {};
    return QFile::encodeName(path);
}

const QList<QByteArray>* FileDrop::files(HDROP hDrop) {
    const auto handle = static_cast<quintptr>(hDrop);
    // A zero handle never matches: g_currentDrop is 0 outside a drop, and counting starts at 1.
    return handle != 0 && handle == g_currentDrop ? &g_currentFiles : nullptr;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    // Events of other objects go on untouched.
    if (watched != m_dialog) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (droppedFile(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                drag->acceptProposedAction();
            }
            // Returning true consumes the drag event either way, so the dialog does not handle it
            // again.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QByteArray file = droppedFile(drop->mimeData());
            if (file.isEmpty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // Each drop gets a new number, so a handle kept from an earlier drop finds nothing in
            // files().
            static quintptr s_nextDrop = 0;
            g_currentDrop = ++s_nextDrop;
            g_currentFiles = {file};
            m_dialog->send(WM_DROPFILES, static_cast<WPARAM>(g_currentDrop));
            g_currentDrop = 0;
            g_currentFiles.clear();
            return true;
        }
        default:
            return false;
    }
}
