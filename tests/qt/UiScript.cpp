/*
 * Implements the step queue behind the header's description. step only appends, and start stamps
 * the first step's clock and starts the polling timer. Each tick of poll looks only at the front
 * step: if its condition holds, the action goes to a zero-time timer and the clock restarts, so
 * every step gets a whole deadline of its own. Once a step times out, the queue is emptied and
 * each later tick calls closeEverything, which closes one popup or rejects one modal dialog per
 * tick, until neither is left and the timer stops.
 */
#include "UiScript.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Adds a message box's title and text to the failure message so the log shows what the box said;
// any other modal widget adds nothing.
std::string describeModal() {
    if (const auto* box = qobject_cast<const QMessageBox*>(QApplication::activeModalWidget())) {
        return " box \"" + box->windowTitle().toStdString() + "\": " + box->text().toStdString();
    }
    return {};
}

constexpr std::chrono::milliseconds kPollInterval(10);
}  // namespace

UiScript::UiScript(std::chrono::milliseconds deadline) : m_deadline(deadline) {
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, &UiScript::poll);
}

UiScript::~UiScript() = default;

UiScript& UiScript::step(QString what, Condition condition, Action action) {
    m_steps.push_back({std::move(what), std::move(condition), std::move(action)});
    return *this;
}

void UiScript::start() {
    m_stepStart = std::chrono::steady_clock::now();
    m_timer.start();
}

QWidget* UiScript::modal() {
    return QApplication::activeModalWidget();
}

QWidget* UiScript::popup() {
    return QApplication::activePopupWidget();
}

void UiScript::poll() {
    if (m_failed) {
        closeEverything();
        return;
    }
    if (m_steps.empty()) {
        m_timer.stop();
        return;
    }
    Step& front = m_steps.front();
    if (front.condition()) {
        // The action is moved out before pop_front, which destroys the step that holds it.
        Action action = std::move(front.action);
        m_steps.pop_front();
        m_stepStart = std::chrono::steady_clock::now();
        // From a timer of its own, so that a box the action opens does not stop the polling.
        QTimer::singleShot(0, this, [action = std::move(action)] {
            if (action) action();
        });
        return;
    }
    if (std::chrono::steady_clock::now() - m_stepStart > m_deadline) {
        ADD_FAILURE() << "UI script: gave up waiting for: " << front.what.toStdString()
                      << " (active modal: " << (modal() ? modal()->metaObject()->className() : "none")
                      << ", active window: "
                      << (QApplication::activeWindow()
                              ? QApplication::activeWindow()->metaObject()->className()
                              : "none")
                      << ")" << describeModal();
        // With m_failed set, done() stays false even though the queue is now empty, and the next
        // tick starts closing windows instead of stopping.
        m_failed = true;
        m_steps.clear();
    }
}

void UiScript::closeEverything() {
    if (QWidget* menu = popup()) {
        menu->close();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal())) {
        dialog->reject();
    } else {
        m_timer.stop();
    }
}
