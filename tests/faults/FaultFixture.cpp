/*
 * Defines the FaultTest fixture. SetUp creates the dialog and discards the log entries that
 * creation wrote, so LogEntries and the expectations see only what a test does afterwards. The
 * other helpers forward to the shared support functions with this fixture's fake window system and
 * dialog.
 */
#include "FaultFixture.h"

void FaultTest::SetUp() {
    ASSERT_TRUE(dlg.Create());
    fake.TakeLog();
}

void FaultTest::TearDown() {
    dlg.DestroyWindow();
}

void FaultTest::Choose(const std::string& path) {
    // The path is queued before the click, so the file dialog that Browse opens returns it at
    // once.
    fake.OnNextFileDialog(CString(path));
    fake.Click(IDC_BROWSE);
}

std::vector<std::string> FaultTest::PlayToStop(int limit) {
    return ::PlayToStop(fake, IDC_FRAME_EDIT, limit);
}

std::vector<std::string> FaultTest::LogEntries(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& entry : fake.Log()) {
        // rfind with position 0 matches only at the start, so this keeps exactly the entries that
        // begin with prefix.
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

void FaultTest::ExpectFailedOpenThenStop(const std::string& path) {
    ::ExpectFailedOpenThenStop(fake, dlg, path);
}

void FaultTest::ExpectStoppedAndClosed() {
    ::ExpectStoppedAndClosed(fake, dlg);
}
