// Catching SIGINT and SIGTERM (interruption.h).
#include "hosts/common/interruption.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace fourstroke {
namespace {

// The one value of the program outside Program: a signal handler reaches no other, and all it
// may safely do with one is to set a volatile sig_atomic_t.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal) {
  // A second signal: the user means it, the process ends at once.
  if (caughtSignal != 0) _exit(128 + caughtSignal);
  caughtSignal = signal;
}

}  // namespace

void catchInterruptions() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on; the waits (ppoll) end on the signal whatever this says.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int interruption() {
  return caughtSignal;
}

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace fourstroke
