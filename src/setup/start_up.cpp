// Start-up, the title screen and the main menu.
#include "animation/animation.h"
#include "console/failures.h"
#include "console/number_text.h"
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {
namespace {

// Prepares the screen and function keys, prints the title, and offers the menu that leads to
// parameter entry or the program's end. runProgram calls startUp once, then showMenu again each
// time F10 abandons what was in progress.
struct KeyBinding {
  int key;
  Handler handler;
};

// The order in which the ten keys are prepared.
constexpr KeyBinding kBindings[] = {
    {10, returnToMenu},    {3, retardSpark},      {4, advanceSpark},    {1, slowDown},
    {2, speedUp},          {5, stepIntakeOpen},   {6, stepIntakeClose}, {7, stepExhaustOpen},
    {8, stepExhaustClose}, {9, suspendAnimation},
};

}  // namespace

void startUp(Program& p) {
  checkPoint(p);
  clearScreen(p);
  checkPoint(p);
  selectGraphicsScreen(p);
  checkPoint(p);
  // Set before the loop below binds F10, so abandoning start-up with that key still leaves pi
  // ready for the engine.
  p.pi = 3.14159f;
  checkPoint(p);
  setKeyLegend(p, false);
  for (const KeyBinding& binding : kBindings) {
    checkPoint(p);
    setSoftKeyText(p, binding.key, "");
    enableKey(p, binding.key);
    // Picks the overload in program.h, which wraps a handler taking Program& for the machine's own
    // key table.
    bindKey(p, binding.key, binding.handler);
  }

  checkPoint(p);
  printText(p, "ENGINE ANIMATION PROGRAM", true);
  printText(p, "  A single-cylinder four-stroke engine in cross-section:", true);
  printText(p, "  piston, connecting rod, crank and valves through the four strokes,", true);
  printText(p, "  with the spark, the valve timing and the speed under your control.", true);
  printText(p, "  fourstroke " FOURSTROKE_VERSION, true);
  checkPoint(p);
  newLine(p);
  newLine(p);
  checkPoint(p);
  printText(p, "Hello, and welcome to the 4-stroke engine animation program", true);
  checkPoint(p);
  newLine(p);
  checkPoint(p);
  printText(p, "When the engine is running, you may decrease or increase the rpm", true);
  checkPoint(p);
  printText(p, "by typing the F1 or F2 keys.  You may advance or retard the spark by typing", true);
  checkPoint(p);
  printText(p, "the F3 or F4 keys.", true);
  checkPoint(p);
}

void showMenu(Program& p) {
  checkPoint(p);
  newLine(p);
  checkPoint(p);
  newLine(p);
  // Nothing in the loop breaks or returns; it is left by an exception that runProgram catches.
  for (;;) {
    checkPoint(p);
    printText(p, "What would you like to do (type number of choice)?", true);
    checkPoint(p);
    printText(p, "     1.  See the engine run.", true);
    checkPoint(p);
    printText(p, "     2.  End program.", true);
    const std::string key = pollKeyLoop(p);
    checkPoint(p);
    p.menuChoice = textToNumber(key);
    checkPoint(p);
    // A number outside 1 to 2 prints the menu again: 7 fails the first test, 0 the second.
    if (p.menuChoice > 2 || p.menuChoice < 1) continue;
    checkPoint(p);
    // There is no else, so choice 2 stays out of enterParameters only because endProgram does not
    // return.
    if (p.menuChoice == 2) endProgram(p);
    checkPoint(p);
    enterParameters(p);
  }
}

}  // namespace fourstroke
