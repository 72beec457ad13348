// The port as the program sees it when a lesson runs: the host's own port with three controls
// in front, the same for every host.
//
// - The record (program_state.h): read from the Program at every wait and at the end of every
//   step, and handed to the host (programStateChanged) whenever it has changed.
// - Slow motion: the program's time runs slowMotion() times slower than the host's, so each
//   pass of the busy-wait and each tone lasts that much longer; the passes counted are the
//   program's own. A change takes effect from the moment the port next reads the host's clock.
// - Step, from the program's own keys and waits: a press while the engine is paused ends the
//   pause with a key the pause drops (Space) and delivers F9 at the next step's wait, so the
//   frame loop runs exactly one more step and pauses again; a press while the engine runs
//   pauses it at the next step's wait. Presses made while a step is under way are kept and
//   run one after the other. Nothing reaches the keyboard queue but the key the pause reads.
//
// A host's entry runs the program through runLesson instead of runProgram; the host keeps
// implementing Host as before and offers the controls through its slowMotion, takeStepPresses
// and programStateChanged.
#pragma once

#include "console/host.h"
#include "console/machine.h"
#include "lesson/program_state.h"
#include "program.h"

namespace fourstroke {

class LessonPort : public Host {
 public:
  LessonPort(Program& p, Host& host) : program_(p), host_(host) {}
  LessonPort(const LessonPort&) = delete;
  LessonPort& operator=(const LessonPort&) = delete;

  Micros now() const override;
  void sleepUntil(Machine& m, Micros deadline) override;
  void idle(Machine& m) override;
  void startTone(Machine& m, int hz, Micros length, float ticks) override;
  void stopTone() override { host_.stopTone(); }
  void frameStepCompleted(Machine& m) override;
  void programEnded(Machine& m, int status) override;
  void lineInputBegins(Machine& m, std::string_view prompt) override;
  void lineInputTaken(Machine& m, std::string_view line) override;

  // The record as it was last handed on.
  const ProgramState& state() const { return state_; }

 private:
  // The program's time for the host's time `hostTime`, and back.
  Micros programTime(Micros hostTime) const;
  Micros hostTime(Micros programTime) const;
  // Follows a change of the host's slow motion from now on.
  void followSlowMotion() const;
  // Reads the record and hands it on if it changed; then takes the Step presses in.
  void publish(Machine& m);
  void takeSteps(Machine& m);

  Program& program_;
  Host& host_;
  // The clocks meet at (hostAnchor_, programAnchor_); from there the program's runs
  // factor_ times slower.
  mutable int factor_ = 1;
  mutable Micros hostAnchor_ = 0;
  mutable Micros programAnchor_ = 0;
  StateWatch watch_;
  ProgramState state_;
  ProgramState next_;
  bool published_ = false;
  // Step: presses not yet run; a pause owed at the next step's wait once a step is drawn.
  int stepsOwed_ = 0;
  bool pauseOwed_ = false;
  bool stepDrawnSinceOwed_ = false;
  bool inSleep_ = false;
};

// Runs the whole program on `host` behind a LessonPort; returns the exit status as
// runProgram does.
int runLesson(Program& p, Host& host);

}  // namespace fourstroke
