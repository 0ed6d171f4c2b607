// CPU while playing: the share of one core that the player process uses while the shown main
// dialog plays, on the real backend and its window timer (run it under Xvfb with
// QT_QPA_PLATFORM=xcb, as tools/bench does). Cases: 30 ms with 25x80 frames, 10 ms with
// 100x200 frames. Beside them, a plain precise QTimer at 10 ms that does nothing: the floor.
//
// The player is started as the user starts it (the file chosen as OnBrowse does after the
// file dialog, the period as a slider release leaves it, PLAY clicked); after a warm-up the
// process's user + system time (getrusage, all threads) is taken over a window of wall time.
//
// Usage: bench_cpu_use [--seconds S]

#include "BenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef ZENTROPE_BENCH_WITH_BACKEND
#include "QtSession.h"
#include "QtWindowSystem.h"
#include "StampingWindowSystem.h"
#include "resource.h"
#endif

namespace {

using bench::Clock;

double CpuSeconds() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Runs the event loop for ms milliseconds.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Share {
    double percent = 0;
    double framesPerSecond = 0;
};

// The CPU share over `seconds` of whatever runs in the event loop, after a 1 s warm-up.
template <class Frames>
Share Measure(double seconds, Frames frames) {
    Spin(1000);
    const double cpu0 = CpuSeconds();
    const std::size_t f0 = frames();
    const auto t0 = Clock::now();
    Spin(static_cast<int>(seconds * 1000));
    const double wall = bench::MillisecondsBetween(t0, Clock::now()) / 1000;
    Share s;
    s.percent = (CpuSeconds() - cpu0) / wall * 100;
    s.framesPerSecond = static_cast<double>(frames() - f0) / wall;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string platform = QApplication::platformName().toStdString();

    {
        QTimer idle;
        idle.setTimerType(Qt::PreciseTimer);
        std::size_t ticks = 0;
        QObject::connect(&idle, &QTimer::timeout, [&] { ++ticks; });
        idle.start(10);
        const Share s = Measure(seconds, [&] { return ticks; });
        std::printf("cpu_use: plain QTimer at 10 ms (%s): %.2f %% of a core, %.1f ticks/s\n", platform.c_str(),
                    s.percent, s.framesPerSecond);
        bench::PrintResult(bench::Format("3 CPU, plain QTimer at 10 ms, no work (%s)", platform.c_str()),
                           bench::Format("%.2f %%", s.percent), "(floor)", "n/a");
    }

#ifdef ZENTROPE_BENCH_WITH_BACKEND
    struct Case {
        int periodMs;
        bench::FrameShape shape;
        double targetPercent;
    };
    const Case cases[] = {{30, {25, 80}, 3.0}, {10, {100, 200}, 15.0}};
    bench::TempFolder folder;
    for (const Case& c : cases) {
        const std::string name = bench::Format("%dx%d", c.shape.rows, c.shape.cols);
        const std::string file = folder.File(name + ".txt");
        // Enough frames for the warm-up, the window and some to spare.
        const double frames = (seconds + 3) * 1000 / c.periodMs;
        const auto frameBytes = static_cast<double>(c.shape.rows * (c.shape.cols + 1));
        bench::WriteAnimation(file, c.shape, static_cast<std::uint64_t>(frames * frameBytes));

        QtWindowSystem qt(ZentropeResources());
        bench::StampingWindowSystem ws(qt);
        bench::QtSession session(qt, ws);
        Share s;
        bool bPlayed = false;
        session.Run([&](bench::QtSession& run) {
            if (!run.Choose(file)) {
                return;
            }
            run.Dialog().m_nDelay = static_cast<UINT>(c.periodMs);
            run.Click(IDC_PLAY);
            s = Measure(seconds, [&] { return ws.Stamps().size(); });
            bPlayed = !run.Dialog().m_strPath.IsEmpty();  // still playing at the end of the window
            run.Click(IDC_STOP);
        });
        std::printf("cpu_use: player at %d ms, %s frames (%s): %.2f %% of a core, %.1f frames/s%s\n", c.periodMs,
                    name.c_str(), platform.c_str(), s.percent, s.framesPerSecond,
                    bPlayed ? "" : " (playback ended early!)");
        bench::PrintResult(bench::Format("3 CPU, player at %d ms, %s frames (%s)", c.periodMs, name.c_str(),
                                         platform.c_str()),
                           bench::Format("%.2f %% of a core (%.0f frames/s)", s.percent, s.framesPerSecond),
                           bench::Format("<= %.0f %%", c.targetPercent),
                           bench::YesNo(bPlayed && s.percent <= c.targetPercent));
    }
#else
    bench::PrintResult("3 CPU, player", "not built", "<= 3 % / <= 15 %", "no");
#endif
    return 0;
}
