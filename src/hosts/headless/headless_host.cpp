// fourstroke — the headless host: the program on a virtual clock, driven by a key script; for
//   tests, scripted demonstrations and the pictures, recordings and sounds of lessons.
// Waits: none really: time passes only where the program waits, each wait running every script
//   event due by its end; a run takes as long as the CPU needs.
// Limits: no display, no sound: tones are logged (at most kToneLogLimit) and written on demand;
//   after the program's end the rest of the script runs against its final screen.
// Slow motion (slow N): the program's time runs N times slower than the virtual clock (the
//   lesson's port stretches its waits), and so does what a viewer sees: frames are looked at on
//   the program's time, so a recording holds the same frames with delays N times as long.
// Needs: the exports library (libpng, giflib) for the picture, recording and sound files.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "console/failures.h"
#include "console/machine.h"
#include "console/pc_key.h"
#include "console/text_console.h"
#include "exports/file_names.h"
#include "hosts/common/interruption.h"
#include "lesson/timing_diagram.h"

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
  if (recordsAnything(script_)) {
    view_ = std::make_unique<FrameView>();
    recorder_ = std::make_unique<GifRecorder>();
  }
}

void HeadlessHost::sayNotesTo(std::ostream& notes, std::string scriptName) {
  notes_ = &notes;
  scriptName_ = std::move(scriptName);
}

void HeadlessHost::sleepUntil(Machine& m, Micros deadline) {
  if (interrupted(m)) throw ProgramEnd{interruptedStatus_};
  look(m, now_);
  // Frames owed just before the sleep ends wait for the look after it, as in the window.
  sleepEnd_ = deadline;
  if (playSetup(m, deadline, false)) runDueEvents(m, deadline);
  advanceTo(m, deadline);
  sleepEnd_ = kNoDeadline;
}

void HeadlessHost::idle(Machine& m) {
  if (interrupted(m)) throw ProgramEnd{interruptedStatus_};
  look(m, now_);
  if (setup_.playing()) {
    // The program waits for a key: the next one (or the end of the set-up) comes when due.
    if (!playSetup(m, setup_.dueAt(m, true), true)) return;
  }
  if (cursor_.running(ScriptCommand::Kind::steps)) {
    // The program waits for a key, so no frame step can complete: give the steps up.
    noteStepsNotRun(cursor_.command,
                    "steps: the program is waiting for a key, not running the engine; " +
                        std::to_string(cursor_.stepsLeft) + " steps not run");
    cursor_.stepsLeft = 0;
    runDueEvents(m, now_);
    return;
  }
  // Jump to the next timed event and run everything due then.
  Micros next = cursor_.readyAt;
  if (cursor_.running(ScriptCommand::Kind::type)) {
    next = cursor_.readyAt + cursor_.keysPressed * kKeyIntervalUs;
  } else if (cursor_.running(ScriptCommand::Kind::wait) ||
             cursor_.running(ScriptCommand::Kind::record)) {
    next = cursor_.readyAt + cursor_.command.duration;
  }
  runDueEvents(m, std::max(next, now_));
}

bool HeadlessHost::playSetup(Machine& m, Micros until, bool idle) {
  while (setup_.playing()) {
    const Micros due = setup_.dueAt(m, idle);
    if (due > until) return false;
    advanceTo(m, std::max(due, now_));
    if (setup_.play(m, now_, idle) && setup_.playing()) {
      // The program takes the key after this wait, or at once when it is idle.
      if (idle) return false;
      continue;
    }
    if (!setup_.playing()) cursor_.readyAt = now_;
  }
  return true;
}

void HeadlessHost::startTone(Machine&, int hz, Micros length, float ticks) {
  if (tones_.size() < toneLogLimit_) {
    tones_.push_back({now_, static_cast<std::int32_t>(length), hz, ticks});
  } else if (!toneLogFull_) {
    toneLogFull_ = true;
    note(cursor_.command, "tones: the log holds " + std::to_string(toneLogLimit_) +
                              " tones; the tones from " + millisecondsText(now_) +
                              " ms on are left out of it");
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

void HeadlessHost::frameStepCompleted(Machine&) {
  if (cursor_.running(ScriptCommand::Kind::steps) && cursor_.stepsLeft > 0) {
    --cursor_.stepsLeft;
  }
}

void HeadlessHost::advanceTo(Machine& m, Micros t) {
  lookUntil(m, t);
  now_ = std::max(now_, t);
}

void HeadlessHost::look(Machine& m, Micros t) {
  if (view_ == nullptr) return;
  if (view_->look(m.console.screen, viewTime(t)) && recording_) {
    record(view_->frame(), t - recordStart_);
  }
}

void HeadlessHost::lookUntil(Machine& m, Micros t) {
  if (view_ == nullptr) return;
  view_->lookAtOwedFrames(
      m.console.screen, viewTime(now_), viewTime(t),
      [&](Micros at) {
        if (recording_) record(view_->frame(), hostTimeOfView(at) - recordStart_);
      },
      sleepEnd_ == kNoDeadline ? kNoDeadline : viewTime(sleepEnd_));
}

Micros HeadlessHost::viewTime(Micros t) const {
  return viewAnchor_ + (t - hostAnchor_) / slowMotion_;
}

Micros HeadlessHost::hostTimeOfView(Micros t) const {
  return hostAnchor_ + (t - viewAnchor_) * slowMotion_;
}

int HeadlessHost::slowMotion() {
  // The program's sleep in progress ends at the time it was given; the new pace starts there.
  if (slowMotionChosen_ != slowMotion_) {
    viewAnchor_ = viewTime(now_);
    hostAnchor_ = now_;
    slowMotion_ = slowMotionChosen_;
  }
  return slowMotion_;
}

void HeadlessHost::record(const ScreenBits& frame, Micros at) {
  recorder_->add(frame, at);
  if (recorder_->error().empty()) return;
  // The file failed (a full disk): said now, not when the record ends; time passes on.
  recording_ = false;
  noteIfNotWritten(cursor_.command, recorder_->error());
  recorder_->abandon();
}

void HeadlessHost::startRecording(Machine& m, const ScriptCommand& command) {
  if (!writeFiles_) return;
  removeStale(command);
  const std::string error = recorder_->open(std::string(command.file));
  noteIfNotWritten(command, error);
  if (!recorder_->isOpen()) return;
  recording_ = true;
  recordStart_ = now_;
  // The frame on show as the recording begins; after the end, the final screen.
  record(ended_ ? m.console.screen.bits : view_->frame(), 0);
}

void HeadlessHost::stopRecording(Machine& m, const ScriptCommand& command, Micros length) {
  if (!recording_) return;
  // The last frame is the screen as it stands at the end.
  record(m.console.screen.bits, now_ - recordStart_);
  if (!recording_) return;
  recording_ = false;
  noteIfNotWritten(command, recorder_->finish(length));
}

bool HeadlessHost::interrupted(Machine& m) {
  if (interruptedStatus_ != 0) return true;
  const int signal = interruption();
  if (signal == 0) return false;
  interruptedStatus_ = 128 + signal;
  if (recording_) {
    const Micros length = std::max<Micros>(now_ - recordStart_, 1);
    note(cursor_.command, "record: stopped by " + signalName(signal) + "; " +
                              quoteForMessage(cursor_.command.file) + " holds the " +
                              secondsText(length) + " recorded");
    stopRecording(m, cursor_.command, length);
  } else {
    note(cursor_.command, "stopped by " + signalName(signal));
  }
  return true;
}

void HeadlessHost::runDueEvents(Machine& m, Micros until) {
  while (cursor_.hasCommand) {
    if (interrupted(m)) throw ProgramEnd{interruptedStatus_};
    const ScriptCommand& command = cursor_.command;
    if (!cursor_.started) {
      if (cursor_.readyAt > until) return;
      advanceTo(m, cursor_.readyAt);
      cursor_.start();
      if (command.kind == ScriptCommand::Kind::record) startRecording(m, command);
    }
    if (runOutputCommand(m, command)) {
      cursor_.finish(now_);
      continue;
    }
    switch (command.kind) {
      case ScriptCommand::Kind::type: {
        const Micros keyAt = cursor_.readyAt + cursor_.keysPressed * kKeyIntervalUs;
        if (keyAt > until) return;
        advanceTo(m, keyAt);
        if (cursor_.nextKey == command.keys.end()) {
          cursor_.finish(now_);
          break;
        }
        const PcKey key = *cursor_.nextKey;
        ++cursor_.nextKey;
        ++cursor_.keysPressed;
        deliverKey(m, key);
        break;
      }
      case ScriptCommand::Kind::wait:
      case ScriptCommand::Kind::record: {
        const Micros endsAt = cursor_.readyAt + command.duration;
        if (endsAt > until) return;
        advanceTo(m, endsAt);
        if (command.kind == ScriptCommand::Kind::record) {
          stopRecording(m, command, command.duration);
        }
        cursor_.finish(now_);
        break;
      }
      case ScriptCommand::Kind::steps:
        if (cursor_.stepsLeft > 0) return;
        cursor_.finish(now_);
        break;
      default:
        break;  // the output commands, run above
    }
  }
  throw ProgramEnd{0};  // the script has run out
}

bool HeadlessHost::runOutputCommand(Machine& m, const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  const Screen& screen = m.console.screen;
  // Before a file is written, what a killed run left of its name goes (record's in
  // startRecording).
  if (writeFiles_ && command.kind != Kind::record) removeStale(command);
  std::string error;
  switch (command.kind) {
    case Kind::type:
    case Kind::wait:
    case Kind::steps:
    case Kind::record:
      return false;
    case Kind::slow:
      slowMotionChosen_ = static_cast<int>(command.count);
      break;
    case Kind::step:
      if (!ended_) ++stepPresses_;
      break;
    case Kind::state:
      if (writeFiles_)
        error = writeFileBytes(std::string(command.file), programStateJson(state_) + "\n");
      break;
    case Kind::diagram:
      if (!writeFiles_) break;
      if (formatOfName(command.file) == FileFormat::svg) {
        error = writeFileBytes(std::string(command.file), timingDiagramSvg(state_));
      } else {
        const DiagramBitmap diagram = rasteriseDiagram(state_, 1.0f);
        error = writeFileBytes(std::string(command.file),
                               encodeBitmapPng(diagram.rows, diagram.width, diagram.height));
      }
      break;
    case Kind::shot:
      outputTaken(command, screen);
      if (writeFiles_) error = writeScreenImage(screen.bits, std::string(command.file));
      break;
    case Kind::screen:
      outputTaken(command, screen);
      if (writeFiles_) error = writeFileBytes(std::string(command.file), screenText(screen));
      break;
    case Kind::picture:
      if (writeFiles_) error = writePicture(screen.bits, std::string(command.file));
      break;
    case Kind::tones:
      if (writeFiles_) error = writeTones(std::string(command.file));
      break;
  }
  noteIfNotWritten(command, error);
  return true;
}

std::string HeadlessHost::writeTones(const std::string& file) const {
  if (formatOfName(file) == FileFormat::wav) return writeTonesWav(tones_, now_, file);
  std::string text;
  for (const ToneRecord& tone : tones_) {
    char ticks[32];
    std::snprintf(ticks, sizeof ticks, "%g", static_cast<double>(tone.ticks));
    text += millisecondsText(tone.start) + ' ' + std::to_string(tone.hz) + ' ' + ticks + '\n';
  }
  return writeFileBytes(file, text);
}

void HeadlessHost::note(const ScriptCommand& command, const std::string& message) {
  if (notes_ == nullptr) return;
  *notes_ << "fourstroke: " << scriptName_ << ":" << command.line << ": " << message << "\n";
  notes_->flush();
}

void HeadlessHost::noteIfNotWritten(const ScriptCommand& command, const std::string& error) {
  if (error.empty()) return;
  note(command, "cannot write " + quoteForMessage(command.file) + ": " + error);
  writeFailed_ = true;
}

void HeadlessHost::noteStepsNotRun(const ScriptCommand& command, const std::string& message) {
  note(command, message);
  stepsFailed_ = true;
}

void HeadlessHost::removeStale(const ScriptCommand& command) {
  if (command.file.empty()) return;
  if (const std::string removed = stale_.removeFor(std::string(command.file)); !removed.empty()) {
    note(command, removed);
  }
}

void HeadlessHost::programEnded(Machine& m, int) {
  if (ended_) return;
  ended_ = true;
  if (!interrupted(m)) runAfterEnd(m);
}

void HeadlessHost::runAfterEnd(Machine& m) {
  for (; cursor_.hasCommand && !interrupted(m); cursor_.finish(now_)) {
    const ScriptCommand& command = cursor_.command;
    if (runOutputCommand(m, command)) continue;
    const std::string file = quoteForMessage(command.file);
    switch (command.kind) {
      case ScriptCommand::Kind::type:
      case ScriptCommand::Kind::wait:
        break;  // nothing is left to type into or to wait for
      case ScriptCommand::Kind::steps:
        if (!cursor_.started) {
          noteStepsNotRun(command, "steps: the program has ended");
        } else if (cursor_.stepsLeft > 0) {
          noteStepsNotRun(command, "steps: the program has ended; " +
                                       std::to_string(cursor_.stepsLeft) + " steps not run");
        }
        break;
      case ScriptCommand::Kind::record:
        if (recording_) {
          note(command, "record: the program ended " + secondsText(now_ - recordStart_) +
                            " in; the rest of " + file + " holds its final screen");
          stopRecording(m, command, command.duration);
        } else if (!cursor_.started) {
          note(command, "record: the program has ended; " + file + " holds its final screen");
          startRecording(m, command);
          stopRecording(m, command, command.duration);
        }
        break;
      default:
        break;  // the output commands, run above
    }
  }
}

}  // namespace fourstroke
