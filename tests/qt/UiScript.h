// UiScript: drives real modal loops from the outside, as a user would.
//
// Each step waits for a condition, polled every 10 ms while whatever modal loop is running goes
// on, then acts. Actions run from a fresh zero-time timer, so an action that opens a modal box
// blocks only itself: the poll goes on inside the box's loop and the next step can answer it.
// A step that waits past its deadline fails the test, and the script then closes every popup and
// modal window it finds, so the loop under test ends and the test finishes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

class QWidget;

class UiScript : public QObject {
    Q_OBJECT
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    explicit UiScript(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~UiScript() override;

    // Waits until condition holds, then runs action.
    UiScript& step(QString what, Condition condition, Action action);
    // Waits until the active modal widget is a T that satisfies the condition, then acts on it.
    template <class T>
    UiScript& onModal(QString what, std::function<bool(T*)> accept, std::function<void(T*)> action);
    template <class T>
    UiScript& onPopup(QString what, std::function<void(T*)> action);

    void start();
    bool done() const { return m_steps.empty() && !m_failed; }
    bool failed() const { return m_failed; }

    // The active modal widget and popup, or nullptr.
    static QWidget* modal();
    static QWidget* popup();

private:
    struct Step {
        QString what;
        Condition condition;
        Action action;
    };
    void poll();
    void closeEverything();

    std::deque<Step> m_steps;
    QTimer m_timer;
    std::chrono::milliseconds m_deadline;
    std::chrono::steady_clock::time_point m_stepStart;
    bool m_failed = false;
};

template <class T>
UiScript& UiScript::onModal(QString what, std::function<bool(T*)> accept, std::function<void(T*)> action) {
    return step(
        std::move(what),
        [accept] {
            T* widget = qobject_cast<T*>(modal());
            return widget && widget->isVisible() && (!accept || accept(widget));
        },
        [action] {
            if (T* widget = qobject_cast<T*>(modal())) action(widget);
        });
}

template <class T>
UiScript& UiScript::onPopup(QString what, std::function<void(T*)> action) {
    return step(
        std::move(what),
        [] {
            T* widget = qobject_cast<T*>(popup());
            return widget && widget->isVisible();
        },
        [action] {
            if (T* widget = qobject_cast<T*>(popup())) action(widget);
        });
}
