// The headless host: runs the program from a key script on a virtual clock.
//
// No display, no sound. Virtual time passes only where the program waits: a key-poll loop
// with nothing to read jumps to the next scripted event, a busy-wait or a tone wait moves the
// clock to its end. Script commands run in order at their time on that clock, so a run is
// deterministic: the same script gives the same screens, bit for bit, everywhere. When the
// script has run out the program is ended (status 0); when the program ends before the script
// does, the rest of the script runs against the final screen.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/host.h"
#include "console/screen.h"
#include "console/view.h"
#include "exports/exports.h"
#include "hosts/headless/script.h"
#include "lesson/program_state.h"
#include "lesson/setup_player.h"

namespace fourstroke {

// The most tones the log keeps (24 bytes each): 16 hours of the default engine's clicks.
inline constexpr std::size_t kToneLogLimit = 16'384;

// Where the run stands in the script: the command in progress and how far it has got.
struct ScriptCursor {
  explicit ScriptCursor(const Script& script) : reader(script) {
    hasCommand = reader.next(command);
  }
  // The command in progress begins.
  void start() {
    started = true;
    nextKey = command.keys.begin();
    keysPressed = 0;
    stepsLeft = command.count;
  }
  // The command in progress is done; the next one is ready at `t`.
  void finish(Micros t) {
    hasCommand = reader.next(command);
    started = false;
    readyAt = t;
  }
  // Whether the command in progress has started and is of `kind`.
  bool running(ScriptCommand::Kind kind) const {
    return hasCommand && started && command.kind == kind;
  }

  ScriptReader reader;
  ScriptCommand command;         // the command in progress
  bool hasCommand = false;       // false when the script has run out
  bool started = false;          // whether the command in progress has started
  Micros readyAt = 0;            // when the command in progress starts
  ScriptKeys::iterator nextKey;  // type: the next key to press
  long long keysPressed = 0;     // type: keys pressed so far
  long long stepsLeft = 0;       // steps: steps still to complete
};

class HeadlessHost : public Host {
 public:
  // With writeFiles false, the commands that write only tell outputTaken, and picture and
  // record write nothing. The tone log keeps at most toneLogLimit tones.
  explicit HeadlessHost(Script script, bool writeFiles = true,
                        std::size_t toneLogLimit = kToneLogLimit);
  // The commands in progress are views into the host's own script.
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Where notes go as they happen (a file not written, steps that could not run, a recording
  // cut short, a killed run's temporary file removed), each one line "fourstroke: SCRIPT:LINE:
  // ...", SCRIPT being `scriptName` ("-" for standard input). Without this, notes are dropped.
  void sayNotesTo(std::ostream& notes, std::string scriptName);

  Micros now() const override { return now_; }
  void sleepUntil(Machine& m, Micros deadline) override;
  void idle(Machine& m) override;
  void startTone(Machine& m, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void frameStepCompleted(Machine& m) override;
  // Runs the rest of the script against the screen the program left.
  void programEnded(Machine& p, int status) override;
  void programStateChanged(Machine&, const ProgramState& state) override { state_ = state; }
  int slowMotion() override;
  int takeStepPresses() override { return std::exchange(stepPresses_, 0); }

  // Keys played before the script, at the program's pace (setup_player.h): the script's first
  // command runs when the set-up has ended. Call before the program starts.
  void playFirst(std::vector<PcKey> keys) { setup_ = SetupPlayer(std::move(keys)); }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  // Whether an output file could not be written.
  bool writeFailed() const { return writeFailed_; }
  // Whether a steps command could not run all its steps: the program waited for a key or had
  // ended.
  bool stepsFailed() const { return stepsFailed_; }
  // 128 + the signal's number when a signal ended the run (interruption.h), else 0.
  int interruptedStatus() const { return interruptedStatus_; }

 protected:
  // Told of every shot and screen command as it runs, with the screen it writes; the host
  // itself keeps nothing of a file it has written (tests keep what they compare).
  virtual void outputTaken(const ScriptCommand& /*command*/, const Screen& /*screen*/) {}

 private:
  void runDueEvents(Machine& m, Micros until);
  // Plays the set-up's keys due by `until`; returns whether the set-up has ended, the script's
  // first command then being ready at the clock's time.
  bool playSetup(Machine& m, Micros until, bool idle);
  // Runs an output command (shot, screen, tones, picture), the same in the timed script and
  // after the program's end: it takes no time and writes what the program shows. False, and
  // nothing done, for any other command.
  bool runOutputCommand(Machine& m, const ScriptCommand& command);
  // Writes the tones started so far to `file`: a WAV sound, or one line a tone. The error, or
  // empty.
  std::string writeTones(const std::string& file) const;
  // Says `message` about `command`'s line.
  void note(const ScriptCommand& command, const std::string& message);
  void noteIfNotWritten(const ScriptCommand& command, const std::string& error);
  // Says that steps could not run, and counts it against the exit status.
  void noteStepsNotRun(const ScriptCommand& command, const std::string& message);
  // Removes what a killed run left of `command`'s file before it is written, and says so.
  void removeStale(const ScriptCommand& command);
  // A signal that ends the run has come: finishes the recording in progress and ends the run.
  bool interrupted(Machine& m);
  // The clock moves on to t; the frames a viewer would be shown by then are looked at.
  void advanceTo(Machine& m, Micros t);
  // What a viewer sees, looked at as the window looks: when a wait begins (look) and whenever
  // a frame falls due within it (lookUntil).
  void look(Machine& m, Micros t);
  void lookUntil(Machine& m, Micros t);
  // A frame for the recording; a recording whose file failed is given up at once, and said.
  void record(const ScreenBits& frame, Micros at);
  void startRecording(Machine& m, const ScriptCommand& command);
  // Ends the recording with the screen as it stands, `length` after it began.
  void stopRecording(Machine& m, const ScriptCommand& command, Micros length);
  // The time of the program's frames at the virtual clock's time t, and back; slow motion from
  // now on.
  Micros viewTime(Micros t) const;
  Micros hostTimeOfView(Micros t) const;
  // The rest of the script after the program has ended.
  void runAfterEnd(Machine& m);

  SetupPlayer setup_;
  Script script_;
  ScriptCursor cursor_{script_};
  bool writeFiles_;
  Micros now_ = 0;
  Micros sleepEnd_ = kNoDeadline;  // the end of the program's sleep in progress, if any
  std::vector<ToneRecord> tones_;
  std::size_t toneLogLimit_;
  bool toneLogFull_ = false;
  bool ended_ = false;  // the program has ended
  // Only when the script records: what a viewer sees, followed from the start, and the GIF.
  std::unique_ptr<FrameView> view_;
  std::unique_ptr<GifRecorder> recorder_;
  bool recording_ = false;
  Micros recordStart_ = 0;
  std::ostream* notes_ = nullptr;
  std::string scriptName_;
  bool writeFailed_ = false;
  bool stepsFailed_ = false;
  StaleTemporaryFiles stale_;
  int interruptedStatus_ = 0;
  ProgramState state_;  // as the program last published it
  int slowMotion_ = 1;
  int slowMotionChosen_ = 1;  // by the script; in force from the program's next clock read
  Micros hostAnchor_ = 0;     // the clocks of the program's frames and the host met here
  Micros viewAnchor_ = 0;
  int stepPresses_ = 0;
};

}  // namespace fourstroke
