// The standard boxes as our code asks for them: message boxes with the icon their type names
// and their text taken literally; the file-open dialog with the old filter and initial name.
#include "PlayerSession.h"

#include <QComboBox>
#include <QMessageBox>

namespace {

// One row per message-box style: the flags handed to MessageBox and the icon the Qt box must then
// show.
struct BoxCase {
    const char* name;
    UINT type;
    QMessageBox::Icon icon;
};

// Rows print as their names in test listings.
void PrintTo(const BoxCase& row, std::ostream* os) {
    *os << row.name;
}

class MessageBoxTest : public ::testing::TestWithParam<BoxCase> {};

}  // namespace

// Each row runs a whole session: the call is made once the main dialog is up, the box is checked
// and closed with Ok, then Escape ends the dialog.
TEST_P(MessageBoxTest, ShowsTheIconItsTypeAsksForAndThePlainText) {
    const BoxCase& c = GetParam();
    PlayerSession s;
    // A file name may look like markup; the box must show it as it is.
    const CString text = "Erreur sur <b>a&b.txt</b>";
    s.whenReady("the main dialog", [&] { s.ws.MessageBox(s.dlg.GetSafeHwnd(), text, "Titre", c.type); });
    s.script.onModal<QMessageBox>("the box", nullptr, [&](QMessageBox* box) {
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Titre"));
        EXPECT_EQ(box->text(), QStringLiteral("Erreur sur <b>a&b.txt</b>"));
        // Plain text keeps the <b> tags and the ampersand as characters, where rich text would
        // render the tags.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        // The box must sit over the session's window rather than stand alone.
        EXPECT_EQ(box->parentWidget(), s.window());
        box->button(QMessageBox::Ok)->click();
    });
    s.whenReady("the main dialog after the box", [] { pressKey(Qt::Key_Escape); });
    // Escape cancels the main dialog, so run returns IDCANCEL, which also shows that control came
    // back to the dialog after the box.
    EXPECT_EQ(s.run(), IDCANCEL);
}

// The last argument names each instance after its row, so a listing shows
// Types/MessageBoxTest.ShowsTheIconItsTypeAsksForAndThePlainText/Stop.
INSTANTIATE_TEST_SUITE_P(Types, MessageBoxTest,
                         ::testing::Values(BoxCase{"Plain", MB_OK, QMessageBox::NoIcon},
                                           BoxCase{"Stop", MB_OK | MB_ICONSTOP, QMessageBox::Critical},
                                           BoxCase{"Exclamation", MB_OK | MB_ICONEXCLAMATION,
                                                   QMessageBox::Warning}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FileDialog, OffersTheTxtFilterOpensOnlyExistingFilesAndCancellingChangesNothing) {
    PlayerSession s;
    const QString path = s.file("one.txt", "-------- a\nx\n-------- a\ny\n");
    // The file is opened once first, so the dialog below opens over a shown path and an open file,
    // and cancelling must leave both as they are.
    s.browse(path);
    // The button is clicked only when the main dialog is ready and shows the path, so the second
    // dialog cannot open before the first file is in.
    s.script.step(
        "the path shown", [&] { return s.mainDialogReady() && s.pathBox()->text() == path; },
        [&] { s.button(IDC_BROWSE)->click(); });
    s.script.onModal<QFileDialog>("the file dialog again", nullptr, [&](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_TRUE(d->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Fichiers txt(*.txt) (*.txt)")});
        const auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        // The type box shows the label without the pattern repeated; ASSERT_NE above ends the test
        // instead of dereferencing null when Qt's own file-type box is not found.
        EXPECT_EQ(types->currentText().trimmed(), QStringLiteral("Fichiers txt(*.txt)"));
        EXPECT_EQ(d->parentWidget(), s.window());
        d->reject();
    });
    s.whenReady("the main dialog after cancelling", [&] {
        EXPECT_EQ(s.pathBox()->text(), path);
        EXPECT_TRUE(s.dlg.m_bFileOpen);
        pressKey(Qt::Key_Escape);
    });
    EXPECT_EQ(s.run(), IDCANCEL);
}
