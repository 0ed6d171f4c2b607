// Start-up: the time from exec to the program's window appearing on the X server, for zentrope
// and for the bare Qt dialog program built beside it, launched pair by pair (the order
// alternating) on the same X server, with QT_QPA_PLATFORM=xcb. Needs DISPLAY (tools/bench runs
// it under xvfb-run -a).
//
// How "shown" is seen without touching either program: one xev child (x11-utils) listens to
// the root window's substructure events for the whole run and prints each as it comes; the
// first MapNotify after a launch is that program's window being mapped. xev flushes every
// event, and the harness sleeps in poll() on its pipe, so the time is taken within a fraction
// of a millisecond of the X server mapping the window, for both programs alike. Programs are
// started with fork and execv, never through a shell; zentrope is given no argument and no
// variable of its own. After its window shows, each program is ended (SIGTERM).
//
// Usage: bench_startup ZENTROPE BARE_DIALOG [--pairs N]

#include "BenchSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using bench::Clock;

struct Watcher {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
};

// Reads what xev has printed; true when a MapNotify has come, within timeoutMs.
bool WaitForMap(Watcher& w, int timeoutMs, Clock::time_point& when) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::size_t at = w.pending.find("MapNotify event");
        if (at != std::string::npos) {
            w.pending.erase(0, at + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd p{w.fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(w.fd, buf, sizeof buf);
        when = Clock::now();
        if (n <= 0) {
            return false;
        }
        w.pending.append(buf, static_cast<std::size_t>(n));
    }
}

// Throws away what xev printed during the last quiet period.
void Drain(Watcher& w, int quietMs) {
    char buf[4096];
    for (;;) {
        pollfd p{w.fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0 || ::read(w.fd, buf, sizeof buf) <= 0) {
            break;
        }
    }
    w.pending.clear();
}

Watcher StartWatcher() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    Watcher w;
    w.pid = ::fork();
    if (w.pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        char* const argv[] = {const_cast<char*>("xev"), const_cast<char*>("-root"),
                              const_cast<char*>("-event"), const_cast<char*>("substructure"), nullptr};
        ::execvp("xev", argv);
        std::_Exit(127);
    }
    ::close(fds[1]);
    w.fd = fds[0];
    return w;
}

std::vector<char*> ChildEnvironment(std::vector<std::string>& storage) {
    storage.clear();
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) {
            storage.emplace_back(*e);
        }
    }
    storage.emplace_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> env;
    for (auto& s : storage) {
        env.push_back(s.data());
    }
    env.push_back(nullptr);
    return env;
}

// Starts the program, waits for its window; returns the milliseconds from exec, or -1.
double Launch(const std::string& path, Watcher& w) {
    std::vector<std::string> storage;
    std::vector<char*> env = ChildEnvironment(storage);
    Drain(w, 50);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDERR_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
        }
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        ::execve(path.c_str(), argv, env.data());
        std::_Exit(127);
    }
    Clock::time_point shown;
    const bool bShown = WaitForMap(w, 20000, shown);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Drain(w, 150);  // its unmap and destroy notifications
    return bShown ? bench::MillisecondsBetween(t0, shown) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ZENTROPE BARE_DIALOG [--pairs N]\n", argv[0]);
        return 2;
    }
    const std::string zentrope = argv[1];
    const std::string bare = argv[2];
    int pairs = 15;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pairs") && i + 1 < argc) {
            pairs = std::atoi(argv[++i]);
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup: needs an X server (DISPLAY); run it under xvfb-run -a\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    Watcher w = StartWatcher();
    ::usleep(500 * 1000);  // xev connects and selects its events
    Drain(w, 100);

    // One launch of each first, unmeasured: the font and shader caches warm up.
    Launch(bare, w);
    Launch(zentrope, w);

    std::vector<double> z, b, ratio;
    int failures = 0;
    for (int i = 0; i < pairs; ++i) {
        double tz, tb;
        if (i % 2 == 0) {
            tb = Launch(bare, w);
            tz = Launch(zentrope, w);
        } else {
            tz = Launch(zentrope, w);
            tb = Launch(bare, w);
        }
        if (tz < 0 || tb < 0) {
            ++failures;
            continue;
        }
        z.push_back(tz);
        b.push_back(tb);
        ratio.push_back(tz / tb);
        std::printf("startup: pair %2d: zentrope %.1f ms, bare dialog %.1f ms, ratio %.3f\n", i, tz, tb,
                    tz / tb);
    }
    ::kill(w.pid, SIGTERM);
    ::waitpid(w.pid, nullptr, 0);

    const auto sz = bench::Summarise(z);
    const auto sb = bench::Summarise(b);
    const auto sr = bench::Summarise(ratio);
    std::printf(
        "startup: %zu pairs (%d failed): zentrope median %.1f ms, bare dialog median %.1f ms, "
        "ratio median %.3f (min %.3f, max %.3f)\n",
        sr.count, failures, sz.median, sb.median, sr.median, sr.min, sr.max);
    bench::PrintResult(
        "5 start-up, exec to window mapped, zentrope / bare dialog (median of pairs)",
        bench::Format("%.2f (%.0f vs %.0f ms, %zu pairs)", sr.median, sz.median, sb.median, sr.count),
        "<= 1.2", bench::YesNo(sr.count > 0 && failures == 0 && sr.median <= 1.2));
    return 0;
}
