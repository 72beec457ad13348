// Test and benchmark support: waiting for a child process with a limit, and ending one that
// does not end. Nothing here waits without a limit but the reaping after SIGKILL, which no
// process survives.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace fourstroke::testing {

// A wait status as a number: the exit status, or 128 + the signal's number.
inline int exitStatus(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The child's exit status once it has ended within `seconds`; -1 if it is still running then
// (it is not reaped, so it can be waited for again).
inline int waitForChild(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int raw = 0;
    const pid_t got = waitpid(pid, &raw, WNOHANG);
    if (got == pid) return exitStatus(raw);
    if (got < 0) return -1;  // not a child of this process, or already reaped
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Kills the child with SIGKILL and reaps it.
inline void killChild(pid_t pid) {
  kill(pid, SIGKILL);
  int raw = 0;
  waitpid(pid, &raw, 0);
}

// Ends a child: `signal`, then SIGKILL if it has not ended within `seconds`. Returns its exit
// status (128 + SIGKILL's number when it had to be killed).
inline int endChild(pid_t pid, double seconds, int signal = SIGTERM) {
  kill(pid, signal);
  if (const int status = waitForChild(pid, seconds); status >= 0) return status;
  killChild(pid);
  return 128 + SIGKILL;
}

// Ends a server the same way, but with SIGTERM sent again every 100 ms: a server can be between
// its check of the flag its handler sets and the poll it then sleeps in when the signal comes,
// and then sleeps on until a client's request or a timer wakes it (the X server can: its wait
// for clients checks the flag just before it polls).
inline int endServer(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    kill(pid, SIGTERM);
    if (const int status = waitForChild(pid, 0.1); status >= 0) return status;
  }
  killChild(pid);
  return 128 + SIGKILL;
}

}  // namespace fourstroke::testing
