// The reference for start-up: a bare Qt dialog program with a few widgets, about what the
// main dialog holds, shown and closed at once. It quits as soon as its window is exposed.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

class BareDialog : public QDialog {
public:
    BareDialog() {
        setWindowTitle(QStringLiteral("bare dialog"));
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QPushButton(QStringLiteral("&Play")), 0, 0);
        grid->addWidget(new QPushButton(QStringLiteral("P&ause")), 0, 1);
        grid->addWidget(new QPushButton(QStringLiteral("&Stop")), 0, 2);
        grid->addWidget(new QLineEdit, 0, 3);
        grid->addWidget(new QPlainTextEdit, 1, 0, 1, 4);
        grid->addWidget(new QPushButton(QStringLiteral("&Quit")), 2, 0);
        grid->addWidget(new QLabel(QStringLiteral("delay:")), 2, 1);
        grid->addWidget(new QSlider(Qt::Horizontal), 2, 2, 1, 2);
        resize(830, 480);
    }

protected:
    bool event(QEvent* e) override {
        // The window is on the screen once it is exposed: that is the end of start-up.
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) {
            QTimer::singleShot(0, this, &QDialog::accept);
        }
        return QDialog::event(e);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareDialog dialog;
    dialog.show();
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
