// Cycle events: the stroke names at 0, 180, 360 and 540 degrees, the valves at the angles of
// ValveTiming, and the spark flash with its click at the ignition angle.
//
// A valve's image is moved between its closed and its open place by two exclusive-or puts of
// valveSprite. The shown state of each valve is kept (intakeValveShownOpen,
// exhaustValveShownOpen, set by the layout from the starting places it draws): an opening of a
// valve shown open, or a closing of one shown closed, leaves the image as it is. Without it, a
// timing change during the run that makes an angle jump over the crank (an event skipped or
// repeated) would swap the image the wrong way at every later event, and the valve would show
// open while it is closed for the rest of the run. With a timing that does not change while
// the engine runs, the openings and closings alternate and every event moves its image.
#include "animation/animation.h"
#include "console/drawing.h"
#include "console/key_events.h"
#include "console/single.h"
#include "console/text_console.h"
#include "console/tone.h"
#include "program.h"

namespace fourstroke {

namespace {

constexpr int kSparkRadius = 8;
constexpr int kSparkToneHz = 40;

void printStrokeName(Program& p, const char* name) {
  locateCursor(p, 6, 10);
  printText(p, name, true);
}

// Moves the valve image at x to its open or closed place, unless it is shown there already.
void moveValve(Program& p, Single x, bool& shownOpen, bool open) {
  checkPoint(p);
  if (shownOpen != open) {
    const AnimationLayout& a = p.layout;
    const Single fromY = open ? a.valveClosedY : a.valveOpenY;
    const Single toY = open ? a.valveOpenY : a.valveClosedY;
    putSprite(p.console.screen, roundToInt(x), roundToInt(fromY), p.valveSprite);
    checkPoint(p);
    putSprite(p.console.screen, roundToInt(x), roundToInt(toY), p.valveSprite);
    shownOpen = open;
  }
  checkPoint(p);
}

}  // namespace

void runCycleEvents(Program& p, Single crankAngle) {
  const ValveTiming& v = p.valveTiming;

  checkPoint(p);
  if (crankAngle == 0) printStrokeName(p, "INTAKE        ");
  checkPoint(p);
  if (crankAngle == v.intakeOpenAngle) openIntakeValve(p);
  checkPoint(p);
  if (crankAngle == v.intakeCloseAngle) closeValve(p, p.layout.intakeValveX);
  checkPoint(p);
  if (crankAngle == 180) printStrokeName(p, "COMPRESSION");
  checkPoint(p);
  if (crankAngle == 360) printStrokeName(p, "EXPANSION  ");
  checkPoint(p);
  if (crankAngle == v.exhaustOpenAngle) openExhaustValve(p);
  checkPoint(p);
  if (crankAngle == 540) printStrokeName(p, "EXHAUST     ");
  checkPoint(p);
  if (crankAngle == v.exhaustCloseAngle) closeValve(p, p.layout.exhaustValveX);
}

void openIntakeValve(Program& p) {
  moveValve(p, p.layout.intakeValveX, p.intakeValveShownOpen, true);
}

void openExhaustValve(Program& p) {
  moveValve(p, p.layout.exhaustValveX, p.exhaustValveShownOpen, true);
}

// The valve at x. Where both valves stand at one x (an engine of no bore), the one shown open.
void closeValve(Program& p, Single valveX) {
  const bool intake = valveX == p.layout.intakeValveX &&
                      (!(valveX == p.layout.exhaustValveX) || p.intakeValveShownOpen);
  moveValve(p, valveX, intake ? p.intakeValveShownOpen : p.exhaustValveShownOpen, false);
}

// The flash shows only between its two circles; the colour-0 circle also clears the block's
// pixels on its outline for good, as the block is not redrawn while the engine runs.
void flashSpark(Program& p) {
  Screen& s = p.console.screen;
  checkPoint(p);  // on entry
  checkPoint(p);
  drawCircle(s, 300, roundToInt(p.layout.sparkY), kSparkRadius, kForeground);
  checkPoint(p);
  drawCircle(s, 300, roundToInt(p.layout.sparkY), kSparkRadius, kBackground);
  checkPoint(p);
  playTone(p, kSparkToneHz, 1);
  checkPoint(p);
}

}  // namespace fourstroke
