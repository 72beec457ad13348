// The headless host: the program on a virtual clock, driven by a key script.
//
// For: tests, scripted demonstrations, screenshots, recordings and sounds for lessons and the
// documentation.
// Limits: no display and no sound: the tones are logged (at most kToneLogLimit of them) and
// written on demand as text or as a WAV sound. Time passes only where the program waits, so a
// run takes as long as the CPU needs, not as long as the script says.
// Needs: the exports library (libpng, giflib) for the picture, recording and sound files.
//
// The script runs as a sequence of timed events: a command starts when the one before it has
// finished; a typed key falls every 20 ms; a wait or a record ends after its duration; steps
// ends when the frame loop has reported its steps; shot, screen, tones and picture take no
// time. Whenever the program waits, every event due by the end of that wait runs, in order,
// with the clock at its time.
//
// Recording: when the script holds a record command, the host follows what a viewer of the
// window sees from the start, calling FrameView::look where the window does: when a wait
// begins, and at every time a frame falls due within it. Inside a wait the screen does not
// change (input only queues), so those looks give exactly the window's frames on the virtual
// clock; during a record each one goes to the GIF as it comes.
//
// A lesson's set-up (playFirst, --setup) is played before the script, its keys at the
// program's pace (lesson/setup_player.h); the script's first command runs when it has ended.
//
// After the end: when the program ends (menu choice 2, a fatal failure, a break) before the
// script does, the rest of the script runs against the final screen. shot, picture, screen and
// tones write what the program left; type and wait do nothing; steps and record say that the
// program has ended, and record writes the final screen as a single frame.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/failures.h"
#include "console/pc_key.h"
#include "console/text_console.h"
#include "exports/file_names.h"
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

bool recordsAnything(const Script& script) {
  ScriptReader reader(script);
  for (ScriptCommand command; reader.next(command);) {
    if (command.kind == ScriptCommand::Kind::record) return true;
  }
  return false;
}

std::string secondsText(Micros us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / 1e6);
  return text;
}

}  // namespace

HeadlessHost::HeadlessHost(Script script, bool writeFiles, std::size_t toneLogLimit)
    : script_(std::move(script)), writeFiles_(writeFiles), toneLogLimit_(toneLogLimit) {
  hasCommand_ = reader_.next(command_);
  if (recordsAnything(script_)) {
    view_ = std::make_unique<FrameView>();
    recorder_ = std::make_unique<GifRecorder>();
  }
}

void HeadlessHost::sleepUntil(Program& p, Micros deadline) {
  look(p, now_);
  if (playSetup(p, deadline, false)) runDueEvents(p, deadline);
  advanceTo(p, deadline);
}

void HeadlessHost::idle(Program& p) {
  look(p, now_);
  if (setup_.playing()) {
    // The program waits for a key: the next one (or the end of the set-up) comes when due.
    if (!playSetup(p, setup_.dueAt(p, true), true)) return;
  }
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

bool HeadlessHost::playSetup(Program& p, Micros until, bool idle) {
  while (setup_.playing()) {
    const Micros due = setup_.dueAt(p, idle);
    if (due > until) return false;
    advanceTo(p, std::max(due, now_));
    if (setup_.play(p, now_, idle) && setup_.playing()) {
      // The program takes the key after this wait, or at once when it is idle.
      if (idle) return false;
      continue;
    }
    if (!setup_.playing()) readyAt_ = now_;
  }
  return true;
}

void HeadlessHost::startTone(Program&, int hz, Micros length, float ticks) {
  if (tones_.size() < toneLogLimit_) {
    tones_.push_back({now_, static_cast<std::int32_t>(length), hz, ticks});
  } else if (!toneLogFull_) {
    toneLogFull_ = true;
    warnings_ += "tones: the log holds " + std::to_string(toneLogLimit_) +
                 " tones; the tones from " + millisecondsText(now_) + " ms on are left out of it\n";
  }
}

void HeadlessHost::stopTone() {
  // A tone cut short sounds only until now.
  if (!tones_.empty() && !toneLogFull_) {
    ToneRecord& last = tones_.back();
    if (now_ < last.start + last.lengthUs)
      last.lengthUs = static_cast<std::int32_t>(now_ - last.start);
  }
}

void HeadlessHost::frameStepCompleted(Program&) {
  if (running(ScriptCommand::Kind::steps) && stepsLeft_ > 0) {
    --stepsLeft_;
  }
}

void HeadlessHost::advanceTo(Program& p, Micros t) {
  lookUntil(p, t);
  now_ = std::max(now_, t);
}

void HeadlessHost::look(Program& p, Micros t) {
  if (view_ == nullptr) return;
  if (view_->look(p.console.screen, t) && recording_) {
    recorder_->add(view_->frame(), t - recordStart_);
  }
}

void HeadlessHost::lookUntil(Program& p, Micros t) {
  if (view_ == nullptr) return;
  view_->lookAtOwedFrames(p.console.screen, now_, t, [&](Micros at) {
    if (recording_) recorder_->add(view_->frame(), at - recordStart_);
  });
}

void HeadlessHost::startRecording(Program& p, const ScriptCommand& command) {
  if (!writeFiles_) return;
  const std::string error = recorder_->open(std::string(command.file));
  warnIfNotWritten(command, error);
  if (!recorder_->isOpen()) return;
  recording_ = true;
  recordStart_ = now_;
  // The frame on show as the recording begins; after the end, the final screen.
  recorder_->add(ended_ ? p.console.screen.bits : view_->frame(), 0);
}

void HeadlessHost::stopRecording(Program& p, const ScriptCommand& command) {
  if (!recording_) return;
  recording_ = false;
  // The last frame is the screen as it stands at the end.
  recorder_->add(p.console.screen.bits, now_ - recordStart_);
  warnIfNotWritten(command, recorder_->finish(command.duration));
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
      advanceTo(p, readyAt_);
      started_ = true;
      nextKey_ = command.keys.begin();
      keysPressed_ = 0;
      stepsLeft_ = command.count;
      if (command.kind == ScriptCommand::Kind::record) startRecording(p, command);
    }
    switch (command.kind) {
      case ScriptCommand::Kind::type: {
        const Micros keyAt = readyAt_ + keysPressed_ * kKeyIntervalUs;
        if (keyAt > until) return;
        advanceTo(p, keyAt);
        if (nextKey_ == command.keys.end()) {
          finishCommand();
          break;
        }
        const PcKey key = *nextKey_;
        ++nextKey_;
        ++keysPressed_;
        deliverKey(p, key);
        break;
      }
      case ScriptCommand::Kind::wait:
      case ScriptCommand::Kind::record: {
        const Micros endsAt = readyAt_ + command.duration;
        if (endsAt > until) return;
        advanceTo(p, endsAt);
        if (command.kind == ScriptCommand::Kind::record) stopRecording(p, command);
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
  std::string error;
  const std::string file(command.file);
  const ScreenBits& bits = p.console.screen.bits;
  switch (command.kind) {
    case ScriptCommand::Kind::shot:
      shots_[file] = bits;
      if (writeFiles_) error = writeScreenImage(bits, file);
      break;
    case ScriptCommand::Kind::picture:
      if (writeFiles_) error = writePicture(bits, file);
      break;
    case ScriptCommand::Kind::screen: {
      std::string text = screenText(p.console.screen);
      if (writeFiles_) error = writeFileBytes(file, text);
      screens_[file] = std::move(text);
      break;
    }
    case ScriptCommand::Kind::tones:
      if (!writeFiles_) break;
      if (hasExtension(file, ".wav")) {
        error = writeTonesWav(tones_, now_, file);
      } else {
        std::string text;
        for (const ToneRecord& tone : tones_) {
          char ticks[32];
          std::snprintf(ticks, sizeof ticks, "%g", static_cast<double>(tone.ticks));
          text += millisecondsText(tone.start) + ' ' + std::to_string(tone.hz) + ' ' + ticks + '\n';
        }
        error = writeFileBytes(file, text);
      }
      break;
    default:
      break;
  }
  warnIfNotWritten(command, error);
}

void HeadlessHost::warn(const ScriptCommand& command, const std::string& message) {
  warnings_ += "script line " + std::to_string(command.line) + ": " + message + "\n";
}

void HeadlessHost::warnIfNotWritten(const ScriptCommand& command, const std::string& error) {
  if (error.empty()) return;
  warn(command, "cannot write " + std::string(command.file) + ": " + error);
  writeFailed_ = true;
}

void HeadlessHost::programEnded(Program& p, int) {
  if (ended_) return;
  ended_ = true;
  runAfterEnd(p);
}

void HeadlessHost::runAfterEnd(Program& p) {
  for (; hasCommand_; finishCommand()) {
    const ScriptCommand& command = command_;
    switch (command.kind) {
      case ScriptCommand::Kind::type:
      case ScriptCommand::Kind::wait:
        break;  // nothing is left to type into or to wait for
      case ScriptCommand::Kind::steps:
        if (!started_) {
          warn(command, "steps: the program has ended");
        } else if (stepsLeft_ > 0) {
          warn(command,
               "steps: the program has ended; " + std::to_string(stepsLeft_) + " steps not run");
        }
        break;
      case ScriptCommand::Kind::record:
        if (recording_) {
          warn(command, "record: the program ended " + secondsText(now_ - recordStart_) +
                            " in; the rest of " + std::string(command.file) +
                            " holds its final screen");
          stopRecording(p, command);
        } else if (!started_) {
          warn(command, "record: the program has ended; " + std::string(command.file) +
                            " holds its final screen");
          startRecording(p, command);
          stopRecording(p, command);
        }
        break;
      case ScriptCommand::Kind::shot:
      case ScriptCommand::Kind::screen:
      case ScriptCommand::Kind::tones:
      case ScriptCommand::Kind::picture:
        writeOutput(p, command);
        break;
    }
  }
}

}  // namespace fourstroke
