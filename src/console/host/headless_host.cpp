// The headless host: the program on a virtual clock, driven by a key script.
//
// For: tests, scripted demonstrations, screenshots for the documentation.
// Limits: no display and no sound; the tones are only logged. Time passes only where the
// program waits, so a run takes as long as the CPU needs, not as long as the script says.
// Needs: nothing beyond the standard library and zlib (for the PNG files).
//
// The script runs as a sequence of timed events: a command starts when the one before it has
// finished; a typed key falls every 20 ms; a wait ends after its duration; steps ends when the
// frame loop has reported its steps; shot, screen and tones take no time. Whenever the program
// waits, every event due by the end of that wait runs, in order, with the clock at its time.
#include "console/host/headless_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "console/failures.h"
#include "console/key_events.h"
#include "console/text_console.h"
#include "program.h"

namespace fourstroke {
namespace {

// Milliseconds with as many decimals as the microseconds need: "1000", "1503.3", "54.925".
std::string millisecondsText(Micros us) {
  std::string text = std::to_string(us / 1000);
  if (us % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(us % 1000));
    text += fraction;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

bool writeText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

HeadlessHost::HeadlessHost(Script script, bool writeFiles)
    : script_(std::move(script)), writeFiles_(writeFiles) {
  hasCommand_ = reader_.next(command_);
}

void HeadlessHost::sleepUntil(Program& p, Micros deadline) {
  runDueEvents(p, deadline);
  now_ = std::max(now_, deadline);
}

void HeadlessHost::idle(Program& p) {
  if (running(ScriptCommand::Kind::steps)) {
    // The program waits for a key, so no frame step can complete: give the steps up.
    warnings_ += "script line " + std::to_string(command_.line) +
                 ": steps: the program is waiting for a key, not running the engine; " +
                 std::to_string(stepsLeft_) + " steps not run\n";
    stepsLeft_ = 0;
    runDueEvents(p, now_);
    return;
  }
  // Jump to the next timed event and run everything due then.
  Micros next = readyAt_;
  if (running(ScriptCommand::Kind::type)) {
    next = readyAt_ + keysPressed_ * kKeyIntervalUs;
  } else if (running(ScriptCommand::Kind::wait) || running(ScriptCommand::Kind::record)) {
    next = readyAt_ + command_.duration;
  }
  runDueEvents(p, std::max(next, now_));
}

void HeadlessHost::startTone(Program&, int hz, Micros, float ticks) {
  tones_.push_back({now_, hz, ticks});
}

void HeadlessHost::stopTone() {}

void HeadlessHost::frameStepCompleted(Program&) {
  if (running(ScriptCommand::Kind::steps) && stepsLeft_ > 0) {
    --stepsLeft_;
  }
}

void HeadlessHost::finishCommand() {
  hasCommand_ = reader_.next(command_);
  started_ = false;
  readyAt_ = now_;
}

void HeadlessHost::runDueEvents(Program& p, Micros until) {
  while (hasCommand_) {
    const ScriptCommand& command = command_;
    if (!started_) {
      if (readyAt_ > until) return;
      now_ = std::max(now_, readyAt_);
      started_ = true;
      nextKey_ = command.keys.begin();
      keysPressed_ = 0;
      stepsLeft_ = command.count;
    }
    switch (command.kind) {
      case ScriptCommand::Kind::type: {
        const Micros keyAt = readyAt_ + keysPressed_ * kKeyIntervalUs;
        if (keyAt > until) return;
        now_ = std::max(now_, keyAt);
        if (nextKey_ == command.keys.end()) {
          finishCommand();
          break;
        }
        const ScriptKey key = *nextKey_;
        ++nextKey_;
        ++keysPressed_;
        switch (key.kind) {
          case ScriptKey::Kind::text:
            pushKey(p, key.text());
            break;
          case ScriptKey::Kind::functionKey:
            pressFunctionKey(p, key.functionKey());
            break;
          case ScriptKey::Kind::ctrlBreak:
            requestBreak(p);
            break;
        }
        break;
      }
      // record lets time pass exactly as wait does; this host writes no GIF file.
      case ScriptCommand::Kind::wait:
      case ScriptCommand::Kind::record: {
        const Micros endsAt = readyAt_ + command.duration;
        if (endsAt > until) return;
        now_ = std::max(now_, endsAt);
        finishCommand();
        break;
      }
      case ScriptCommand::Kind::steps:
        if (stepsLeft_ > 0) return;
        finishCommand();
        break;
      case ScriptCommand::Kind::shot:
      case ScriptCommand::Kind::screen:
      case ScriptCommand::Kind::tones:
      case ScriptCommand::Kind::picture:
        writeOutput(p, command);
        finishCommand();
        break;
    }
  }
  throw ProgramEnd{0};  // the script has run out
}

void HeadlessHost::writeOutput(Program& p, const ScriptCommand& command) {
  bool written = true;
  const std::string file(command.file);
  switch (command.kind) {
    case ScriptCommand::Kind::shot:
      shots_[file] = p.console.screen.bits;
      if (writeFiles_) written = writeScreenImage(p.console.screen.bits, file);
      break;
    case ScriptCommand::Kind::screen: {
      std::string text = screenText(p.console.screen);
      if (writeFiles_) written = writeText(file, text);
      screens_[file] = std::move(text);
      break;
    }
    case ScriptCommand::Kind::tones: {
      std::string text;
      for (const ToneRecord& tone : tones_) {
        char ticks[32];
        std::snprintf(ticks, sizeof ticks, "%g", static_cast<double>(tone.ticks));
        text += millisecondsText(tone.start) + ' ' + std::to_string(tone.hz) + ' ' + ticks + '\n';
      }
      if (writeFiles_) written = writeText(file, text);
      break;
    }
    default:  // picture: this host writes no 4:3 picture
      break;
  }
  if (!written) {
    warnings_ += "script line " + std::to_string(command.line) + ": cannot write " + file + "\n";
    writeFailed_ = true;
  }
}

}  // namespace fourstroke
