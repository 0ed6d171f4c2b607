// zentrope's start: the Qt application on the stack, then the one application object runs on
// the Qt window system and the program ends when its dialog does.
#include "CWinApp.h"
#include "QtWindowSystem.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // our dialogs end the program, not Qt
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zentrope.Zentrope"));

    // Our texts are French; Qt's standard dialogs speak French too where the translation is installed.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    CWinApp* theApplication = AfxGetApp();
    if (!theApplication) return 1;
    QtWindowSystem windowSystem(theApplication->GetResources());
    return theApplication->Run(windowSystem);
}
