// The headless host: runs the program from a key script on a virtual clock.
//
// No display, no sound. Virtual time passes only where the program waits: a key-poll loop
// with nothing to read jumps to the next scripted event, a busy-wait or a tone wait moves the
// clock to its end. Script commands run in order at their time on that clock, so a run is
// deterministic: the same script gives the same screens, bit for bit, everywhere. When the
// script has run out the program is ended (status 0).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/host/host.h"
#include "console/host/script.h"
#include "console/screen.h"

namespace fourstroke {

struct ToneRecord {
  Micros start = 0;
  int hz = 0;
  float ticks = 0.0f;
};

class HeadlessHost : public Host {
 public:
  // With writeFiles false, shot, screen and tones only record into the members below.
  explicit HeadlessHost(Script script, bool writeFiles = true);
  // The commands in progress are views into the host's own script.
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  Micros now() const override { return now_; }
  void sleepUntil(Program& p, Micros deadline) override;
  void idle(Program& p) override;
  void startTone(Program& p, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void frameStepCompleted(Program& p) override;

  const std::vector<ToneRecord>& tones() const { return tones_; }
  // What shot and screen produced, by file name.
  const std::map<std::string, ScreenBits>& shots() const { return shots_; }
  const std::map<std::string, std::string>& screens() const { return screens_; }
  // Notes for standard error (a steps command that could not complete, a file not written).
  const std::string& warnings() const { return warnings_; }
  // Whether a shot, screen or tones file could not be written.
  bool writeFailed() const { return writeFailed_; }

 private:
  void runDueEvents(Program& p, Micros until);
  void finishCommand();
  void writeOutput(Program& p, const ScriptCommand& command);
  // Whether the command in progress has started and is of `kind`.
  bool running(ScriptCommand::Kind kind) const {
    return hasCommand_ && started_ && command_.kind == kind;
  }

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
  std::map<std::string, ScreenBits> shots_;
  std::map<std::string, std::string> screens_;
  std::string warnings_;
  bool writeFailed_ = false;
};

// Writes the screen as a PNG (white foreground on black) or a PBM (P4, a background pixel is a
// 1 bit), chosen by the file's extension. Returns false if it could not be written.
bool writeScreenImage(const ScreenBits& bits, const std::string& file);
// The PNG file's bytes.
std::string encodePng(const ScreenBits& bits);
std::string encodePbm(const ScreenBits& bits);

}  // namespace fourstroke
