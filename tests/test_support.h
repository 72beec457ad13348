// Small helpers shared by the tests.
#pragma once

#include <signal.h>

#include <array>
#include <string>

#include "console/failures.h"
#include "console/screen.h"
#include "console/text_console.h"

namespace fourstroke::testing {

// The message of the fatal failure that `operation` raises, or "" if it raises none.
template <typename F>
std::string failureOf(F&& operation) {
  try {
    operation();
  } catch (const FatalFailure& failure) {
    return failure.message;
  }
  return "";
}

// Row (1-25) of a screen read back as text, one character a cell ("▒" shown as '#').
inline std::string textRow(const ScreenBits& bits, int row) {
  Screen screen;
  screen.bits = bits;
  std::string text = screenText(screen);
  for (std::size_t at; (at = text.find("▒")) != std::string::npos;) text.replace(at, 3, "#");
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}
inline std::string textRow(const Screen& screen, int row) {
  return textRow(screen.bits, row);
}

// Every signal whose default action ends a process, that a person or the system sends to end a
// run: each finishes a recording in progress.
struct EndingSignal {
  int number;
  const char* name;
};
inline constexpr std::array<EndingSignal, 8> kEndingSignals{{
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
    {SIGQUIT, "SIGQUIT"},
    {SIGTERM, "SIGTERM"},
    {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"},
}};

// For a child about to run the program: the signals above at their default actions and none
// blocked, whatever the test runner was started with (a background job ignores SIGINT).
inline void defaultEndingSignals() {
  for (const EndingSignal& ending : kEndingSignals) signal(ending.number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace fourstroke::testing
