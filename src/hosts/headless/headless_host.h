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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/host.h"
#include "console/screen.h"
#include "console/view.h"
#include "exports/exports.h"
#include "hosts/headless/script.h"
#include "lesson/setup_player.h"

namespace fourstroke {

// The most tones the log keeps (24 bytes each): 16 hours of the default engine's clicks.
inline constexpr std::size_t kToneLogLimit = 16'384;

class HeadlessHost : public Host {
 public:
  // With writeFiles false, shot, screen and tones only record into the members below, and
  // picture and record write nothing. The tone log keeps at most toneLogLimit tones.
  explicit HeadlessHost(Script script, bool writeFiles = true,
                        std::size_t toneLogLimit = kToneLogLimit);
  // The commands in progress are views into the host's own script.
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  Micros now() const override { return now_; }
  void sleepUntil(Program& p, Micros deadline) override;
  void idle(Program& p) override;
  void startTone(Program& p, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void frameStepCompleted(Program& p) override;
  // Runs the rest of the script against the screen the program left.
  void programEnded(Program& p, int status) override;

  // Keys played before the script, at the program's pace (setup_player.h): the script's first
  // command runs when the set-up has ended. Call before the program starts.
  void playFirst(std::vector<PcKey> keys) { setup_ = SetupPlayer(std::move(keys)); }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  // What shot and screen produced, by file name.
  const std::map<std::string, ScreenBits>& shots() const { return shots_; }
  const std::map<std::string, std::string>& screens() const { return screens_; }
  // Notes for standard error (a steps command that could not complete, a file not written).
  const std::string& warnings() const { return warnings_; }
  // Whether an output file could not be written.
  bool writeFailed() const { return writeFailed_; }

 private:
  void runDueEvents(Program& p, Micros until);
  // Plays the set-up's keys due by `until`; returns whether the set-up has ended, the script's
  // first command then being ready at the clock's time.
  bool playSetup(Program& p, Micros until, bool idle);
  void finishCommand();
  void writeOutput(Program& p, const ScriptCommand& command);
  void warn(const ScriptCommand& command, const std::string& message);
  void warnIfNotWritten(const ScriptCommand& command, const std::string& error);
  // The clock moves on to t; the frames a viewer would be shown by then are looked at.
  void advanceTo(Program& p, Micros t);
  // What a viewer sees, looked at as the window looks: when a wait begins (look) and whenever
  // a frame falls due within it (lookUntil).
  void look(Program& p, Micros t);
  void lookUntil(Program& p, Micros t);
  void startRecording(Program& p, const ScriptCommand& command);
  void stopRecording(Program& p, const ScriptCommand& command);
  // The rest of the script after the program has ended.
  void runAfterEnd(Program& p);
  // Whether the command in progress has started and is of `kind`.
  bool running(ScriptCommand::Kind kind) const {
    return hasCommand_ && started_ && command_.kind == kind;
  }

  SetupPlayer setup_;
  Script script_;
  ScriptReader reader_{script_};
  bool writeFiles_;
  Micros now_ = 0;
  ScriptCommand command_;         // the command in progress
  bool hasCommand_ = false;       // false when the script has run out
  bool started_ = false;          // whether the current command has started
  Micros readyAt_ = 0;            // when the current command starts
  ScriptKeys::iterator nextKey_;  // type: the next key to press
  long long keysPressed_ = 0;     // type: keys pressed so far
  long long stepsLeft_ = 0;       // steps: steps still to complete
  std::vector<ToneRecord> tones_;
  std::size_t toneLogLimit_;
  bool toneLogFull_ = false;
  bool ended_ = false;  // the program has ended
  // Only when the script records: what a viewer sees, followed from the start, and the GIF.
  std::unique_ptr<FrameView> view_;
  std::unique_ptr<GifRecorder> recorder_;
  bool recording_ = false;
  Micros recordStart_ = 0;
  std::map<std::string, ScreenBits> shots_;
  std::map<std::string, std::string> screens_;
  std::string warnings_;
  bool writeFailed_ = false;
};

}  // namespace fourstroke
