// Catching the signals that end a process (interruption.h).
#include "hosts/common/interruption.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

#include "exports/output_file.h"

namespace fourstroke {
namespace {

struct CaughtSignal {
  int number;
  const char* name;
};

// Every signal whose default action ends the process and that a person or the system sends to
// end a run: a closed terminal, Ctrl-C, Ctrl-\, kill, the two user signals, a pipe, a timer.
constexpr std::array<CaughtSignal, 8> kCaughtSignals{{
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGQUIT, "SIGQUIT"},
    {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"},
}};

// The one value of the program outside Program: a signal handler reaches no other, and all it
// may safely do with one is to set a volatile sig_atomic_t.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal, siginfo_t* info, void*) {
  // SIGPIPE that the kernel sends the process for its own write to a pipe or socket whose reader
  // has gone: that write fails with EPIPE, and the writer says so as of a full disk.
  if (signal == SIGPIPE && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid()) {
    return;
  }
  // A second signal: the user means it, the process ends at once, and the temporary files of
  // the writes in progress go with it; the old files under their names stay as they were.
  if (caughtSignal != 0) {
    removeTemporaryFiles();
    _exit(128 + caughtSignal);
  }
  caughtSignal = signal;
}

}  // namespace

void catchInterruptions() {
  struct sigaction action {};
  action.sa_sigaction = noteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on; the waits (ppoll) end on the signal whatever this says.
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  for (const CaughtSignal& caught : kCaughtSignals) {
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (sigaction(caught.number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(caught.number, &action, nullptr);
  }
}

sigset_t interruptionSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const CaughtSignal& caught : kCaughtSignals) sigaddset(&signals, caught.number);
  return signals;
}

int interruption() {
  return caughtSignal;
}

std::string signalName(int signal) {
  for (const CaughtSignal& caught : kCaughtSignals) {
    if (caught.number == signal) return caught.name;
  }
  return "signal " + std::to_string(signal);
}

}  // namespace fourstroke
