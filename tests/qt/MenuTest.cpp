// The whole program's start on the Qt window system, the system menu stand-in, the About box
// and the help command in both dialogs.
#include "PlayerSession.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

namespace {

QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

const QStringList kSystemMenu = {QStringLiteral("&Déplacer"), QStringLiteral("&Fermer\tAlt+F4"),
                                 QStringLiteral("-"), QStringLiteral("&A propos de zentrope...")};

DialogWindow* mainWindow(const QtWindowSystem& ws) {
    const CWinApp* app = AfxGetApp();
    return app && app->m_pMainWnd ? windowOf(ws, *app->m_pMainWnd) : nullptr;
}

bool isAboutBox(DialogWindow* w) {
    return w->windowTitle() == QStringLiteral("A propos de Zentrope...");
}

bool isHelpFailure(QMessageBox* box) {
    return box->text() == QStringLiteral("Le démarrage de l'aide a échoué.");
}

void checkHelpFailure(QMessageBox* box) {
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(kModuleTitle));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::Ok)->click();
}

}  // namespace

TEST(Application, SystemMenuAboutBoxAndHelpThroughTheWholeProgram) {
    QtWindowSystem ws(ZentropeResources());
    UiScript script;
    auto mainReady = [&ws] {
        DialogWindow* w = mainWindow(ws);
        return w && w->isVisible() && QApplication::activeModalWidget() == w &&
               QApplication::activeWindow() == w;
    };
    script.step("the main dialog", mainReady, [&ws] {
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE((mainWindow(ws)->geometry().center() - screenCentre).manhattanLength(), 2) << "centred";
        pressKey(Qt::Key_F1);
    });
    script.onModal<QMessageBox>("help failure over the main dialog", isHelpFailure, checkHelpFailure);
    script.step("the main dialog again", mainReady, [&ws] {
        // Through the window, as the platform delivers a click, so Qt makes the
        // context-menu event of it.
        QTest::mouseClick(mainWindow(ws)->windowHandle(), Qt::RightButton, {}, QPoint(3, 3));
    });
    script.onPopup<QMenu>("the system menu from a right-click", [](QMenu* menu) {
        EXPECT_EQ(menuTexts(menu), kSystemMenu);
        QTest::keyClick(menu, Qt::Key_A);
    });
    script.onModal<DialogWindow>("the About box", isAboutBox, [&ws](DialogWindow* about) {
        EXPECT_EQ(about->parentWidget(), mainWindow(ws));
        EXPECT_LE((about->geometry().center() - mainWindow(ws)->geometry().center()).manhattanLength(), 2)
            << "centred over the main window";
        QStringList texts;
        for (const QLabel* label : about->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Zentrope version 1.1")));
        pressKey(Qt::Key_F1);
    });
    script.onModal<QMessageBox>("help failure over the About box", isHelpFailure, checkHelpFailure);
    // Once the help box is gone the About box gets the keyboard back, which a slow run (under
    // the sanitizers) may see a moment after it is the top modal again: wait for both.
    script.onModal<DialogWindow>(
        "the About box again, active",
        [](DialogWindow* about) { return isAboutBox(about) && QApplication::activeWindow() == about; },
        [](DialogWindow*) { pressKey(Qt::Key_Escape); });
    script.step("the main dialog after About", mainReady, [] { pressKey(Qt::Key_Menu); });
    script.onPopup<QMenu>("the system menu from the Menu key, to move", [](QMenu* menu) {
        QTest::keyClick(menu, Qt::Key_D);  // "&Déplacer": up to the window manager, the dialog stays
    });
    script.step("the main dialog after moving", mainReady, [] { pressKey(Qt::Key_Menu); });
    script.onPopup<QMenu>("the system menu from the Menu key", [](QMenu* menu) {
        EXPECT_EQ(menuTexts(menu), kSystemMenu);
        QTest::keyClick(menu, Qt::Key_Escape);  // nothing chosen, nothing happens
    });
    script.step("the main dialog after the menu", mainReady,
                [] { pressKey(Qt::Key_F10, Qt::ShiftModifier); });
    script.onPopup<QMenu>("the system menu from Shift+F10", [](QMenu* menu) {
        EXPECT_EQ(menuTexts(menu), kSystemMenu);
        QTest::keyClick(menu, Qt::Key_F);  // "&Fermer": the program ends through IDCANCEL
    });
    script.start();
    EXPECT_EQ(AfxGetApp()->Run(ws), 0);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
}
