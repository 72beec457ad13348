// The lesson's port: the record published, slow motion and Step, in front of any host.
#include "lesson/lesson_port.h"

#include <cmath>

#include "console/key_events.h"
#include "console/pc_key.h"
#include "console/text_console.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke {
namespace {

constexpr int kPauseKey = 9;                        // F9
constexpr PcKey kEndPause = PcKey::character(' ');  // any key but a function key ends it

}  // namespace

Micros LessonPort::programTime(Micros hostTime) const {
  return programAnchor_ + (hostTime - hostAnchor_) / factor_;
}

Micros LessonPort::hostTime(Micros programTime) const {
  if (programTime == kNoDeadline) return kNoDeadline;
  return hostAnchor_ + (programTime - programAnchor_) * factor_;
}

void LessonPort::followSlowMotion() const {
  int factor = host_.slowMotion();
  if (factor < 1) factor = 1;
  if (factor == factor_) return;
  // The time passed so far ran at the old rate: the clocks meet again here.
  const Micros hostNow = host_.now();
  programAnchor_ = programTime(hostNow);
  hostAnchor_ = hostNow;
  factor_ = factor;
}

Micros LessonPort::now() const {
  followSlowMotion();
  return programTime(host_.now());
}

void LessonPort::sleepUntil(Machine& m, Micros deadline) {
  publish(m);
  if (pauseOwed_ && stepDrawnSinceOwed_) {
    // The step after the one that ended the pause: F9 pauses it again after this wait.
    pauseOwed_ = false;
    deliverKey(m, PcKey::functionKey(kPauseKey));
  }
  inSleep_ = true;
  takeSteps(m);
  followSlowMotion();
  host_.sleepUntil(m, hostTime(deadline));
  takeSteps(m);
  inSleep_ = false;
}

void LessonPort::idle(Machine& m) {
  publish(m);
  takeSteps(m);
  if (keyWaiting(m)) return;
  host_.idle(m);
  publish(m);
  takeSteps(m);
}

void LessonPort::startTone(Machine& m, int hz, Micros length, float ticks) {
  followSlowMotion();
  host_.startTone(m, hz, length * factor_, ticks);
}

void LessonPort::frameStepCompleted(Machine& m) {
  watch_.lastCrank = static_cast<int>(std::lround(program_.crankAngle.value()));
  watch_.stepDrawn = true;
  watch_.engineRunning = true;
  if (pauseOwed_) stepDrawnSinceOwed_ = true;
  publish(m);
  host_.frameStepCompleted(m);
}

void LessonPort::programEnded(Machine& m, int status) {
  watch_.ended = true;
  if (status != 0) watch_.report = m.endReport == "*Break*" ? "break" : "failure";
  stepsOwed_ = 0;
  pauseOwed_ = false;
  publish(m);
  host_.programEnded(m, status);
}

void LessonPort::lineInputBegins(Machine& m, std::string_view prompt) {
  // A prompt asked again (the next run's) starts its answers afresh from there.
  for (int i = 0; i < watch_.answerCount; ++i) {
    if (watch_.answeredPrompts[i] == prompt) {
      watch_.answerCount = i;
      break;
    }
  }
  watch_.prompt = prompt;
  host_.lineInputBegins(m, prompt);
}

void LessonPort::lineInputTaken(Machine& m, std::string_view line) {
  if (watch_.answerCount < kAnswers) {
    watch_.answeredPrompts[watch_.answerCount] = watch_.prompt;
    watch_.answers[watch_.answerCount].assign(line);
    ++watch_.answerCount;
  }
  watch_.prompt = {};
  host_.lineInputTaken(m, line);
}

void LessonPort::publish(Machine& m) {
  readProgramState(program_, watch_, next_);
  if (published_ && next_ == state_) return;
  state_ = next_;
  published_ = true;
  host_.programStateChanged(m, state_);
}

void LessonPort::takeSteps(Machine& m) {
  stepsOwed_ += host_.takeStepPresses();
  if (stepsOwed_ <= 0) return;
  const bool engine = state_.screen == ScreenShown::running || state_.screen == ScreenShown::paused;
  if (!engine) {
    // Step works on the running engine only; presses elsewhere are let go.
    stepsOwed_ = 0;
    pauseOwed_ = false;
    return;
  }
  const KeyEvent& pause = m.keyEvents.keys[kPauseKey - 1];
  if (pauseOwed_ || pause.pending) return;  // a step or a pause is under way
  --stepsOwed_;
  if (pause.held) {
    // Paused: one key ends the pause, the frame loop draws its step, and F9 comes at the next
    // step's wait.
    pauseOwed_ = true;
    stepDrawnSinceOwed_ = false;
    deliverKey(m, kEndPause);
  } else if (inSleep_) {
    deliverKey(m, PcKey::functionKey(kPauseKey));  // pauses after this step's wait
  } else {
    pauseOwed_ = true;
    stepDrawnSinceOwed_ = true;
  }
}

int runLesson(Program& p, Host& host) {
  LessonPort port(p, host);
  p.host = &port;
  const int status = runProgram(p);
  p.host = &host;
  return status;
}

}  // namespace fourstroke
