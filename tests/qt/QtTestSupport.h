// Shared helpers of the Qt tests: the widgets behind our dialogs, animation files in a
// temporary folder, keys to whatever has the focus.
#pragma once

#include "DialogWindow.h"
#include "QtWindowSystem.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

class CDialog;

// The program file's base name, which every box without a caption shows: the test program is
// built as zentrope_qt_tests.
inline constexpr const char* kModuleTitle = "zentrope_qt_tests";

inline DialogWindow* windowOf(const QtWindowSystem& ws, const CWnd& wnd) {
    return ws.dialog(wnd.GetSafeHwnd());
}

template <class T>
T* controlOf(const DialogWindow* dlg, int id) {
    return dlg ? qobject_cast<T*>(dlg->control(id)) : nullptr;
}

// A file of the given bytes in the folder; its full path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// The widget a key press goes to: the focus widget of the active window.
inline QWidget* focusTarget() {
    if (QWidget* w = QApplication::focusWidget()) return w;
    return QApplication::activeWindow();
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = focusTarget();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
}

// Picks path in the file dialog as a user does: type it in the name box, then Open.
inline void chooseFile(QFileDialog* dialog, const QString& path) {
    auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameBox, nullptr) << "the file dialog has no name box";
    EXPECT_EQ(nameBox->text(), QStringLiteral("*.txt")) << "the name box starts with the pattern";
    nameBox->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
}

// The printable ASCII characters whose advance in font is not the advance of 'M': what a user
// sees as a glyph off the cell grid. A font may call itself proportional and still have none
// (Noto Sans Mono does), which is what matters for a frame.
inline QString offGridGlyphs(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal cell = metrics.horizontalAdvance(u'M');
    QString off;
    for (char16_t u = u' '; u <= u'~'; ++u) {
        if (std::abs(metrics.horizontalAdvance(QChar(u)) - cell) > 0.01) off += QChar(u);
    }
    return off;
}

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
