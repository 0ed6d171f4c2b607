/*
 * Picks, from a fixed list and the real-time signals, those whose action is still the default, and
 * ends the process by a signal after resetting its action to the default.
 */
#include "Signals.h"

#include <csignal>

namespace tty {

std::vector<int> EndingSignals() {
    std::vector<int> candidates = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                   SIGPROF, SIGPOLL, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSYS,  SIGSTKFLT, SIGTRAP};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) candidates.push_back(sig);
    std::vector<int> signals;
    for (const int sig : candidates) {
        struct sigaction now {};
        // Skips signals that are ignored or already handled; a SA_SIGINFO handler lives in
        // sa_sigaction, so the flag is checked before sa_handler.
        if (::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
            signals.push_back(sig);
    }
    return signals;
}

void EndBySignal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    ::raise(sig);  // pending while blocked, delivered the moment it is unblocked
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace tty
