// The function-key event model: recording presses, the dispatch queue, check points, nested
// handlers and the release of keys when a handler ends or is abandoned.
//
// Everything runs on the program's one thread: hosts deliver presses only inside waits, so
// recording a press and the operations below never interleave.
#include "console/key_events.h"

#include <algorithm>
#include <utility>

#include "console/failures.h"
#include "console/machine.h"

namespace fourstroke {
namespace {

KeyEvent& keyOf(Machine& m, int n) {
  return m.keyEvents.keys[n - 1];
}

bool inQueue(const KeyEvents& events, int n) {
  const auto end = events.queue.begin() + events.queueLength;
  return std::find(events.queue.begin(), end, n) != end;
}

void joinQueue(Machine& m, int n) {
  KeyEvents& events = m.keyEvents;
  if (inQueue(events, n)) return;
  events.queue[events.queueLength++] = n;
}

void leaveQueue(Machine& m, int n) {
  KeyEvents& events = m.keyEvents;
  const auto end = events.queue.begin() + events.queueLength;
  const auto it = std::find(events.queue.begin(), end, n);
  if (it == end) return;
  std::copy(it + 1, end, it);
  --events.queueLength;
}

void validateKey(int n) {
  if (n < 1 || n > kFunctionKeys) throw FatalFailure{kIllegalFunctionCall};
}

// Releases a key whose handler has ended, normally or by being abandoned: held is cleared
// and a press that arrived meanwhile makes the key ready again.
class HandlerGuard {
 public:
  HandlerGuard(Machine& m, int n) : m_(m), n_(n) {}
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;
  ~HandlerGuard() {
    KeyEvent& key = keyOf(m_, n_);
    if (!key.enabled) return;
    key.held = false;
    if (key.pending && key.handler != nullptr) joinQueue(m_, n_);
  }

 private:
  Machine& m_;
  int n_;
};

}  // namespace

void setKeyLegend(Machine& m, bool on) {
  m.keyEvents.legendOn = on;
}

void setSoftKeyText(Machine& m, int n, std::string_view text) {
  validateKey(n);
  keyOf(m, n).softText = std::string(text.substr(0, 15));
  if (!m.keyEvents.legendOn) {
    Screen& screen = m.console.screen;
    screen.touch(0, (kRows - 1) * 8, kScreenWidth - 1, kRows * 8 - 1);
    for (int y = (kRows - 1) * 8; y < kRows * 8; ++y) {
      for (int i = 0; i < kBytesPerRow; ++i) screen.writeByte(y * kBytesPerRow + i, 0);
    }
  }
}

void enableKey(Machine& m, int n) {
  validateKey(n);
  KeyEvent& key = keyOf(m, n);
  key.enabled = true;
  key.held = false;
  if (key.pending && key.handler != nullptr) joinQueue(m, n);
}

void suspendKey(Machine& m, int n) {
  validateKey(n);
  keyOf(m, n).held = true;
  leaveQueue(m, n);
}

void bindKey(Machine& m, int n, KeyHandler handler) {
  validateKey(n);
  KeyEvent& key = keyOf(m, n);
  key.handler = std::move(handler);
  if (key.enabled && !key.held && key.pending && key.handler != nullptr) joinQueue(m, n);
}

void pressFunctionKey(Machine& m, int n) {
  validateKey(n);
  KeyEvent& key = keyOf(m, n);
  if (!key.enabled) {
    // An untrapped key types its soft text, or its key text when that is empty.
    if (key.softText.empty()) {
      pushKey(m, functionKeyText(n));
    } else {
      for (char c : key.softText) pushKey(m, std::string_view(&c, 1));
    }
    return;
  }
  if (key.pending) return;  // presses merge
  key.pending = true;
  if (!key.held && key.handler != nullptr) joinQueue(m, n);
}

void checkPoint(Machine& m, const char* file, int line) {
  m.step = {file, line};
  KeyEvents& events = m.keyEvents;
  if (events.queueLength == 0) return;
  const int n = events.queue[0];
  leaveQueue(m, n);
  KeyEvent& key = keyOf(m, n);
  key.pending = false;
  key.held = true;
  const HandlerGuard guard(m, n);
  const KeyHandler handler = key.handler;  // the key may be bound anew while it runs
  handler(m);                              // returnFromHandler: the handler's return
  // The step after this check point goes on, at this place, whatever the handler passed.
  m.step = {file, line};
}

void abandonToMenu(Machine&) {
  throw AbandonToMenu{};
}

}  // namespace fourstroke
