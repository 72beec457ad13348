// Test support: runs the real program in-process on the headless host from a key script and
// keeps what the script's shot, screen and tones commands produced, and its notes, in memory.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/view.h"
#include "hosts/headless/headless_host.h"
#include "program.h"

namespace fourstroke::testing {

// The headless host, keeping what every shot and screen command took, by file name (the host
// itself keeps nothing of a file), and its notes, as a script named "test" says them.
class KeepingHost : public HeadlessHost {
 public:
  explicit KeepingHost(Script script, bool writeFiles = true,
                       std::size_t toneLogLimit = kToneLogLimit)
      : HeadlessHost(std::move(script), writeFiles, toneLogLimit) {
    sayNotesTo(notes_, "test");
  }
  std::map<std::string, ScreenBits> shots;
  std::map<std::string, std::string> screens;
  // The program's record as it stood at each shot, by the shot's file name.
  std::map<std::string, ProgramState> shotStates;
  std::string notes() const { return notes_.str(); }
  void programStateChanged(Machine& m, const ProgramState& state) override {
    lastState_ = state;
    HeadlessHost::programStateChanged(m, state);
  }

 protected:
  void outputTaken(const ScriptCommand& command, const Screen& screen) override;

 private:
  std::ostringstream notes_;
  ProgramState lastState_;
};

struct HeadlessRun {
  int status = 0;
  std::unique_ptr<Program> program;  // as the program left it
  std::unique_ptr<KeepingHost> host;

  const ScreenBits& shot(const std::string& name) const;
  const std::string& screen(const std::string& name) const;
  // One row (1-25) of a screen text, as 80 characters (a "▒" counts as one).
  std::string row(const std::string& name, int row) const;
  const std::vector<ToneRecord>& tones() const { return host->tones(); }
  // What the run said, one "fourstroke: test:LINE: ..." line a note.
  std::string notes() const { return host->notes(); }
};

// The script must parse; a bad script fails the test. With writeFiles, the script's output
// files are written as by the fourstroke binary. The set-up keys, if any, are played first.
HeadlessRun runHeadless(std::string_view script, bool writeFiles = false,
                        std::vector<PcKey> setupKeys = {});

// The headless host, looking at the screen where the window does (when a wait begins, and at
// every time a frame falls due within it), and keeping every frame a viewer is shown.
class ViewingHost : public KeepingHost {
 public:
  using KeepingHost::KeepingHost;
  void sleepUntil(Machine& p, Micros deadline) override {
    lookAt(p, now());
    lookAtOwedFrames(p, deadline, deadline);
    HeadlessHost::sleepUntil(p, deadline);
  }
  void idle(Machine& p) override {
    lookAt(p, now());
    HeadlessHost::idle(p);  // jumps to the next scripted event; the screen stays as it is
    lookAtOwedFrames(p, now());
  }
  struct Shown {
    Micros at;
    ScreenBits frame;
  };
  FrameView view;
  std::vector<Shown> shown;

 private:
  void lookAt(Machine& p, Micros t) {
    if (view.look(p.console.screen, t)) shown.push_back({t, view.frame()});
  }
  // Within a sleep that ends at sleepEnd, a frame owed just before its end waits for the look
  // after it, as in the window (FrameView::owedAt).
  void lookAtOwedFrames(Machine& p, Micros until, Micros sleepEnd = kNoDeadline) {
    view.lookAtOwedFrames(
        p.console.screen, 0, until,
        [&](Micros t) {
          shown.push_back({t, view.frame()});
        },
        sleepEnd);
  }
};

// Pixels of a shot as (x, y) pairs within a rectangle, for compact expectations.
bool pixelAt(const ScreenBits& bits, int x, int y);

}  // namespace fourstroke::testing
