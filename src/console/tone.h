// The speaker tone.
#pragma once

#include "console/host.h"
#include "console/single.h"

namespace fourstroke {

struct Machine;

inline constexpr int kPitClockHz = 1193180;

// The PC timer's divisor for a tone of `hz` (above 0): the speaker sounds kPitClockHz / divisor
// Hz, the nearest the timer comes from below, and every host and export sounds that.
constexpr int toneDivisor(int hz) {
  return kPitClockHz / hz > 1 ? kPitClockHz / hz : 1;
}
// The frequency the speaker really sounds for a tone of `hz`.
constexpr double soundedHz(int hz) {
  return static_cast<double>(kPitClockHz) / toneDivisor(hz);
}
// One clock tick: 65536 / 1193180 s.
inline constexpr double kTickSeconds = 65536.0 / 1193180.0;

struct ToneState {
  Micros endsAt = 0;  // when the sounding tone stops by itself
};

// A square wave; returns as soon as it has started, after waiting for a tone still sounding.
// Frequency below 37 or duration of 65536 ticks or more: "Illegal function call". A duration
// of 0 silences the tone. A pending break request ends the program with "*Break*".
void playTone(Machine& m, int hz, Single durationTicks);

}  // namespace fourstroke
