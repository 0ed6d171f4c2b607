// zentrope's start: the command line first (help, version and usage need no display), then the
// Qt application on the stack, then the one application object runs on the Qt window system and
// the program ends when its dialog does.
#include "CWinApp.h"
#include "CommandLine.h"
#include "QtWindowSystem.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

int main(int argc, char* argv[]) {
    const CommandLine line = ParseCommandLine(argc, argv);
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "zentrope : %s\n%s\n", line.error.c_str(), UsageLine().c_str());
            return 2;
        case CommandLine::Action::Run:
            break;
    }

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
    theApplication->m_strFileToOpen = CString(line.file);
    QtWindowSystem windowSystem(theApplication->GetResources());
    return theApplication->Run(windowSystem);
}
