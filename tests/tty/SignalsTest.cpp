// Which signals the terminal side catches to give the terminal back: those that end a process
// by default, unless the program was started with one ignored or handled.
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

bool Caught(int sig) {
    const std::vector<int> signals = tty::EndingSignals();
    return std::find(signals.begin(), signals.end(), sig) != signals.end();
}

void OnSignal(int) {}

TEST(Signals, ThoseThatEndAProcessAndNothingElse) {
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN, SIGRTMAX})
        EXPECT_TRUE(Caught(sig)) << strsignal(sig);
    // Stops and continues are the kernel's (SIGTTOU must stop a player in the background), the
    // window size is no end, SIGKILL and SIGSTOP cannot be caught, and a fault of the program's
    // own is not blocked.
    for (const int sig : {SIGTSTP, SIGTTOU, SIGTTIN, SIGCONT, SIGWINCH, SIGCHLD, SIGKILL, SIGSTOP, SIGSEGV})
        EXPECT_FALSE(Caught(sig)) << strsignal(sig);
}

TEST(Signals, OneIgnoredOrHandledAtTheStartIsLeftSo) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction handle = ignore;
    handle.sa_handler = &OnSignal;
    struct sigaction savedHup {};
    struct sigaction savedUsr1 {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &savedHup), 0);  // as nohup starts a program
    ASSERT_EQ(::sigaction(SIGUSR1, &handle, &savedUsr1), 0);
    EXPECT_FALSE(Caught(SIGHUP));
    EXPECT_FALSE(Caught(SIGUSR1));
    EXPECT_TRUE(Caught(SIGTERM));
    ::sigaction(SIGHUP, &savedHup, nullptr);
    ::sigaction(SIGUSR1, &savedUsr1, nullptr);
    EXPECT_TRUE(Caught(SIGHUP));
}

}  // namespace
