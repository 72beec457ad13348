// The speaker tone.
#include "console/tone.h"

#include <algorithm>
#include <cmath>

#include "console/end_program.h"
#include "console/failures.h"
#include "console/machine.h"

namespace fourstroke {

void playTone(Machine& m, int hz, Single durationTicks) {
  if (hz < 37 || durationTicks >= 65536) throw FatalFailure{kIllegalFunctionCall};
  // The duration in 1/32 clock ticks, rounded half up, at most 65535 units.
  const double units =
      std::min(65535.0, std::floor(static_cast<double>(durationTicks.value()) * 32.0 + 0.5));
  // Anything under 1/64 tick, negatives included, rounds to no units and cuts the sounding tone
  // short without waiting.
  if (units <= 0.0) {
    m.host->stopTone();
    m.tone.endsAt = m.host->now();
    return;
  }
  if (m.host->now() < m.tone.endsAt) m.host->sleepUntil(m, m.tone.endsAt);
  // Tested after the wait because requestBreak can arrive during it; the flag is cleared before
  // the program ends, and no new tone starts.
  if (m.console.breakRequested) {
    m.console.breakRequested = false;
    endWithBreak(m);
  }
  // One tick is 32 units, giving 54925 microseconds.
  const auto length = static_cast<Micros>(std::llround(units / 32.0 * kTickSeconds * 1e6));
  m.tone.endsAt = m.host->now() + length;
  m.host->startTone(m, hz, length, durationTicks.value());
}

}  // namespace fourstroke
