// CPU while playing: the share of one core that the player process uses while the shown main
// dialog plays, on the real backend and its window timer (run it under Xvfb with
// QT_QPA_PLATFORM=xcb, as tools/bench does). Cases: 30 ms with 25x80 frames, 10 ms with
// 100x200 frames. Beside them, a plain precise QTimer at 10 ms that does nothing: the floor.
//
// The player is started as the user starts it (the file chosen as OnBrowse does after the
// file dialog, the period as a slider release leaves it, PLAY clicked); after a warm-up the
// process's user + system time (getrusage, all threads) is taken over a window of wall time.
// Under xvfb-run the X server's own time over the same window is shown beside it (from
// /proc/<pid>/stat of the Xvfb whose command line names our display), for information.
//
// Usage: bench_cpu_use [--seconds S]

#include "BenchSupport.h"
#include "TempFiles.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

double CpuSeconds() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    auto sec = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// The X server of our display when it is an Xvfb on this machine (as under xvfb-run): its pid,
// found by its command line naming our display; -1 when there is none.
int FindXvfb() {
    const char* display = std::getenv("DISPLAY");
    if (!display || display[0] != ':') {
        return -1;
    }
    const std::string name(display, std::strcspn(display, "."));
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        return -1;
    }
    int found = -1;
    while (const dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');) {
            args.push_back(arg);
        }
        if (args.empty() || args[0].size() < 4 || args[0].compare(args[0].size() - 4, 4, "Xvfb") != 0) {
            continue;
        }
        for (const std::string& a : args) {
            if (a == name) {
                found = pid;
            }
        }
    }
    ::closedir(proc);
    return found;
}

// User + system seconds of another process, from /proc/<pid>/stat; -1 when unreadable.
double ProcessCpuSeconds(int pid) {
    if (pid <= 0) {
        return -1;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int g_xvfb = -1;

// Runs the event loop for ms milliseconds.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Share {
    double percent = 0;
    double framesPerSecond = 0;
    double serverPercent = -1;  // the X server's share, when it is an Xvfb we found
};

// The CPU share over `seconds` of whatever runs in the event loop, after a 1 s warm-up.
template <class Frames>
Share Measure(double seconds, Frames frames) {
    Spin(1000);
    const double cpu0 = CpuSeconds();
    const double server0 = ProcessCpuSeconds(g_xvfb);
    const std::size_t f0 = frames();
    const auto t0 = Clock::now();
    Spin(static_cast<int>(seconds * 1000));
    const double wall = bench::MillisecondsBetween(t0, Clock::now()) / 1000;
    Share s;
    s.percent = (CpuSeconds() - cpu0) / wall * 100;
    if (server0 >= 0) {
        s.serverPercent = (ProcessCpuSeconds(g_xvfb) - server0) / wall * 100;
    }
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
    if (platform == "xcb") {
        g_xvfb = FindXvfb();
    }

    {
        QTimer idle;
        idle.setTimerType(Qt::PreciseTimer);
        std::size_t ticks = 0;
        QObject::connect(&idle, &QTimer::timeout, [&] { ++ticks; });
        idle.start(10);
        const Share s = Measure(seconds, [&] { return ticks; });
        std::printf("cpu_use: plain QTimer at 10 ms (%s): %.2f %% of a core, %.1f ticks/s\n",
                    platform.c_str(), s.percent, s.framesPerSecond);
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
    TempDir folder;
    for (const Case& c : cases) {
        const std::string name = bench::Format("%dx%d", c.shape.rows, c.shape.cols);
        const std::string file = folder.Join(name + ".txt");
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
        std::printf("cpu_use: player at %d ms, %s frames (%s): %.2f %% of a core, %.1f frames/s%s\n",
                    c.periodMs, name.c_str(), platform.c_str(), s.percent, s.framesPerSecond,
                    bPlayed ? "" : " (playback ended early!)");
        bench::PrintResult(bench::Format("3 CPU, player at %d ms, %s frames (%s)", c.periodMs, name.c_str(),
                                         platform.c_str()),
                           bench::Format("%.2f %% of a core (%.0f frames/s)", s.percent, s.framesPerSecond),
                           bench::Format("<= %.0f %%", c.targetPercent),
                           bench::YesNo(bPlayed && s.percent <= c.targetPercent));
        if (s.serverPercent >= 0) {
            std::printf("cpu_use: the X server (Xvfb) meanwhile: %.2f %% of a core\n", s.serverPercent);
            bench::PrintResult(
                bench::Format("3 CPU, the X server (Xvfb) meanwhile, %d ms, %s", c.periodMs, name.c_str()),
                bench::Format("%.2f %% of a core", s.serverPercent), "(for information)", "n/a");
        }
    }
#else
    bench::PrintResult("3 CPU, player", "not built", "<= 3 % / <= 15 %", "no");
#endif
    return 0;
}
