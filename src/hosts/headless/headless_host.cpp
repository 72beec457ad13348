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
//
// Files: each is written whole or not at all (exports/output_file.h), and the host keeps
// nothing of one once written, so that a run costs the same memory however many files it
// writes. A file that cannot be written is said at once, with its line, and the run goes on.
//
// Slow motion (slow N): the program's time runs N times slower than the virtual clock (the
// lesson's port stretches its waits), and so does what a viewer sees: the frames are looked at
// on the program's time, so a recording holds the same frames with delays N times as long.
//
// Signals: SIGINT or SIGTERM (exports/interruption.h) is noticed at the next wait of the
// program or between two commands: a recording in progress is finished there, as a shorter
// GIF, the interruption is said, and the run ends with the signal's status.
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
#include "exports/interruption.h"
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
    note(cursor_.command, "steps: the program is waiting for a key, not running the engine; " +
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
  if (slowMotionChosen_ != slowMotion_) slowDown(slowMotionChosen_);
  return slowMotion_;
}

void HeadlessHost::slowDown(int factor) {
  viewAnchor_ = viewTime(now_);
  hostAnchor_ = now_;
  slowMotion_ = factor;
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
      case ScriptCommand::Kind::slow:
        slowMotionChosen_ = static_cast<int>(command.count);
        cursor_.finish(now_);
        break;
      case ScriptCommand::Kind::step:
        ++stepPresses_;
        cursor_.finish(now_);
        break;
      case ScriptCommand::Kind::shot:
      case ScriptCommand::Kind::screen:
      case ScriptCommand::Kind::tones:
      case ScriptCommand::Kind::picture:
      case ScriptCommand::Kind::state:
      case ScriptCommand::Kind::diagram:
        writeOutput(m, command);
        cursor_.finish(now_);
        break;
    }
  }
  throw ProgramEnd{0};  // the script has run out
}

void HeadlessHost::writeOutput(Machine& m, const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  if (command.kind == Kind::shot || command.kind == Kind::screen) {
    outputTaken(command, m.console.screen);
  }
  if (!writeFiles_) return;
  std::string error;
  const std::string file(command.file);
  const ScreenBits& bits = m.console.screen.bits;
  switch (command.kind) {
    case Kind::shot:
      error = writeScreenImage(bits, file);
      break;
    case Kind::picture:
      error = writePicture(bits, file);
      break;
    case Kind::screen:
      error = writeFileBytes(file, screenText(m.console.screen));
      break;
    case Kind::state:
      error = writeFileBytes(file, programStateJson(state_) + "\n");
      break;
    case Kind::diagram:
      if (formatOfName(file) == FileFormat::svg) {
        error = writeFileBytes(file, timingDiagramSvg(state_));
      } else {
        const DiagramBitmap diagram = rasteriseDiagram(state_, 1.0f);
        error = writeFileBytes(file, encodeBitmapPng(diagram.rows, diagram.width, diagram.height));
      }
      break;
    case Kind::tones:
      if (formatOfName(file) == FileFormat::wav) {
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
  noteIfNotWritten(command, error);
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

void HeadlessHost::programEnded(Machine& m, int) {
  if (ended_) return;
  ended_ = true;
  if (!interrupted(m)) runAfterEnd(m);
}

void HeadlessHost::runAfterEnd(Machine& m) {
  for (; cursor_.hasCommand && !interrupted(m); cursor_.finish(now_)) {
    const ScriptCommand& command = cursor_.command;
    const std::string file = quoteForMessage(command.file);
    switch (command.kind) {
      case ScriptCommand::Kind::type:
      case ScriptCommand::Kind::wait:
      case ScriptCommand::Kind::slow:
      case ScriptCommand::Kind::step:
        break;  // nothing is left to type into, to wait for or to step
      case ScriptCommand::Kind::steps:
        if (!cursor_.started) {
          note(command, "steps: the program has ended");
        } else if (cursor_.stepsLeft > 0) {
          note(command, "steps: the program has ended; " + std::to_string(cursor_.stepsLeft) +
                            " steps not run");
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
      case ScriptCommand::Kind::shot:
      case ScriptCommand::Kind::screen:
      case ScriptCommand::Kind::tones:
      case ScriptCommand::Kind::picture:
      case ScriptCommand::Kind::state:
      case ScriptCommand::Kind::diagram:
        writeOutput(m, command);
        break;
    }
  }
}

}  // namespace fourstroke
