// Tick cost: one OnTimer (read the next frame, build its text, hand it to the frame display)
// and the painting it causes, in the real frame display of the shown main dialog (offscreen
// platform unless QT_QPA_PLATFORM says otherwise), for frames of 25x80, 100x200 and 100x1000.
//
// Each iteration delivers one WM_TIMER through the dispatcher, as the window timer does, then
// lets Qt handle what that posted (the repaint of the display). Every iteration is timed on
// its own, so the median and the 99th percentile are of single ticks: in wall time (what the
// target is judged on) and in the thread's CPU time, which leaves out the time the thread
// waited for a core on a shared machine. Beside it, the same tick
// on a display-less window system gives the player's own share (reading and joining).
//
// Google Benchmark options are accepted (for example --benchmark_filter=100x200).

#include "BenchSupport.h"
#include "CAnimDlg.h"
#include "FakeWindowSystem.h"
#include "TempFiles.h"
#include "resource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef ZENTROPE_BENCH_WITH_BACKEND
#include "QtSession.h"
#include "QtWindowSystem.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#endif

namespace {

using bench::Clock;

struct Shape {
    const char* name;
    bench::FrameShape shape;
    int iterations;
    double p99TargetMs;  // 0: no target
};
const Shape kShapes[] = {
    {"25x80", {25, 80}, 3000, 0},
    {"100x200", {100, 200}, 1500, 1.0},
    {"100x1000", {100, 1000}, 400, 3.0},
};

// The tick's own CPU, beside its wall time, in the real display.
[[maybe_unused]] double ThreadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::unique_ptr<TempDir> g_folder;
std::map<std::string, std::string> g_files;            // shape name -> animation
std::map<std::string, std::vector<double>> g_samples;  // benchmark name -> ms per tick

void Record(benchmark::State& state, const std::string& key, const std::vector<double>& ms) {
    const auto s = bench::Summarise(ms);
    state.counters["median_us"] = s.median * 1000;
    state.counters["p99_us"] = s.p99 * 1000;
    auto& all = g_samples[key];
    all.insert(all.end(), ms.begin(), ms.end());
}

// The player alone: the same tick with a window system that only keeps the text.
void BM_TickPlayerOnly(benchmark::State& state, const Shape* shape) {
    FakeWindowSystem ws(ZentropeResources());
    ws.SetLogging(false);
    CAnimDlg dlg(ws);
    dlg.Create();
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(shape->iterations));
    for (auto _ : state) {
        if (dlg.m_strPath.IsEmpty()) {
            dlg.m_strPath = CString(g_files[shape->name]);
            dlg.OpenAnimation();
        }
        const auto t0 = Clock::now();
        AfxCallWndProc(dlg, WM_TIMER, 1, 0);
        const double d = bench::MillisecondsBetween(t0, Clock::now());
        state.SetIterationTime(d / 1000);
        if (!dlg.m_strPath.IsEmpty()) {
            ms.push_back(d);  // the tick at the end of the file stops playback: not a frame
        }
    }
    dlg.OnStop();
    dlg.DestroyWindow();
    Record(state, std::string("player only ") + shape->name, ms);
}

#ifdef ZENTROPE_BENCH_WITH_BACKEND
bench::QtSession* g_session = nullptr;

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_TickRealDisplay(benchmark::State& state, const Shape* shape) {
    bench::QtSession& s = *g_session;
    CAnimDlg& dlg = s.Dialog();
    QWidget* display = s.Control(IDC_FRAME_EDIT);
    PaintCounter counter;
    QWidget* painted = display;
    if (auto* area = display->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"))) {
        painted = area;
    }
    painted->installEventFilter(&counter);
    std::vector<double> total, handler, cpu;
    total.reserve(static_cast<std::size_t>(shape->iterations));
    handler.reserve(static_cast<std::size_t>(shape->iterations));
    cpu.reserve(static_cast<std::size_t>(shape->iterations));
    for (auto _ : state) {
        if (dlg.m_strPath.IsEmpty()) {
            s.Choose(g_files[shape->name]);
            bench::QtSession::ProcessEvents();
        }
        const double c0 = ThreadCpuMs();
        const auto t0 = Clock::now();
        AfxCallWndProc(dlg, WM_TIMER, 1, 0);
        const auto t1 = Clock::now();
        bench::QtSession::ProcessEvents();  // the repaint the new text asked for
        const auto t2 = Clock::now();
        const double c2 = ThreadCpuMs();
        state.SetIterationTime(bench::MillisecondsBetween(t0, t2) / 1000);
        if (!dlg.m_strPath.IsEmpty()) {
            handler.push_back(bench::MillisecondsBetween(t0, t1));
            total.push_back(bench::MillisecondsBetween(t0, t2));
            cpu.push_back(c2 - c0);
        }
    }
    painted->removeEventFilter(&counter);
    state.counters["paints_per_tick"] =
        static_cast<double>(counter.paints) / static_cast<double>(std::max<std::size_t>(1, total.size()));
    Record(state, std::string("OnTimer only ") + shape->name, handler);
    Record(state, std::string("OnTimer + paint ") + shape->name, total);
    auto& all = g_samples[std::string("CPU ") + shape->name];
    all.insert(all.end(), cpu.begin(), cpu.end());
}
#endif

void PrintTable() {
    for (const Shape& shape : kShapes) {
        const auto player = bench::Summarise(g_samples[std::string("player only ") + shape.name]);
        if (player.count) {
            std::printf("tick_cost: %-9s player only (no display): median %.3f ms, p99 %.3f ms\n", shape.name,
                        player.median, player.p99);
            bench::PrintResult(
                bench::Format("1 tick cost %s, player alone, no display (median / p99)", shape.name),
                bench::Format("%.4f / %.4f ms", player.median, player.p99), "(for information)", "n/a");
        }
#ifdef ZENTROPE_BENCH_WITH_BACKEND
        const auto handler = bench::Summarise(g_samples[std::string("OnTimer only ") + shape.name]);
        const auto total = bench::Summarise(g_samples[std::string("OnTimer + paint ") + shape.name]);
        const auto cpu = bench::Summarise(g_samples[std::string("CPU ") + shape.name]);
        if (!total.count) {
            continue;
        }
        std::printf(
            "tick_cost: %-9s OnTimer: median %.3f ms, p99 %.3f ms; with its paint: median %.3f ms, "
            "p99 %.3f ms; thread CPU time of both: median %.3f ms, p99 %.3f ms\n",
            shape.name, handler.median, handler.p99, total.median, total.p99, cpu.median, cpu.p99);
        bench::PrintResult(bench::Format("1 tick cost %s, OnTimer + paint (median / p99)", shape.name),
                           bench::Format("%.3f / %.3f ms", total.median, total.p99),
                           shape.p99TargetMs > 0 ? bench::Format("p99 <= %.0f ms", shape.p99TargetMs)
                                                 : std::string("(for information)"),
                           shape.p99TargetMs > 0 ? bench::YesNo(total.p99 <= shape.p99TargetMs) : "n/a");
        bench::PrintResult(
            bench::Format("1 tick cost %s, OnTimer + paint, thread CPU time (median / p99)", shape.name),
            bench::Format("%.3f / %.3f ms", cpu.median, cpu.p99), "(for information)", "n/a");
        bench::PrintResult(bench::Format("1 tick cost %s, OnTimer alone (median / p99)", shape.name),
                           bench::Format("%.3f / %.3f ms", handler.median, handler.p99), "(for information)",
                           "n/a");
#else
        if (shape.p99TargetMs > 0) {
            bench::PrintResult(bench::Format("1 tick cost %s, real display", shape.name), "not built",
                               bench::Format("p99 <= %.0f ms", shape.p99TargetMs), "no");
        }
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZENTROPE_BENCH_WITH_BACKEND
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
#endif
    benchmark::Initialize(&argc, argv);

    g_folder = std::make_unique<TempDir>();
    for (const Shape& shape : kShapes) {
        const std::string path = g_folder->Join(std::string(shape.name) + ".txt");
        bench::WriteFrames(path, shape.shape, shape.shape.cols >= 1000 ? 100 : 200);
        g_files[shape.name] = path;
        benchmark::RegisterBenchmark((std::string("tick/player_only/") + shape.name).c_str(),
                                     BM_TickPlayerOnly, &shape)
            ->Iterations(shape.iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
#ifdef ZENTROPE_BENCH_WITH_BACKEND
        benchmark::RegisterBenchmark((std::string("tick/real_display/") + shape.name).c_str(),
                                     BM_TickRealDisplay, &shape)
            ->Iterations(shape.iterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
#endif
    }

#ifdef ZENTROPE_BENCH_WITH_BACKEND
    QtWindowSystem qt(ZentropeResources());
    bench::QtSession session(qt, qt);
    g_session = &session;
    if (!session.Run([](bench::QtSession&) { benchmark::RunSpecifiedBenchmarks(); })) {
        std::fprintf(stderr, "tick_cost: the dialog did not show\n");
        return 1;
    }
    g_session = nullptr;
#else
    benchmark::RunSpecifiedBenchmarks();
#endif
    benchmark::Shutdown();
    PrintTable();
    g_folder.reset();
    return 0;
}
