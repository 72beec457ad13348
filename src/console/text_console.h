// The text console: the 80 x 25 grid of 8 x 8 cells over the screen, the cursor, printing,
// the keyboard queue, numeric line input and the fatal-failure report.
//
// Rows and columns are 1-based. Ending a line on row 24 or 25 scrolls rows 1-24 up by one;
// row 25 never scrolls. pollKey and inputNumber hold no check point: no function-key handler
// runs inside them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/single.h"

namespace fourstroke {

struct Machine;

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kLineCapacity = 255;

// The key text of F1-F10 when they are not trapped (scan codes 59-68).
std::string_view functionKeyText(int n);

// Keys typed and not yet read; a full queue drops further keys, as a PC keyboard buffer does.
struct KeyboardQueue {
  static constexpr int kCapacity = 256;
  std::array<std::array<char, 2>, kCapacity> keys{};
  std::array<std::uint8_t, kCapacity> lengths{};
  int head = 0;
  int count = 0;
};

struct Console {
  Screen screen;
  int row = 1;
  int column = 1;
  bool graphicsSelected = false;
  bool breakRequested = false;
  long scrolls = 0;  // how often rows 1-24 have scrolled, for the line editor
  KeyboardQueue keyboard;
};

// Host side: a typed key (1 or 2 characters) joins the keyboard queue.
void pushKey(Machine& m, std::string_view keyText);
// Host side: Ctrl-Break sets the break request and silences a sounding tone.
void requestBreak(Machine& m);
// Whether anything waits for pollKey (a key or a break request).
bool keyWaiting(const Machine& m);

void selectGraphicsScreen(Machine& m);
void clearScreen(Machine& m);
// 1 <= row <= 25, 1 <= column <= 80; anything else is "Illegal function call".
void locateCursor(Machine& m, int row, int column);
void printText(Machine& m, std::string_view text, bool endLine);
void printNumber(Machine& m, Single value, bool endLine);
void printNumber(Machine& m, int value, bool endLine);  // a 16-bit integer
void newLine(Machine& m);
// Never waits: "" when no key is waiting, else the key's 1- or 2-character text.
std::string pollKey(Machine& m);
// A key-polling loop: each pass is a check point and a pollKey, and the host waits for input
// (without spinning) while nothing came. Returns the key that ended it.
// Its check point is at the place of the call.
std::string pollKeyLoop(Machine& m, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());
Single inputNumber(Machine& m, std::string_view prompt);

// Prints the fatal failure's report: the message, " at address " and the location.
void reportFatalFailure(Machine& m, const char* message);
// The location shown in a report, "HHHH:LLLL": the place of the failing step, that is of the
// check point before it, as the number of its source file (kStepFiles, from 1; 0 for another
// file) and the line of the checkPoint call, in hexadecimal. The same failure shows the same
// address in every host and on every path to it, until the code itself changes: "0006:0023"
// is the check point on line 35 (0x23) of the sixth file, engine/crank_tables.cpp.
std::string failureLocation(const Machine& m);

// The source files that hold check points, by their number in a failure's address.
inline constexpr const char* kStepFiles[] = {
    "setup/start_up.cpp",         "setup/parameter_entry.cpp",
    "setup/valve_timing.cpp",     "engine/geometry.cpp",
    "engine/engine_sprites.cpp",  "engine/crank_tables.cpp",
    "animation/layout.cpp",       "animation/frame_loop.cpp",
    "animation/cycle_events.cpp", "animation/run_time_controls.cpp",
};

// Reads the text grid back from the pixels: 25 lines of 80 characters (UTF-8), a cell showing
// exactly one glyph is its character, an empty cell a blank, any other cell "▒".
std::string screenText(const Screen& screen);
// One cell of it (row 1-25, column 1-80): the character whose glyph the cell shows exactly (the
// blank for an empty cell), or none for a cell that is not a character.
std::optional<char> cellCharacter(const Screen& screen, int row, int column);

}  // namespace fourstroke
