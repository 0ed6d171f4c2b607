// QtSession: the main dialog on the real Qt window system, as the program runs it, for the
// benchmarks that need the real frame display and the real timer.
//
// Run() builds the main dialog (CAnimDlg) on the given window system, which is the Qt backend
// or a wrapper of it, runs it modally exactly as the program does, and calls the body from
// inside the modal loop once the dialog is shown and exposed; when the body returns the dialog
// ends. Choosing a file takes the place of the file dialog: the path is set and OpenAnimation
// runs, as OnBrowse does after the user confirms.
#pragma once

#include "CAnimDlg.h"

#include <chrono>
#include <functional>
#include <string>

class QtWindowSystem;
class QWidget;

namespace bench {

class QtSession {
public:
    QtSession(QtWindowSystem& qt, IWindowSystem& ws) : m_qt(qt), m_dlg(ws) {}

    // Runs body inside the dialog's modal loop; returns false when the dialog never showed.
    bool Run(const std::function<void(QtSession&)>& body);

    CAnimDlg& Dialog() { return m_dlg; }
    QWidget* Control(int nID) const;
    // What OnBrowse does once the file dialog confirms path. True when the file was accepted.
    bool Choose(const std::string& path);
    // Clicks a button of the dialog, as the user does.
    void Click(int nID);
    // Runs the event loop until pred holds or the timeout passes; true when pred held.
    static bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    // Handles every pending event, painting included.
    static void ProcessEvents();

private:
    QtWindowSystem& m_qt;
    CAnimDlg m_dlg;
};

}  // namespace bench
