// Developer tool, not a test: shows the main dialog playing an animation and saves a picture of
// it, for the README. Runs on any platform Qt has; for the README's picture, under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" env QT_QPA_PLATFORM=xcb
//       build/tools/screenshot/zentrope_screenshot examples/bouncing-ball.txt docs/screenshot.png
// The window is shown as the program shows it; the file is opened as the "..." button would,
// and PLAY pressed; the picture is taken after the given number of frames (default 12).
#include "CAnimDlg.h"
#include "DialogWindow.h"
#include "FrameDisplay.h"
#include "QtWindowSystem.h"
#include "resource.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s animation.txt picture.png [frames]\n", argv[0]);
        return 2;
    }
    const int frames = args.size() > 3 ? args[3].toInt() : 12;

    QtWindowSystem ws(ZentropeResources());
    CAnimDlg dlg(ws);
    dlg.Create();
    DialogWindow* window = ws.dialog(dlg.GetSafeHwnd());
    window->show();
    window->activateWindow();

    dlg.m_strPath = CString(QFile::encodeName(QFileInfo(args[1]).absoluteFilePath()).toStdString());
    dlg.OpenAnimation();
    dlg.UpdateData(FALSE);
    if (!dlg.m_bFileOpen) {
        std::fprintf(stderr, "not an animation: %s\n", argv[1]);
        dlg.DestroyWindow();
        return 1;
    }
    int shown = 0;
    int result = 1;
    auto* display = qobject_cast<FrameDisplay*>(window->control(IDC_FRAME_EDIT));
    QObject::connect(display, &FrameDisplay::frameReplaced, [&] {
        if (++shown != frames) return;
        dlg.OnPause();
        // Let the last frame reach the screen before the picture is taken.
        QTimer::singleShot(200, [&] {
            const QPixmap picture = window->screen()->grabWindow(window->winId());
            result = picture.save(args[2], "PNG") ? 0 : 1;
            QApplication::quit();
        });
    });
    qobject_cast<QPushButton*>(window->control(IDC_PLAY))->click();
    QApplication::exec();
    dlg.DestroyWindow();
    return result;
}
