// Cost does not grow with the file.
//
// Writes a 1 KB and a 1 GB animation (real frames: a 64 KiB block of whole frames written
// again and again), then, for each, in a child process of its own: opens it through the main
// dialog (CAnimDlg on a display-less window system) several times, timing OpenAnimation, and
// plays it with timer ticks until playback stops at the end of the file (or for --frames N).
// With the Qt backend built, each file is also played in a child on the real backend, the
// dialog shown (offscreen), for --real-frames N frames at most. The parent reports each child's peak resident
// memory (ru_maxrss from wait4) and the median time of OpenAnimation. Each case runs --runs times,
// alternating, and medians are compared.
//
// OpenAnimation is timed twice over: with the file's pages in the page cache (the file was
// just written), and with them dropped first (posix_fadvise DONTNEED on our own file), which
// is what a first open after a reboot sees.

#include "BenchSupport.h"
#include "CAnimDlg.h"
#include "FakeWindowSystem.h"
#include "TempFiles.h"
#include "resource.h"

#ifdef ZENTROPE_BENCH_WITH_BACKEND
#include "QtSession.h"
#include "QtWindowSystem.h"

#include <QApplication>
#endif

#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Clock;

struct ChildReport {
    double openHotMs[31];
    double openColdMs[5];
    unsigned long long frames;
    double playSeconds;
    int nHot;
    int nCold;
};

struct Outcome {
    long maxRssKb = 0;
    ChildReport report{};
};

void DropCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Opens the file in dlg again and again, timing OpenAnimation, then plays it: one WM_TIMER
// after another through the dispatcher, as the window timer delivers them, until playback
// stops at the end of the file or maxFrames frames were shown. afterTick lets the window
// system do what the tick asked of it (the real display repaints).
ChildReport OpenAndPlay(CAnimDlg& dlg, const std::string& path, unsigned long long maxFrames,
                        const std::function<void()>& afterTick) {
    ChildReport r{};
    r.nCold = 5;
    for (int i = 0; i < r.nCold; ++i) {
        DropCache(path);
        dlg.m_strPath = CString(path);
        const auto t0 = Clock::now();
        dlg.OpenAnimation();
        r.openColdMs[i] = bench::MillisecondsBetween(t0, Clock::now());
    }
    r.nHot = 31;
    for (int i = 0; i < r.nHot; ++i) {
        dlg.m_strPath = CString(path);
        const auto t0 = Clock::now();
        dlg.OpenAnimation();
        r.openHotMs[i] = bench::MillisecondsBetween(t0, Clock::now());
    }
    if (!dlg.m_bFileOpen) {
        std::fprintf(stderr, "file_size: %s was not accepted\n", path.c_str());
        std::_Exit(2);
    }
    dlg.UpdateData(FALSE);
    const auto t0 = Clock::now();
    while (!dlg.m_strPath.IsEmpty() && r.frames < maxFrames) {
        AfxCallWndProc(dlg, WM_TIMER, 1, 0);
        afterTick();
        if (!dlg.m_strPath.IsEmpty()) {
            ++r.frames;
        }
    }
    r.playSeconds = bench::MillisecondsBetween(t0, Clock::now()) / 1000;
    dlg.OnStop();
    return r;
}

// Runs in the child: the main dialog on a display-less window system, or on the real backend
// with the dialog shown (offscreen platform unless QT_QPA_PLATFORM says otherwise).
ChildReport PlayInChild(const std::string& path, unsigned long long maxFrames, bool bReal) {
    if (!bReal) {
        FakeWindowSystem ws(ZentropeResources());
        ws.SetLogging(false);
        CAnimDlg dlg(ws);
        dlg.Create();
        const ChildReport r = OpenAndPlay(dlg, path, maxFrames, [] {});
        dlg.DestroyWindow();
        return r;
    }
#ifdef ZENTROPE_BENCH_WITH_BACKEND
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int argc = 1;
    char name[] = "bench_file_size";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QtWindowSystem qt(ZentropeResources());
    bench::QtSession session(qt, qt);
    ChildReport r{};
    if (!session.Run([&](bench::QtSession& s) {
            r = OpenAndPlay(s.Dialog(), path, maxFrames, &bench::QtSession::ProcessEvents);
        })) {
        std::_Exit(4);
    }
    return r;
#else
    std::_Exit(5);
#endif
}

Outcome RunChild(const std::string& path, unsigned long long maxFrames, bool bReal) {
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        ::close(fds[0]);
        const ChildReport r = PlayInChild(path, maxFrames, bReal);
        const ssize_t n = ::write(fds[1], &r, sizeof r);
        std::_Exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 3);
    }
    ::close(fds[1]);
    Outcome out;
    std::size_t got = 0;
    auto* dst = reinterpret_cast<char*>(&out.report);
    while (got < sizeof out.report) {
        const ssize_t n = ::read(fds[0], dst + got, sizeof out.report - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    if (got != sizeof out.report || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "file_size: the child for %s failed\n", path.c_str());
        std::exit(1);
    }
    out.maxRssKb = ru.ru_maxrss;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    unsigned long long maxFrames = ~0ULL;
    [[maybe_unused]] unsigned long long maxRealFrames = 5000;  // frames played in the real display
    std::uint64_t bigBytes = 1ULL << 30;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            maxFrames = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--real-frames") && i + 1 < argc) {
            maxRealFrames = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--big-mb") && i + 1 < argc) {
            bigBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--frames N] [--real-frames N] [--big-mb MB]\n",
                         argv[0]);
            return 2;
        }
    }

    const bench::FrameShape shape{8, 40};
    TempDir folder;
    const std::string small = folder.Join("small.txt");
    const std::string big = folder.Join("big.txt");
    const std::uint64_t smallBytes = bench::WriteFrames(small, shape, 3);
    auto t0 = Clock::now();
    const std::uint64_t bigFrames = bench::WriteAnimation(big, shape, bigBytes);
    std::printf("file_size: wrote %llu bytes (%llu frames of %dx%d) in %.1f s; small file %llu bytes\n",
                static_cast<unsigned long long>(bigBytes), static_cast<unsigned long long>(bigFrames),
                shape.rows, shape.cols, bench::MillisecondsBetween(t0, Clock::now()) / 1000,
                static_cast<unsigned long long>(smallBytes));

    std::vector<double> rssSmall, rssBig, openSmall, openBig, coldBig, realSmall, realBig;
    for (int run = 0; run < runs; ++run) {
        for (const bool bBig : {false, true}) {
            const Outcome o = RunChild(bBig ? big : small, maxFrames, false);
            (bBig ? rssBig : rssSmall).push_back(static_cast<double>(o.maxRssKb));
            for (int i = 0; i < o.report.nHot; ++i) {
                (bBig ? openBig : openSmall).push_back(o.report.openHotMs[i]);
            }
            if (bBig) {
                coldBig.insert(coldBig.end(), o.report.openColdMs, o.report.openColdMs + o.report.nCold);
            }
            std::printf("file_size: run %d %s, no display: peak RSS %ld KiB, %llu frames played in %.2f s\n",
                        run, bBig ? "1 GB" : "1 KB", o.maxRssKb, o.report.frames, o.report.playSeconds);
        }
#ifdef ZENTROPE_BENCH_WITH_BACKEND
        for (const bool bBig : {false, true}) {
            const Outcome o = RunChild(bBig ? big : small, maxRealFrames, true);
            (bBig ? realBig : realSmall).push_back(static_cast<double>(o.maxRssKb));
            std::printf(
                "file_size: run %d %s, real display: peak RSS %ld KiB, %llu frames played in %.2f s, "
                "OpenAnimation median %.3f ms\n",
                run, bBig ? "1 GB" : "1 KB", o.maxRssKb, o.report.frames, o.report.playSeconds,
                bench::Summarise(std::vector<double>(o.report.openHotMs, o.report.openHotMs + o.report.nHot))
                    .median);
        }
#endif
    }

    const auto sSmall = bench::Summarise(rssSmall);
    const auto sBig = bench::Summarise(rssBig);
    const auto oSmall = bench::Summarise(openSmall);
    const auto oBig = bench::Summarise(openBig);
    const auto oCold = bench::Summarise(coldBig);
    const double growthMb = (sBig.median - sSmall.median) / 1024;
    std::printf(
        "file_size: OpenAnimation 1 KB median %.3f ms; 1 GB median %.3f ms, max %.3f ms; "
        "1 GB, page cache dropped: median %.3f ms, max %.3f ms\n",
        oSmall.median, oBig.median, oBig.max, oCold.median, oCold.max);
    bench::PrintResult(
        "4 peak RSS, 1 GB - 1 KB file, played to the end (no display)",
        bench::Format("%+.2f MB (%.1f vs %.1f MB)", growthMb, sBig.median / 1024, sSmall.median / 1024),
        "<= 2 MB", bench::YesNo(growthMb <= 2.0));
#ifdef ZENTROPE_BENCH_WITH_BACKEND
    const auto rSmall = bench::Summarise(realSmall);
    const auto rBig = bench::Summarise(realBig);
    const double realGrowthMb = (rBig.median - rSmall.median) / 1024;
    bench::PrintResult(
        bench::Format("4 peak RSS, 1 GB (%llu frames) - 1 KB file, real display", maxRealFrames),
        bench::Format("%+.2f MB (%.1f vs %.1f MB)", realGrowthMb, rBig.median / 1024, rSmall.median / 1024),
        "<= 2 MB", bench::YesNo(realGrowthMb <= 2.0));
#endif
    bench::PrintResult("4 OpenAnimation, 1 GB file (median)", bench::Format("%.3f ms", oBig.median),
                       "<= 2 ms", bench::YesNo(oBig.median <= 2.0));
    bench::PrintResult("4 OpenAnimation, 1 GB file, page cache dropped (median)",
                       bench::Format("%.3f ms", oCold.median), "(for information)", "n/a");
    return 0;
}
