/*
 * Runs the message box and the file-open dialog as modal Qt dialogs and hands the owner the
 * keyboard back when each closes. Texts cross as UTF-8, while the initial and chosen file names
 * cross as file system bytes.
 */
#include "StandardBoxes.h"

#include "QtText.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(UINT type) {
    // Only the stop and the exclamation icons map; any other icon bits show no icon.
    switch (type & MB_ICONMASK) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        default:
            return QMessageBox::NoIcon;
    }
}

// When a box goes, its owner gets the keyboard back, as it did on the old platform. Window
// managers usually do this themselves; without one (Xvfb, kiosks) nobody else would.
void reactivate(QWidget* owner) {
    if (owner && owner->isVisible()) owner->activateWindow();
}

}  // namespace

namespace StandardBoxes {

int messageBox(QWidget* owner, const CString& text, const CString& caption, UINT type) {
    QMessageBox box(owner);
    box.setWindowTitle(fromUtf8(caption));
    box.setTextFormat(Qt::PlainText);  // a file name in the text is never markup
    box.setText(fromUtf8(text));
    box.setIcon(iconFor(type));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    reactivate(owner);
    // The only button is OK, so the answer is always IDOK.
    return IDOK;
}

BOOL openFileName(QWidget* owner, const OPENFILEPARAMS& params, CString& path) {
    QFileDialog dialog(owner);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly |
                      QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((params.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters;
    for (const FILTERSPEC& filter : params.filters) {
        QString patterns = fromUtf8(filter.pattern);
        // Semicolon-separated patterns become Qt's space-separated form: a label Videos with
        // *.avi;*.mpg gives Videos (*.avi *.mpg).
        patterns.replace(u';', u' ');
        filters << fromUtf8(filter.label) + QStringLiteral(" (") + patterns + u')';
    }
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!params.defaultExt.IsEmpty()) dialog.setDefaultSuffix(fromUtf8(params.defaultExt));
    // The initial name is file system bytes, so it is decoded like a path rather than as UTF-8.
    if (!params.initialName.IsEmpty()) dialog.selectFile(QFile::decodeName(params.initialName.GetString()));
    const int result = dialog.exec();
    reactivate(owner);
    // Cancelling, or accepting with nothing selected, returns FALSE and leaves path untouched.
    if (result != QDialog::Accepted) return FALSE;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return FALSE;
    const QByteArray bytes = QFile::encodeName(chosen.front());
    path = CString(bytes.constData(), static_cast<int>(bytes.size()));
    return TRUE;
}

}  // namespace StandardBoxes
