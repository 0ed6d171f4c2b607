/*
 * Runs a body from inside the dialog's own modal loop once the dialog's widget is visible and
 * exposed, then ends the dialog. WaitUntil runs a nested event loop that checks its predicate
 * every 5 ms, and ProcessEvents flushes posted events so the body starts on a painted dialog.
 */
#include "QtSession.h"

#include "QtWindowSystem.h"
#include "resource.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace bench {

bool QtSession::Run(const std::function<void(QtSession&)>& body) {
    bool bShown = false;
    // Queued before DoModal, so it fires only once the modal loop is running.
    QTimer::singleShot(0, [&] {
        QWidget* window = m_qt.widget(m_dlg.GetSafeHwnd());
        bShown = window && WaitUntil(
                               [&] {
                                   return window->isVisible() && window->windowHandle() &&
                                          window->windowHandle()->isExposed();
                               },
                               std::chrono::seconds(10));
        if (bShown) {
            ProcessEvents();
            body(*this);
        }
        // Ends the dialog even when it never showed, so DoModal returns.
        m_dlg.EndDialog(IDCANCEL);
    });
    m_dlg.DoModal();
    return bShown;
}

QWidget* QtSession::Control(int nID) const {
    return m_qt.widget(m_dlg.GetDlgItem(nID));
}

bool QtSession::Choose(const std::string& path) {
    m_dlg.m_strPath = CString(path);
    m_dlg.OpenAnimation();
    m_dlg.UpdateData(FALSE);
    return m_dlg.m_bFileOpen != FALSE;
}

void QtSession::Click(int nID) {
    if (auto* button = qobject_cast<QAbstractButton*>(Control(nID))) {
        button->click();
    }
}

bool QtSession::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    if (pred()) {
        return true;
    }
    // The event loop runs normally (it sleeps between events); a 5 ms check looks at pred.
    QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer check;
    bool bHeld = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        bHeld = pred();
        // The deadline is seen only at a check, so the wait can run about 5 ms past the timeout.
        if (bHeld || deadline.hasExpired()) {
            loop.quit();
        }
    });
    check.start(5);
    loop.exec();
    return bHeld;
}

void QtSession::ProcessEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace bench
