// The top of the program: start-up, the menu loop that F10 returns to, and the three ways the
// program ends (a normal end, a break, a fatal failure).
#include "run_program.h"

#include "console/failures.h"
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {

int runProgram(Program& p) {
  int status = 0;
  try {
    try {
      startUp(p);
    } catch (const AbandonToMenu&) {
      // F10 during start-up: the screen is cleared; go on at the menu.
    }
    for (;;) {
      try {
        showMenu(p);
      } catch (const AbandonToMenu&) {
        // F10: every step, subroutine and handler in progress has been given up.
      }
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const FatalFailure& failure) {
    reportFatalFailure(p, failure.message);
    status = 1;
  }
  p.host->stopTone();
  p.host->programEnded(p, status);
  return status;
}

}  // namespace fourstroke
