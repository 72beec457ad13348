// fourstroke — the port: the one interface between the program and the machine it runs on,
//   which every host implements (hosts/desktop, hosts/headless, hosts/web). A new host starts
//   from the headless one, maps its input to a PcKey for deliverKey (pc_key.h) and looks at the
//   screen through a FrameView (view.h).
// Waits: input reaches the program only inside sleepUntil and idle, where the host hands every
//   key to deliverKey; either may end the program by throwing ProgramEnd.
// Limits: no host knows anything about engines; the program never touches a window, a clock or
//   a sound device but through this.
// Needs: nothing beyond the console (machine.h).
#pragma once

#include <cstdint>

namespace fourstroke {

struct Machine;

using Micros = std::int64_t;  // microseconds on the host's clock
// A time that never comes: a deadline that only input can end.
inline constexpr Micros kNoDeadline = INT64_MAX;

class Host {
 public:
  virtual ~Host() = default;

  // The host's clock: real time in the window, virtual time when headless.
  virtual Micros now() const = 0;

  // Passes time until the clock reads `deadline`, taking input in meanwhile.
  virtual void sleepUntil(Machine& m, Micros deadline) = 0;

  // Nothing to do until input arrives: waits for it (the window until a key comes, with no
  // timed wake-ups; headless up to the next scripted event). It may return without a key; the
  // caller then asks again. Called only when no key waits in the keyboard queue.
  virtual void idle(Machine& m) = 0;

  // Starts a square wave of `hz` (period 1193180 / floor(1193180 / hz) Hz) that stops by itself
  // after `length`; `ticks` is the duration as the program gave it, in clock ticks.
  virtual void startTone(Machine& m, int hz, Micros length, float ticks) = 0;

  // Silences any sounding tone.
  virtual void stopTone() = 0;

  // The frame loop has completed one step (after its cycle events).
  virtual void frameStepCompleted(Machine&) {}

  // The program has ended with `status` (0 normal, 1 fatal failure or break). The screen still
  // shows what the program left on it.
  virtual void programEnded(Machine&, int /*status*/) {}
};

}  // namespace fourstroke
