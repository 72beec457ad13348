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
#include <string_view>

namespace fourstroke {

struct Machine;
struct ProgramState;  // lesson/program_state.h: what the program is doing, passed on as it is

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

  // A numeric line input asks `prompt` ("BORE"); the line typed at it has been taken.
  virtual void lineInputBegins(Machine&, std::string_view /*prompt*/) {}
  virtual void lineInputTaken(Machine&, std::string_view /*line*/) {}

  // ---- The lesson's controls (lesson/lesson_port.h puts them in front of the program) ----

  // What the program is doing has changed: a step drawn, another screen, a new timing. The
  // record is for the host to pass on (to the page, to a file, to the diagram) as it is.
  virtual void programStateChanged(Machine&, const ProgramState&) {}
  // How many times slower than real time the program's time runs: 1, 2, 4 or 10. Asked
  // whenever the program reads the clock, between its waits: a host may make a new factor
  // take effect at the first asking after it was chosen.
  virtual int slowMotion() { return 1; }
  // The presses of Step made since the last call (one step of the paused engine each).
  virtual int takeStepPresses() { return 0; }
};

}  // namespace fourstroke
