// Data exchange between a dialog's members and its controls, on the fake.
#include "CDialog.h"
#include "Controls.h"
#include "FakeWindowSystem.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A dialog on the player template whose exchange binds the frame edit to its wrapper and moves the
// path text between m_strPath and the path edit; nExchanges counts the DoDataExchange calls so
// tests can see when Create and UpdateData ran it.
class CExchangeDialog : public CDialog {
public:
    explicit CExchangeDialog(IWindowSystem& ws) : CDialog(ws, IDD_PLAYER) {}
    CString m_strPath;
    CEdit m_editFrame;
    int nExchanges = 0;

protected:
    // The same two calls serve both directions, since pDX decides whether members go to the
    // controls or the controls' contents come back into the members.
    void DoDataExchange(CDataExchange* pDX) override {
        ++nExchanges;
        DDX_Control(pDX, IDC_FRAME_EDIT, m_editFrame);
        DDX_Text(pDX, IDC_PATH_EDIT, m_strPath);
    }
};

class DataExchangeTest : public ::testing::Test {
protected:
    // Create runs the first exchange, so every test starts with nExchanges at 1 and the controls
    // already filled from the members.
    void SetUp() override { ASSERT_TRUE(dlg.Create()); }
    void TearDown() override { dlg.DestroyWindow(); }

    // fake is declared before dlg, so it is built first and destroyed last, outliving the dialog
    // that holds a reference to it.
    FakeWindowSystem fake{ZentropeResources()};
    CExchangeDialog dlg{fake};
};

TEST_F(DataExchangeTest, InitialisingWritesTheMembersToTheControlsAndBindsTheControl) {
    EXPECT_EQ(dlg.nExchanges, 1);
    EXPECT_EQ(dlg.m_editFrame.GetSafeHwnd(), dlg.GetDlgItem(IDC_FRAME_EDIT));
    EXPECT_NE(dlg.m_editFrame.GetSafeHwnd(), HWND_NULL);
    const auto& log = fake.Log();
    // The first exchange wrote the still-unset m_strPath to the path edit, which the fake logs as
    // a SetWindowText with no text after the control id.
    EXPECT_NE(std::find(log.begin(), log.end(), "SetWindowText " + std::to_string(IDC_PATH_EDIT) + " "),
              log.end());
}

TEST_F(DataExchangeTest, EachDirectionMovesTheTextBytesUnchanged) {
    // Bytes outside plain ASCII and a CR LF pair check that neither direction converts, trims or
    // re-encodes the text.
    const CString bytes("/tmp/\xff\xfe caf\xc3\xa9\r\n.txt");
    dlg.m_strPath = bytes;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(fake.Text(IDC_PATH_EDIT), bytes);

    fake.SetWindowText(dlg.GetDlgItem(IDC_PATH_EDIT), "typed");
    EXPECT_EQ(dlg.m_strPath, bytes);  // nothing moves until the dialog asks
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.m_strPath, "typed");
}

TEST_F(DataExchangeTest, AControlIsBoundOnceAndKeepsTheWindowItHas) {
    // A wrapper that already has a window is left alone by later exchanges.
    const HWND other = dlg.GetDlgItem(IDC_PATH_EDIT);
    // Attaching the wrapper to the path edit gives it a window other than its own control; the two
    // exchanges that follow (1 from Create plus 2 makes 3) must not rebind it.
    dlg.m_editFrame.Attach(fake, other);
    dlg.UpdateData(TRUE);
    dlg.UpdateData(FALSE);
    EXPECT_EQ(dlg.nExchanges, 3);
    EXPECT_EQ(dlg.m_editFrame.GetSafeHwnd(), other);
}

}  // namespace
