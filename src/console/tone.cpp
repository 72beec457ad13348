// The speaker tone and the ends of the program.
#include "console/tone.h"

#include <algorithm>
#include <cmath>

#include "console/failures.h"
#include "program.h"

namespace fourstroke {

void playTone(Program& p, int hz, Single durationTicks) {
  if (hz < 37 || durationTicks >= 65536) throw FatalFailure{kIllegalFunctionCall};
  // The duration in 1/32 clock ticks, rounded half up, at most 65535 units.
  const double units =
      std::min(65535.0, std::floor(static_cast<double>(durationTicks.value()) * 32.0 + 0.5));
  if (units <= 0.0) {
    p.host->stopTone();
    p.tone.endsAt = p.host->now();
    return;
  }
  if (p.host->now() < p.tone.endsAt) p.host->sleepUntil(p, p.tone.endsAt);
  if (p.console.breakRequested) {
    p.console.breakRequested = false;
    endWithBreak(p);
  }
  const auto length = static_cast<Micros>(std::llround(units / 32.0 * kTickSeconds * 1e6));
  p.tone.endsAt = p.host->now() + length;
  p.host->startTone(p, hz, length, durationTicks.value());
}

void endProgram(Program& p) {
  setKeyLegend(p, false);
  if (p.host != nullptr) p.host->stopTone();
  throw ProgramEnd{0};
}

void endWithBreak(Program& p) {
  if (p.console.column != 1) newLine(p);
  printText(p, "*Break*", true);
  p.endReport = "*Break*";
  throw ProgramEnd{1};
}

}  // namespace fourstroke
