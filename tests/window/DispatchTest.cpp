// The door into our code (AfxCallWndProc) on the fake: messages routed through the map chain,
// and the three error boxes that stop an exception at the door.
#include "CDialog.h"
#include "CFileException.h"
#include "Dispatch.h"
#include "FakeWindowSystem.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A dialog on the about box's template whose OK handler runs what a test gives it.
class CBaseDialog : public CDialog {
public:
    explicit CBaseDialog(IWindowSystem& ws) : CDialog(ws, IDD_ABOUT) {}
    std::vector<std::string> calls;
    void OnBaseOk() { calls.push_back("base OK"); }
    void OnBaseTimer(UINT_PTR nID) { calls.push_back("base timer " + std::to_string(nID)); }
    // Forwarding to OnBaseTimer lets the base map's timer entry reach a handler that records the
    // timer id.
    void OnTimer(UINT_PTR nID) { OnBaseTimer(nID); }

protected:
    DECLARE_MESSAGE_MAP()
};

// The base map handles the OK click and the timer; anything else chains on to CDialog's map.
BEGIN_MESSAGE_MAP(CBaseDialog, CDialog)
ON_BN_CLICKED(IDOK, &CBaseDialog::OnBaseOk)
ON_WM_TIMER()
END_MESSAGE_MAP()

class CDerivedDialog : public CBaseDialog {
public:
    explicit CDerivedDialog(IWindowSystem& ws) : CBaseDialog(ws) {}
    std::function<void()> onOk;
    void OnDerivedOk() {
        calls.push_back("derived OK");
        if (onOk) onOk();
    }
    // The value written through pResult becomes what AfxCallWndProc returns for the notification,
    // as the notify test checks with 7.
    void OnReleased(NMHDR* pHdr, LRESULT* pResult) {
        calls.push_back("released " + std::to_string(pHdr->idFrom));
        *pResult = 7;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// This map also handles the OK click, so its entry has to be found before the base's; the notify
// entry matches only NM_RELEASEDCAPTURE sent by the delay slider.
BEGIN_MESSAGE_MAP(CDerivedDialog, CBaseDialog)
ON_BN_CLICKED(IDOK, &CDerivedDialog::OnDerivedOk)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_DELAY_SLIDER, &CDerivedDialog::OnReleased)
END_MESSAGE_MAP()

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dlg.Create());
        // Clearing the log after Create leaves each test comparing only what its own messages
        // caused.
        fake.TakeLog();
    }
    void TearDown() override { dlg.DestroyWindow(); }

    // The second argument is the title the fake logs for each error box, between the message and
    // the box flags.
    FakeWindowSystem fake{ZentropeResources(), "lecteur"};
    CDerivedDialog dlg{fake};
};

TEST_F(DispatchTest, TheMostDerivedMapWinsAndTheBaseMapStillServes) {
    // Only the derived OK handler runs, so lookup stops at the first matching entry, while the
    // timer below still finds the base map's entry.
    fake.Click(IDOK);
    AfxCallWndProc(dlg, WM_TIMER, 3, 0);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"derived OK", "base timer 3"}));
}

TEST_F(DispatchTest, NotificationsGoByCodeAndSenderAndReturnTheHandlersResult) {
    NMHDR released{HWND_NULL, IDC_DELAY_SLIDER, NM_RELEASEDCAPTURE};
    EXPECT_EQ(AfxCallWndProc(dlg, WM_NOTIFY, IDC_DELAY_SLIDER, reinterpret_cast<LPARAM>(&released)), 7);
    NMHDR otherSender{HWND_NULL, IDC_PLAY, NM_RELEASEDCAPTURE};
    // The same code from IDC_PLAY matches no entry, is not recorded, and falls through to the
    // single DefWindowProc line expected below.
    AfxCallWndProc(dlg, WM_NOTIFY, IDC_PLAY, reinterpret_cast<LPARAM>(&otherSender));
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"released " + std::to_string(IDC_DELAY_SLIDER)}));
    EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{"DefWindowProc 0x4e"}));
}

TEST_F(DispatchTest, WhatNoMapTakesGoesToTheDefaultHandling) {
    fake.Click(IDC_PLAY);  // no handler in any map of the chain
    AfxCallWndProc(dlg, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_TRUE(dlg.calls.empty());
    // A click and a system command that no map in the chain takes each reach DefWindowProc once,
    // in the order sent.
    EXPECT_EQ(fake.TakeLog(),
              (std::vector<std::string>{"DefWindowProc 0x111", "DefWindowProc WM_SYSCOMMAND 0xf010"}));
}

// Each case throws from inside the derived OK handler; AfxCallWndProc must catch it, return 0,
// show one box whose text depends on the exception's kind, and leave the error-box flag down
// afterwards.
TEST_F(DispatchTest, AnExceptionStopsAtTheDoorWithTheBoxOfItsKind) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string box;
    };
    // Built once and captured by reference, so the expected box text comes from this same object's
    // GetErrorMessage.
    const CFileException fileError(CFileException::hardIO, 5, "anim.txt");
    const Case cases[] = {
        {"file error", [&] { throw fileError; },
         "MessageBox " + fileError.GetErrorMessage().Str() + " | lecteur | 0x10"},
        {"out of memory", [] { throw std::bad_alloc(); },
         "MessageBox Mémoire insuffisante pour terminer l'opération. | lecteur | 0x10"},
        {"standard exception", [] { throw std::runtime_error("x"); },
         "MessageBox Une erreur inattendue s'est produite ; l'opération a été abandonnée. | lecteur | 0x10"},
        {"anything else", [] { throw 42; },
         "MessageBox Une erreur inattendue s'est produite ; l'opération a été abandonnée. | lecteur | 0x10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.calls.clear();
        dlg.onOk = [&] {
            // Recording before the throw shows that work a handler did before failing is kept, not
            // rolled back.
            dlg.calls.push_back("state left as the handler left it");
            c.fail();
        };
        EXPECT_EQ(AfxCallWndProc(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0), 0);
        EXPECT_EQ(fake.TakeLog(), (std::vector<std::string>{c.box}));
        EXPECT_EQ(dlg.calls, (std::vector<std::string>{"derived OK", "state left as the handler left it"}));
        EXPECT_FALSE(AfxIsErrorBoxUp());
    }
}

TEST_F(DispatchTest, AnErrorWhileAnErrorBoxIsUpIsDropped) {
    bool upDuringBox = false;
    dlg.onOk = [&] { throw std::bad_alloc(); };
    // The fake runs this while the first error box is up, so the flag is seen raised and a second
    // failing click is made during the box.
    fake.OnNextMessageBox([&] {
        upDuringBox = AfxIsErrorBoxUp();
        AfxCallWndProc(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // fails again
    });
    AfxCallWndProc(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(upDuringBox);
    // The second error, raised while a box was up, shows no box of its own, so the handler ran
    // twice but only one box appeared.
    EXPECT_EQ(fake.MessageBoxesShown(), 1);
    EXPECT_EQ(dlg.calls, (std::vector<std::string>{"derived OK", "derived OK"}));
    EXPECT_FALSE(AfxIsErrorBoxUp());
}

}  // namespace
