// PlayerSession: the main dialog run modally on the Qt window system, with a UI script that
// plays the user, and animation files in a temporary folder.
#pragma once

#include "CAnimDlg.h"
#include "FrameDisplay.h"
#include "QtTestSupport.h"
#include "TestApp.h"
#include "UiScript.h"
#include "resource.h"

#include <QLineEdit>
#include <QPushButton>

class PlayerSession {
public:
    PlayerSession() { TestApp::Use(&ws); }
    ~PlayerSession() {
        TestApp::Use(nullptr);
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(w->isVisible()) << "left open: " << w->metaObject()->className();
        }
    }

    DialogWindow* window() const { return windowOf(ws, dlg); }
    FrameDisplay* display() const { return controlOf<FrameDisplay>(window(), IDC_FRAME_EDIT); }
    QLineEdit* pathBox() const { return controlOf<QLineEdit>(window(), IDC_PATH_EDIT); }
    QPushButton* button(int id) const { return controlOf<QPushButton>(window(), id); }
    int focusedId() const {
        const DialogWindow* w = window();
        return w ? w->controlId(QApplication::focusWidget()) : 0;
    }
    bool timerRunning() const { return window() && window()->isWindowTimerActive(CAnimPlayer::kTimerId); }

    // The main dialog is up, active, and nothing is on top of it.
    bool mainDialogReady() const {
        const DialogWindow* w = window();
        return w && w->isVisible() && QApplication::activeModalWidget() == w &&
               QApplication::activeWindow() == w;
    }
    void whenReady(QString what, UiScript::Action action) {
        script.step(
            std::move(what), [this] { return mainDialogReady(); }, std::move(action));
    }
    // "..." then the file dialog answered with path.
    void browse(const QString& path) {
        whenReady("the main dialog, to click ...", [this] { button(IDC_BROWSE)->click(); });
        script.onModal<QFileDialog>("the file dialog", nullptr,
                                    [path](QFileDialog* d) { chooseFile(d, path); });
    }
    QString file(const QString& name, const QByteArray& bytes) { return writeFile(dir, name, bytes); }

    INT_PTR run() {
        script.start();
        const INT_PTR result = dlg.DoModal();
        EXPECT_TRUE(script.done()) << "the UI script did not run to its end";
        return result;
    }

    QTemporaryDir dir;
    QtWindowSystem ws{ZentropeResources()};
    CAnimDlg dlg{ws};
    UiScript script;
};
