// The soak run: the real main dialog on the Qt window system (offscreen), its timer at 10 ms, and
// at least 20,000 random user events over at least 30 seconds: PLAY, PAUSE, STOP, steps, slider
// releases (real mouse clicks on the groove), files chosen in the real file dialog, the dialog
// cancelled, boxes dismissed. After every event, once the main dialog is back on top, the
// player's invariants must hold. The run ends by itself: after its events and its time, or at a
// hard bound, which fails it. The seed is printed, and ZENTROPE_SOAK_SEED repeats a run.
#include "CAnimDlg.h"
#include "DialogWindow.h"
#include "QtTestMain.h"
#include "QtTestSupport.h"
#include "QtWindowSystem.h"
#include "resource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int kMinEvents = 20000;
constexpr qint64 kMinMillis = 30 * 1000;
constexpr qint64 kBoundMillis = 240 * 1000;

QByteArray Animation(int frames, const char* tag) {
    QByteArray bytes;
    for (int k = 0; k < frames; ++k) {
        bytes += "-------- soak\n";
        for (int j = 0; j < 20; ++j) {
            bytes += QByteArray(tag) + QByteArray::number(k) + " " + QByteArray(60, static_cast<char>('a' + (k + j) % 26)) + "\n";
        }
    }
    return bytes;
}

class Soak {
public:
    explicit Soak(unsigned seed) : m_rng(seed) {
        m_files = {
            writeFile(m_dir, "long.txt", Animation(400, "L")),
            writeFile(m_dir, "short.txt", Animation(3, "S")),
            writeFile(m_dir, "bad header.txt", "no mark here\n-------- soak\n"),
            writeFile(m_dir, "no repeat.txt", "-------- soak\nA\nB\n"),
        };
        for (const QString& f : m_files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly)) m_before[f] = file.readAll();
        }
        m_poll.setInterval(0);  // whenever the event loop has nothing else to do
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Poll(); });
    }

    void Run() {
        m_clock.start();
        m_poll.start();
        m_dlg.DoModal();
        m_poll.stop();
    }

    int events() const { return m_nEvents; }
    qint64 millis() const { return m_clock.elapsed(); }
    int boxes() const { return m_nBoxes; }
    int framesShown() const { return m_nFramesSeen; }
    bool bounded() const { return m_bHitBound; }
    bool FilesUnchanged() const {
        for (auto it = m_before.begin(); it != m_before.end(); ++it) {
            QFile file(it.key());
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != it.value()) return false;
        }
        return true;
    }

private:
    DialogWindow* Window() const { return windowOf(m_ws, m_dlg); }
    bool TimerRunning() const { return Window() && Window()->isWindowTimerActive(CAnimPlayer::kTimerId); }
    int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // What must hold at any moment, a box up or not.
    void CheckAlways() {
        ASSERT_GE(m_dlg.m_nFrameLines, -1);
        ASSERT_LE(m_dlg.m_nFrameLines, 99);
        ASSERT_EQ(m_dlg.m_bFileOpen != FALSE, m_dlg.m_file.IsOpen());
        ASSERT_TRUE(!TimerRunning() || m_dlg.m_bPlaying) << "the timer runs while stopped";
    }
    // After an event, with the main dialog back on top.
    void CheckAfterEvent() {
        CheckAlways();
        if (m_nEvents == 1) {
            ASSERT_EQ(m_dlg.m_nDelay, 10u) << "the first release sets the fastest timer";
        }
        ASSERT_FALSE(m_bPaused && TimerRunning()) << "the timer runs while paused";
        ASSERT_GE(m_dlg.m_nDelay, 10u);
        ASSERT_LE(m_dlg.m_nDelay, 500u);
        ASSERT_TRUE(!m_dlg.m_bFileOpen || !m_dlg.m_strPath.IsEmpty());
        if (m_bStopped) {  // STOP itself: nothing plays, no file, empty display
            ASSERT_FALSE(m_dlg.m_bPlaying);
            ASSERT_FALSE(TimerRunning());
            ASSERT_FALSE(m_dlg.m_bFileOpen);
            m_bStopped = false;
        }
    }

    // Whenever the event loop is idle, in whatever modal loop runs.
    void Poll() {
        if (m_bEnding || ::testing::Test::HasFatalFailure()) {
            if (!m_bEnding) End();
            return;
        }
        if (m_clock.elapsed() > kBoundMillis) {
            m_bHitBound = true;
            End();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            CheckAlways();
            ++m_nBoxes;
            ++m_nEvents;
            box->accept();  // dismissed, as with OK
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (!files->isVisible()) return;
            CheckAlways();
            ++m_nEvents;
            if (m_bCancelNext) {
                files->reject();
            } else {
                // Typed into the name box, then Open, as a user does.
                auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr) << "the file dialog has no name box";
                name->setText(m_files[static_cast<std::size_t>(Random(static_cast<int>(m_files.size())))]);
                QMetaObject::invokeMethod(files, "accept");
            }
            return;
        }
        DialogWindow* main = Window();
        if (!main || modal != main || m_bActionPending) return;  // between two states
        CheckAfterEvent();
        if (m_dlg.m_editFrame.GetWindowText().GetLength() > 0) ++m_nFramesSeen;
        if (m_nEvents >= kMinEvents && m_clock.elapsed() >= kMinMillis) {
            End();
            return;
        }
        ++m_nEvents;
        Act(main);
    }

    // One user event. "..." opens the file dialog, whose modal loop would block this poll: it
    // is clicked from its own zero-time timer, so that the loop blocks only that timer and this
    // poll goes on inside it. The other buttons never open a box here (no read fails) and are
    // clicked at once.
    void Act(DialogWindow* main) {
        auto click = [main](int id) {
            if (auto* b = controlOf<QPushButton>(main, id)) b->click();
        };
        auto clickLater = [this, main](int id) {
            m_bActionPending = true;
            QTimer::singleShot(0, main, [this, main, id] {
                if (auto* b = controlOf<QPushButton>(main, id)) b->click();
                m_bActionPending = false;  // only now has the click's handler run to its end
            });
        };
        const bool bFirst = m_nEvents == 1;  // the first event sets the timer to 10 ms
        const int r = bFirst ? 52 : Random(100);
        if (r < 20) {
            click(IDC_PLAY);
            m_bPaused = false;
        } else if (r < 30) {
            click(IDC_PAUSE);
            m_bPaused = true;
        } else if (r < 34) {
            click(IDC_STOP);
            m_bPaused = false;
            m_bStopped = true;
        } else if (r < 52) {
            click(IDC_STEP);
        } else if (r < 64) {
            auto* slider = controlOf<QSlider>(main, IDC_DELAY_SLIDER);
            if (!slider) return;
            // Mostly toward the fast end, so the timer stays at or near 10 ms.
            const int x = !bFirst && Random(4) == 0 ? slider->width() - 3 : 2;
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
            if (m_dlg.m_bPlaying) m_bPaused = false;  // a release resumes a paused player
        } else if (r < 68) {  // rarer: each file dialog takes a while to come up
            m_bCancelNext = Random(3) == 0;
            clickLater(IDC_BROWSE);
        }  // else: the user waits, the timer plays on
    }

    void End() {
        m_bEnding = true;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != Window()) {
            m_bEnding = false;  // answer the box first; the next poll ends
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->accept();
            if (auto* files = qobject_cast<QFileDialog*>(modal)) files->reject();
            return;
        }
        m_poll.stop();
        QTimer::singleShot(0, Window(), [this] {
            if (DialogWindow* w = Window()) {
                if (auto* quit = controlOf<QPushButton>(w, IDOK)) quit->click();
            }
        });
    }

    std::mt19937 m_rng;
    QTemporaryDir m_dir;
    std::vector<QString> m_files;
    QMap<QString, QByteArray> m_before;
    QtWindowSystem m_ws{ZentropeResources()};
    CAnimDlg m_dlg{m_ws};
    QTimer m_poll;
    QElapsedTimer m_clock;
    int m_nEvents = 0;
    int m_nBoxes = 0;
    int m_nFramesSeen = 0;
    bool m_bPaused = false;
    bool m_bStopped = false;
    bool m_bCancelNext = false;
    bool m_bActionPending = false;
    bool m_bEnding = false;
    bool m_bHitBound = false;
};

TEST(Soak, TwentyThousandRandomEventsKeepTheInvariants) {
    unsigned seed = std::random_device{}();
    if (const char* s = std::getenv("ZENTROPE_SOAK_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    std::printf("soak seed %u (ZENTROPE_SOAK_SEED=%u repeats it)\n", seed, seed);

    Soak soak(seed);
    soak.Run();
    std::printf("soak: %d events in %lld ms, %d boxes dismissed, %d polls with a frame shown\n", soak.events(),
                static_cast<long long>(soak.millis()), soak.boxes(), soak.framesShown());
    EXPECT_FALSE(soak.bounded()) << "the run hit its bound of " << kBoundMillis << " ms";
    EXPECT_GE(soak.events(), kMinEvents);
    EXPECT_GE(soak.millis(), kMinMillis);
    EXPECT_GT(soak.framesShown(), 0) << "nothing ever played";
    EXPECT_TRUE(soak.FilesUnchanged());
}

}  // namespace

int main(int argc, char** argv) {
    return zentrope_test::RunQtTests(argc, argv, "zentrope-soak-home");
}
