// The program's command line: a file, --help, --version, "--", Qt's own options stepped over,
// and every way it is refused; then the file handed at start and a file dropped on the window,
// each opened on the real dialog as if chosen with "...".
#include "CommandLine.h"
#include "PlayerSession.h"

#include <QDir>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <vector>

namespace {

// One parse to check: its arguments, the action expected and whether the file must come back;
// errorPart is searched for in the error text.
struct ArgsCase {
    const char* name;
    std::vector<std::string> args;  // after the program name; "{file}" and "{dir}" are replaced
    CommandLine::Action action;
    bool hasFile;
    const char* errorPart;  // a part of the error, for Usage
};

}  // namespace

TEST(CommandLineArgs, ReadsFileOptionsAndQtsOwnOptions) {
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("anim.txt"), "--------\nA\n--------\nB\n");
    const std::string f = file.toStdString(), d = dir.path().toStdString();
    using A = CommandLine::Action;
    // "--help" after a file still wins; "-platform" and "--display" take the next word as their
    // value and "-style=Fusion" carries its own, so "--version" after "-qwindowtitle" is a value,
    // not a request; after "--" even "--help" is a file name, and it is not found.
    const ArgsCase cases[] = {
        {"nothing", {}, A::Run, false, ""},
        {"a file", {"{file}"}, A::Run, true, ""},
        {"after --", {"--", "{file}"}, A::Run, true, ""},
        {"help wins", {"{file}", "--help"}, A::Help, false, ""},
        {"version", {"--version"}, A::Version, false, ""},
        {"Qt options with values",
         {"-platform", "offscreen", "-style=Fusion", "--display", ":9", "{file}"},
         A::Run,
         true,
         ""},
        {"Qt flags", {"-reverse", "{file}", "-widgetcount"}, A::Run, true, ""},
        {"a value that looks like an option", {"-qwindowtitle", "--version", "{file}"}, A::Run, true, ""},
        {"unknown option", {"--loop", "{file}"}, A::Usage, false, "option inconnue : --loop"},
        {"option after --", {"--", "--help"}, A::Usage, false, "introuvable"},
        {"two files", {"{file}", "{file}"}, A::Usage, false, "un seul fichier"},
        {"missing file", {"{dir}/nothing.txt"}, A::Usage, false, "introuvable"},
        {"a folder", {"{dir}"}, A::Usage, false, "pas un fichier ordinaire"},
        {"a device", {"/dev/null"}, A::Usage, false, "pas un fichier ordinaire"},
        {"empty name", {""}, A::Usage, false, "vide"},
        {"control bytes are not echoed", {"--\x1b[2J"}, A::Usage, false, "--?[2J"},
    };
    // For each row the arguments are built with the program name first and the placeholders filled
    // in, then parsed as argc and argv.
    for (const ArgsCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"zentrope"};
        // Taken by value so the replacement leaves the table's row untouched.
        for (std::string a : c.args) {
            if (a == "{file}") a = f;
            // rfind at position 0 is a prefix test; substr(5) drops the five characters of
            // "{dir}", so "{dir}/nothing.txt" becomes the temporary directory followed by
            // "/nothing.txt".
            if (a.rfind("{dir}", 0) == 0) a = d + a.substr(5);
            args.push_back(a);
        }
        // These pointers point into args, which is not changed after this, so they stay valid
        // through the parse.
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.file, c.hasFile ? f : "");
        EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
        // Whatever the row, the escape byte of the last case never reaches the error text; there
        // it shows as '?'.
        EXPECT_EQ(line.error.find('\x1b'), std::string::npos);
    }
}

TEST(CommandLineArgs, ARelativeFileBecomesAbsoluteWithoutDotSteps) {
    QTemporaryDir dir;
    writeFile(dir, QStringLiteral("anim.txt"), "--------\nA\n--------\nB\n");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const char* argv[] = {"zentrope", "./anim.txt"};
    const CommandLine line = ParseCommandLine(2, argv);
    // The working directory is put back before any check, so a failing expectation leaves later
    // tests in the directory they started in.
    QDir::setCurrent(before);
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    // The expected path is the directory joined with the bare name: "./anim.txt" must lose its
    // "./".
    EXPECT_EQ(QString::fromStdString(line.file), QDir(dir.path()).filePath(QStringLiteral("anim.txt")));
}

TEST(CommandLineArgs, HelpAndVersionAreShortFrenchTexts) {
    EXPECT_NE(HelpText().find("Usage : zentrope [--] [FICHIER]"), std::string::npos);
    EXPECT_NE(HelpText().find("affiche la version"), std::string::npos);
    EXPECT_EQ(VersionText(), "zentrope 1.1.0.1\n");
}

TEST(StartFile, OpensOnceTheWindowShowsAndNothingPlays) {
    PlayerSession s;
    const QString path = s.file("start.txt", "--------\nA\n--------\nB\n");
    // The start file is set before run, so it is opened as the window comes up.
    s.dlg.m_strStartFile = CString(path.toStdString());
    s.whenReady("the main dialog with the file", [&] {
        EXPECT_EQ(s.pathBox()->text(), path);
        EXPECT_TRUE(s.dlg.m_bFileOpen);
        EXPECT_FALSE(s.timerRunning()) << "nothing plays until PLAY";
        s.button(IDOK)->click();
    });
    EXPECT_EQ(s.run(), IDOK);
}

TEST(StartFile, ABadFileGetsTheBoxOverTheShownWindow) {
    PlayerSession s;
    // The file has no separator line, so opening it ends in the "Bad Anim File" box.
    s.dlg.m_strStartFile = CString(s.file("bad.txt", "no separator\n").toStdString());
    s.script.onModal<QMessageBox>("the Bad Anim File box", nullptr, [&](QMessageBox* box) {
        EXPECT_EQ(box->text(), QStringLiteral("Bad Anim File"));
        EXPECT_TRUE(s.window()->isVisible()) << "the window shows before the file is checked";
        box->accept();
    });
    s.whenReady("the main dialog again", [&] {
        // After the refused file the path box stays empty.
        EXPECT_EQ(s.pathBox()->text(), QString());
        s.button(IDOK)->click();
    });
    EXPECT_EQ(s.run(), IDOK);
}

namespace {

// A drag from a file manager carrying urls, entered and dropped at the frame display's centre.
// True when the window showed it would take the drop.
bool dragAndDrop(PlayerSession& s, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    // The widget under that point, as a real drag finds it: the frame's edit when it is in.
    const QPoint centre = s.display()->mapTo(s.window(), s.display()->rect().center());
    // childAt returns the deepest child under the point, so the drag goes to the frame's edit
    // whenever that edit is shown over the display.
    QWidget* target = s.window()->childAt(centre);
    // With nothing under the centre there is nothing to drop onto, and the drop counts as refused.
    if (!target) return false;
    const QPointF at = QPointF(target->mapFrom(s.window(), centre));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // Acceptance is read from the enter event; the drop is sent even when refused, so the tests
    // below also check that a refused drop changes nothing.
    const bool accepted = enter.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return accepted;
}

}  // namespace

TEST(FileDropOnTheWindow, OneLocalFileOpensAndAnythingElseIsRefusedWithoutABox) {
    PlayerSession s;
    const QString good = s.file("good.txt", "--------\nA\n--------\nB\n");
    const QString other = s.file("other.txt", "--------\nC\n--------\nD\n");
    s.whenReady("the main dialog", [&] {
        struct Refused {
            const char* name;
            QList<QUrl> urls;
        };
        // Each of these must be refused at the enter event, leaving the path box empty and opening
        // no box.
        const Refused refused[] = {
            {"a folder", {QUrl::fromLocalFile(s.dir.path())}},
            {"two files", {QUrl::fromLocalFile(good), QUrl::fromLocalFile(other)}},
            {"a remote file", {QUrl(QStringLiteral("https://example.org/anim.txt"))}},
            {"a missing file", {QUrl::fromLocalFile(s.dir.filePath(QStringLiteral("gone.txt")))}},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(dragAndDrop(s, r.urls));
            EXPECT_EQ(s.pathBox()->text(), QString());
            // The main window still being the active modal widget means no message box came up for
            // a refused drop.
            EXPECT_EQ(QApplication::activeModalWidget(), s.window()) << "no box";
        }
        EXPECT_TRUE(dragAndDrop(s, {QUrl::fromLocalFile(good)}));
        EXPECT_EQ(s.pathBox()->text(), good);
        EXPECT_TRUE(s.dlg.m_bFileOpen);
        EXPECT_FALSE(s.timerRunning());
        // The frame's own edit, brought in by a click, does not take the drop for itself.
        QTest::mouseClick(s.display(), Qt::LeftButton);
        ASSERT_TRUE(s.display()->isEditing());
        EXPECT_TRUE(dragAndDrop(s, {QUrl::fromLocalFile(other)}));
        EXPECT_EQ(s.pathBox()->text(), other);
        EXPECT_EQ(s.display()->toPlainText(), QString()) << "no text was dropped into the frame";
        s.button(IDOK)->click();
    });
    EXPECT_EQ(s.run(), IDOK);
}
