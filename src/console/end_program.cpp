// The ends of the program: a normal end and a break (end_program.h).
#include "console/end_program.h"

#include "console/failures.h"
#include "console/machine.h"

namespace fourstroke {

void endProgram(Machine& m) {
  setKeyLegend(m, false);
  if (m.host != nullptr) m.host->stopTone();
  throw ProgramEnd{0};
}

void endWithBreak(Machine& m) {
  if (m.console.column != 1) newLine(m);
  printText(m, "*Break*", true);
  m.endReport = "*Break*";
  throw ProgramEnd{1};
}

}  // namespace fourstroke
