// The function-key event model.
//
// A press of a trapped key is recorded at once (pressFunctionKey, called by the host inside a
// wait); its handler runs later, as a subroutine, at the next checkPoint. A key stands in the
// dispatch queue at most once; presses merge while it is pending; its own key is held while a
// handler runs, so a press meanwhile runs the handler once more after it returns. Other keys'
// handlers run nested at the check points inside a handler. abandonToMenu unwinds everything;
// the guards of the running handlers release their keys on the way out.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace fourstroke {

struct Machine;

// A handler is a plain operation bound to a key, run on the machine. It ends by returning
// (returnFromHandler): the interrupted work then goes on after the check point that ran it. The
// program binds its own operations, which take the program's record, through its own bindKey
// (program.h).
using KeyHandler = std::function<void(Machine&)>;

inline constexpr int kFunctionKeys = 10;

struct KeyEvent {
  KeyHandler handler;
  bool enabled = false;
  bool held = false;
  bool pending = false;
  std::string softText;
};

struct KeyEvents {
  std::array<KeyEvent, kFunctionKeys> keys{};  // keys[n - 1] is Fn
  std::array<int, kFunctionKeys> queue{};      // key numbers ready to run, oldest first
  int queueLength = 0;
  bool legendOn = false;
};

void setKeyLegend(Machine& m, bool on);
// n must be 1-10 ("Illegal function call" otherwise); keeps the first 15 characters; with the
// legend off it also blanks row 25.
void setSoftKeyText(Machine& m, int n, std::string_view text);
void enableKey(Machine& m, int n);
void suspendKey(Machine& m, int n);
void bindKey(Machine& m, int n, KeyHandler handler);

// Host side: a physical press of Fn (whatever Shift, Ctrl or Alt; each repeat counts).
void pressFunctionKey(Machine& m, int n);

// The place of a check point in the program's code: the source file and the line of the
// checkPoint call, as the compiler names them. The last one passed is the place of the step in
// progress, which a fatal failure's address shows (failureLocation, text_console.h).
struct StepPlace {
  const char* file = nullptr;
  int line = 0;
};

// Runs at most one ready handler. Stands before every step of the program. The place is the
// call's own: leave `file` and `line` to their defaults.
void checkPoint(Machine& m, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Ends the running handler and gives up all work in progress; the program continues at
// showMenu.
[[noreturn]] void abandonToMenu(Machine& m);

}  // namespace fourstroke
