// Timing accuracy of playback: when each frame reaches the frame display, at 10, 30 and
// 500 ms, for the player on the real Qt backend and, beside it, for a plain QTimer of the
// default (coarse) type doing nothing but noting the time, and for a plain precise QTimer
// doing the same: the best this machine's event loop can do at that moment.
//
// The player runs as the program runs it: the main dialog, shown, in its modal loop, with its
// own window timer; the file is chosen as OnBrowse does after the file dialog, the period set
// as a slider release leaves it, and PLAY is clicked. The stamp of each frame is taken by a
// wrapper of the window system right after the frame display has taken the frame's text.
//
// Per period: the mean interval between frames against the period, the 99th percentile of
// |interval - period|, and the drift: the time from PLAY to the N-th frame against N periods.
// Beside the drift, its trend: how much the frames' lateness (frame k against PLAY + k periods)
// grew over the run by a least-squares line, which one late last frame does not move.
//
// Usage: bench_timer_accuracy [--frames N] [--slow-frames N] [--periods 10,30,500]
//                             [--only player|coarse|precise|kernel] [--no-precise]

#include "BenchSupport.h"
#include "TempFiles.h"

#include <QApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef ZENTROPE_BENCH_WITH_BACKEND
#include "QtSession.h"
#include "QtWindowSystem.h"
#include "StampingWindowSystem.h"
#include "resource.h"
#endif

namespace {

using bench::Clock;

struct Run {
    Clock::time_point start;                // PLAY, or the timer's start
    std::vector<Clock::time_point> stamps;  // each frame shown
};

struct Figure {
    double meanMs = 0, meanErrPct = 0, p99DevMs = 0, driftMs = 0;
    double p50DevMs = 0, maxDevMs = 0;
    double p50LateMs = 0, p99LateMs = 0;  // frame k against PLAY + k periods
    double trendMs = 0;                   // how much the lateness grew over the run (least-squares line)
    std::size_t frames = 0;
    bool met = false;
};

Figure Analyse(const Run& run, int periodMs) {
    Figure f;
    f.frames = run.stamps.size();
    if (f.frames < 2) {
        return f;
    }
    std::vector<double> intervals, deviations;
    for (std::size_t i = 1; i < run.stamps.size(); ++i) {
        const double d = bench::MillisecondsBetween(run.stamps[i - 1], run.stamps[i]);
        intervals.push_back(d);
        deviations.push_back(std::fabs(d - periodMs));
    }
    const auto s = bench::Summarise(intervals);
    f.meanMs = s.mean;
    f.meanErrPct = (s.mean - periodMs) / periodMs * 100;
    const auto dev = bench::Summarise(deviations);
    f.p99DevMs = dev.p99;
    f.p50DevMs = dev.median;
    f.maxDevMs = dev.max;
    std::vector<double> late;
    for (std::size_t k = 0; k < run.stamps.size(); ++k) {
        late.push_back(bench::MillisecondsBetween(run.start, run.stamps[k]) -
                       static_cast<double>(k + 1) * periodMs);
    }
    const auto l = bench::Summarise(late);
    // A timer that drifts shows as lateness that grows with k; a late last frame alone does not.
    double sk = 0, sl = 0, skk = 0, skl = 0;
    for (std::size_t k = 0; k < late.size(); ++k) {
        const auto x = static_cast<double>(k);
        sk += x;
        sl += late[k];
        skk += x * x;
        skl += x * late[k];
    }
    const auto n = static_cast<double>(late.size());
    const double slope = (n * skl - sk * sl) / (n * skk - sk * sk);
    f.trendMs = slope * (n - 1);
    f.p50LateMs = l.median;
    f.p99LateMs = l.p99;
    const double total = bench::MillisecondsBetween(run.start, run.stamps.back());
    f.driftMs = total - static_cast<double>(f.frames) * periodMs;
    f.met = std::fabs(f.meanErrPct) <= 0.5 && f.p99DevMs <= 1.0 && f.driftMs <= 2.0;
    return f;
}

Run PlainTimer(Qt::TimerType type, int periodMs, std::size_t frames) {
    Run run;
    run.stamps.reserve(frames);
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(type);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        run.stamps.push_back(Clock::now());
        if (run.stamps.size() >= frames) {
            timer.stop();
            loop.quit();
        }
    });
    run.start = Clock::now();
    timer.start(periodMs);
    loop.exec();
    return run;
}

// A kernel timer (timerfd, absolute periodic expiries) watched by the event loop: what a window
// timer could be on Linux without Qt's rounding of each wait to whole milliseconds.
Run KernelTimer(int periodMs, std::size_t frames) {
    Run run;
    run.stamps.reserve(frames);
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        return run;
    }
    QEventLoop loop;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        std::uint64_t expiries = 0;
        if (::read(fd, &expiries, sizeof expiries) != static_cast<ssize_t>(sizeof expiries)) {
            return;
        }
        run.stamps.push_back(Clock::now());
        if (run.stamps.size() >= frames) {
            loop.quit();
        }
    });
    itimerspec spec{};
    spec.it_interval.tv_sec = periodMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval;
    run.start = Clock::now();
    ::timerfd_settime(fd, 0, &spec, nullptr);
    loop.exec();
    notifier.setEnabled(false);
    ::close(fd);
    return run;
}

#ifdef ZENTROPE_BENCH_WITH_BACKEND
Run Player(const std::string& file, int periodMs, std::size_t frames) {
    Run run;
    QtWindowSystem qt(ZentropeResources());
    bench::StampingWindowSystem ws(qt);
    bench::QtSession session(qt, ws);
    const bool bShown = session.Run([&](bench::QtSession& s) {
        if (!s.Choose(file)) {
            std::fprintf(stderr, "timer_accuracy: the animation was refused\n");
            return;
        }
        s.Dialog().m_nDelay = static_cast<UINT>(periodMs);  // as a slider release leaves it
        QEventLoop loop;
        ws.Stamps().clear();
        ws.Stamps().reserve(frames);
        ws.OnFrame([&](std::size_t n) {
            if (n >= frames) {
                loop.quit();
            }
        });
        // A deadline, so that a player that stopped early cannot hang the benchmark.
        QTimer::singleShot(static_cast<int>(frames) * periodMs * 2 + 5000, &loop, &QEventLoop::quit);
        run.start = Clock::now();
        s.Click(IDC_PLAY);
        loop.exec();
        ws.OnFrame({});
        s.Click(IDC_STOP);
    });
    if (!bShown) {
        std::fprintf(stderr, "timer_accuracy: the dialog did not show\n");
    }
    run.stamps.assign(ws.Stamps().begin(), ws.Stamps().begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(frames, ws.Stamps().size())));
    return run;
}
#endif

void Report(const char* who, int periodMs, const Figure& f, bool bTarget, const char* note) {
    std::printf(
        "timer_accuracy: %-22s %3d ms: %zu frames, mean %.3f ms (%+.2f %%), |dev| median %.3f, "
        "p99 %.3f, max %.3f ms; drift %+.2f ms; lateness against PLAY + k periods: median %.3f, "
        "p99 %.3f ms, trend over the run %+.3f ms\n",
        who, periodMs, f.frames, f.meanMs, f.meanErrPct, f.p50DevMs, f.p99DevMs, f.maxDevMs, f.driftMs,
        f.p50LateMs, f.p99LateMs, f.trendMs);
    bench::PrintResult(
        bench::Format("2 timing, %s, %d ms (%zu frames)", who, periodMs, f.frames),
        bench::Format("mean %+.2f %%, p99 of deviation %.2f ms, drift %+.1f ms (trend %+.2f ms)",
                      f.meanErrPct, f.p99DevMs, f.driftMs, f.trendMs),
        bTarget ? "mean <= 0.5 %, p99 <= 1 ms, drift <= 2 ms" : note, bTarget ? bench::YesNo(f.met) : "n/a");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::size_t frames = 501;  // 500 intervals
    std::size_t slowFrames = 51;
    std::vector<int> periods{10, 30, 500};
    std::string only;
    bool bPrecise = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::strtoul(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--slow-frames") && i + 1 < argc) {
            slowFrames = std::strtoul(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--periods") && i + 1 < argc) {
            periods.clear();
            for (char* p = argv[++i]; *p;) {
                periods.push_back(static_cast<int>(std::strtol(p, &p, 10)));
                if (*p == ',')
                    ++p;
                else if (*p)
                    break;
            }
        } else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--no-precise")) {
            bPrecise = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--slow-frames N] [--periods 10,30,500] "
                         "[--only player|coarse|precise|kernel] [--no-precise]\n",
                         argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

#ifdef ZENTROPE_BENCH_WITH_BACKEND
    TempDir folder;
    const std::string file = folder.Join("timing.txt");
    bench::WriteFrames(file, bench::FrameShape{25, 80}, static_cast<int>(std::max(frames, slowFrames) + 10));
#endif

    for (const int period : periods) {
        const std::size_t n = period >= 500 ? slowFrames : frames;
        if (only.empty() || only == "coarse") {
            Report("plain QTimer, coarse", period, Analyse(PlainTimer(Qt::CoarseTimer, period, n), period),
                   false, "(reference)");
        }
        if ((bPrecise && only.empty()) || only == "precise") {
            Report("plain QTimer, precise", period, Analyse(PlainTimer(Qt::PreciseTimer, period, n), period),
                   false, "(floor of this machine)");
        }
        if (only == "kernel") {
            Report("timerfd", period, Analyse(KernelTimer(period, n), period), false, "(reference)");
        }
#ifdef ZENTROPE_BENCH_WITH_BACKEND
        if (only.empty() || only == "player") {
            Report("player", period, Analyse(Player(file, period, n), period), true, nullptr);
        }
#else
        if (only.empty() || only == "player") {
            bench::PrintResult(bench::Format("2 timing, player, %d ms", period), "not built",
                               "mean <= 0.5 %, p99 <= 1 ms, drift <= 2 ms", "no");
        }
#endif
    }
    return 0;
}
