// The function-key event model: recording presses, the dispatch queue, check points, nested
// handlers and the release of keys when a handler ends or is abandoned.
//
// Everything runs on the program's one thread: hosts deliver presses only inside waits, so
// recording a press and the operations below never interleave.
#include "console/key_events.h"

#include <algorithm>

#include "console/failures.h"
#include "program.h"

namespace fourstroke {
namespace {

KeyEvent& keyOf(Program& p, int n) {
  return p.keyEvents.keys[n - 1];
}

bool inQueue(const KeyEvents& events, int n) {
  const auto end = events.queue.begin() + events.queueLength;
  return std::find(events.queue.begin(), end, n) != end;
}

void joinQueue(Program& p, int n) {
  KeyEvents& events = p.keyEvents;
  if (inQueue(events, n)) return;
  events.queue[events.queueLength++] = n;
}

void leaveQueue(Program& p, int n) {
  KeyEvents& events = p.keyEvents;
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
  HandlerGuard(Program& p, int n) : p_(p), n_(n) {}
  HandlerGuard(const HandlerGuard&) = delete;
  HandlerGuard& operator=(const HandlerGuard&) = delete;
  ~HandlerGuard() {
    KeyEvent& key = keyOf(p_, n_);
    if (!key.enabled) return;
    key.held = false;
    if (key.pending && key.handler != nullptr) joinQueue(p_, n_);
  }

 private:
  Program& p_;
  int n_;
};

}  // namespace

void setKeyLegend(Program& p, bool on) {
  p.keyEvents.legendOn = on;
}

void setSoftKeyText(Program& p, int n, std::string_view text) {
  validateKey(n);
  keyOf(p, n).softText = std::string(text.substr(0, 15));
  if (!p.keyEvents.legendOn) {
    Screen& screen = p.console.screen;
    for (int y = (kRows - 1) * 8; y < kRows * 8; ++y) {
      for (int i = 0; i < kBytesPerRow; ++i) screen.writeByte(y * kBytesPerRow + i, 0);
    }
  }
}

void enableKey(Program& p, int n) {
  validateKey(n);
  KeyEvent& key = keyOf(p, n);
  key.enabled = true;
  key.held = false;
  if (key.pending && key.handler != nullptr) joinQueue(p, n);
}

void suspendKey(Program& p, int n) {
  validateKey(n);
  keyOf(p, n).held = true;
  leaveQueue(p, n);
}

void bindKey(Program& p, int n, Handler handler) {
  validateKey(n);
  KeyEvent& key = keyOf(p, n);
  key.handler = handler;
  if (key.enabled && !key.held && key.pending && handler != nullptr) joinQueue(p, n);
}

void pressFunctionKey(Program& p, int n) {
  validateKey(n);
  KeyEvent& key = keyOf(p, n);
  if (!key.enabled) {
    // An untrapped key types its soft text, or its key text when that is empty.
    if (key.softText.empty()) {
      pushKey(p, functionKeyText(n));
    } else {
      for (char c : key.softText) pushKey(p, std::string_view(&c, 1));
    }
    return;
  }
  if (key.pending) return;  // presses merge
  key.pending = true;
  if (!key.held && key.handler != nullptr) joinQueue(p, n);
}

void checkPoint(Program& p, const char* file, int line) {
  p.step = {file, line};
  KeyEvents& events = p.keyEvents;
  if (events.queueLength == 0) return;
  const int n = events.queue[0];
  leaveQueue(p, n);
  KeyEvent& key = keyOf(p, n);
  key.pending = false;
  key.held = true;
  const HandlerGuard guard(p, n);
  key.handler(p);  // returnFromHandler: the handler's return
  // The step after this check point goes on, at this place, whatever the handler passed.
  p.step = {file, line};
}

void abandonToMenu(Program&) {
  throw AbandonToMenu{};
}

}  // namespace fourstroke
