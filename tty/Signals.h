// Signals: which signals the terminal side catches, and how it ends as one of them would.
//
// Every signal whose default action ends the process and that comes from outside (not a fault
// of the program itself, such as SIGSEGV) is caught, so the terminal and the viewers' terminals
// are given back first; then the process ends by that same signal, with its default action, so
// its parent sees what it would have seen (a shell's $? is 128 + the number). A signal that is
// ignored or handled already when the program starts is left so (nohup's SIGHUP stays ignored).
#pragma once

#include <vector>

namespace tty {

// Of SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL,
// SIGXCPU, SIGXFSZ, SIGPWR, SIGSTKFLT, SIGSYS, SIGTRAP and the real-time signals, those whose
// action is the default now.
std::vector<int> EndingSignals();

// Ends the process by sig with its default action; returns only if that does not end it.
void EndBySignal(int sig);

}  // namespace tty
