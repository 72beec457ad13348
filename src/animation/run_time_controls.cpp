// Run-time controls: F1 and F2 change the speed and the gauge bar, F3 and F4 move the spark and
// show it on the ignition line, F9 pauses, F10 goes back to the menu.
//
// The handlers are bound at start-up and run at the check points of whatever screen is up, so
// they draw and print at their fixed places over whatever is there: the bar in columns
// 516-534 between rows 50 and 179, the ignition figures on row 2 in columns 64-69. Each has a
// check point on entry, before each step and before it returns; its own key is held while it
// runs, other keys' handlers run nested at those check points.
#include "animation/animation.h"
#include "console/drawing.h"
#include "console/key_events.h"
#include "console/single.h"
#include "console/text_console.h"
#include "program.h"

namespace fourstroke {

void slowDown(Program& p) {
  checkPoint(p);  // on entry
  checkPoint(p);
  p.delayCount = p.delayCount + 100;
  checkPoint(p);
  if (p.delayCount > 1000) p.delayCount = 1000;
  checkPoint(p);
  p.gaugeLevelY = p.delayCount * 0.13f + 50;
  // At the slowest speed row 179 stays lit as the shortest bar.
  checkPoint(p);
  if (p.delayCount == 1000) p.gaugeLevelY = 178;
  checkPoint(p);
  fillBox(p.console.screen, 516, 51, 534, roundToInt(p.gaugeLevelY), kBackground);
  checkPoint(p);
}

void speedUp(Program& p) {
  checkPoint(p);  // on entry
  checkPoint(p);
  p.delayCount = p.delayCount + (-100);
  checkPoint(p);
  if (p.delayCount < 0) p.delayCount = 0;
  checkPoint(p);
  p.gaugeLevelY = p.delayCount * 0.13f + 50;
  checkPoint(p);
  fillBox(p.console.screen, 516, 179, 534, roundToInt(p.gaugeLevelY), kForeground);
  checkPoint(p);
}

void retardSpark(Program& p) {
  checkPoint(p);  // on entry
  checkPoint(p);
  p.ignitionAngle = p.ignitionAngle + 10;
  checkPoint(p);
  if (p.ignitionAngle > 540) p.ignitionAngle = 540;
  checkPoint(p);
  showIgnition(p);
  checkPoint(p);
}

void advanceSpark(Program& p) {
  checkPoint(p);  // on entry
  checkPoint(p);
  p.ignitionAngle = p.ignitionAngle + (-10);
  checkPoint(p);
  if (p.ignitionAngle < 180) p.ignitionAngle = 180;
  checkPoint(p);
  showIgnition(p);
  checkPoint(p);
}

// The spark's distance from top dead centre, its sign blank in column 64, and the side letter
// in column 69: "A" after, "B" before, a blank on it.
void showIgnition(Program& p) {
  checkPoint(p);
  if (p.ignitionAngle > 360) p.ignitionSide.assign(1, 'A');
  checkPoint(p);
  if (p.ignitionAngle < 360) p.ignitionSide.assign(1, 'B');
  checkPoint(p);
  if (p.ignitionAngle == 360) p.ignitionSide.assign(1, ' ');
  checkPoint(p);
  p.ignitionOffset = absolute(p.ignitionAngle + (-360));
  checkPoint(p);
  locateCursor(p, 2, 64);
  printNumber(p, p.ignitionOffset, true);
  checkPoint(p);
  locateCursor(p, 2, 69);
  printText(p, p.ignitionSide, true);
  checkPoint(p);
}

// Waits for a key that is not a function key (those never reach the key queue) and drops it.
// The other keys' handlers run at the poll's check points meanwhile.
void suspendAnimation(Program& p) {
  checkPoint(p);
  pollKeyLoop(p);  // the key read is dropped
  checkPoint(p);
}

void returnToMenu(Program& p) {
  checkPoint(p);  // on entry
  checkPoint(p);
  clearScreen(p);
  checkPoint(p);
  abandonToMenu(p);
}

}  // namespace fourstroke
