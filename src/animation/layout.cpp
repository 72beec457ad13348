// The animation screen: its fixed texts and gauge, the block and both valves in their starting
// places, and the positions of every figure, computed once per run; then the frame loop.
//
// The whole engine hangs on the vertical axis x = 300: the block's cylinder axis, the piston's
// middle, the spark and the crankshaft centre. Positions are kept in single precision and
// rounded only when handed to a drawing. Each numbered step is a program step with its check
// point; the ignition line and the two valve labels are each printed in one step.
#include "animation/animation.h"
#include "console/drawing.h"
#include "console/key_events.h"
#include "console/single.h"
#include "console/text_console.h"
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {

namespace {

// The ignition line on row 2, columns 59-72: "IGN:  ", the spark's distance from top dead
// centre, the side letter in column 69 and "TDC". At the default angle 360 it reads 0 with a
// blank letter, the number's sign blank in column 65. A spark moved with F3 or F4 before the
// screen was laid out is shown by showIgnition, as those keys show it, so that the line tells
// the angle the spark really fires at rather than 0.
void printIgnitionLine(Program& p) {
  locateCursor(p, 2, 59);
  if (p.ignitionAngle == 360) {
    printText(p, "IGN:  ", false);
    printNumber(p, 0, false);
    printText(p, " ", false);
    printText(p, p.ignitionSide, false);
    printText(p, "TDC", true);
    return;
  }
  printText(p, "IGN:       TDC", true);  // columns 59-72; showIgnition fills 64-69
  showIgnition(p);
}

}  // namespace

void layOutAnimationScreen(Program& p) {
  const EngineGeometry& g = p.geometry;
  AnimationLayout& a = p.layout;
  Screen& s = p.console.screen;

  checkPoint(p);
  clearScreen(p);
  checkPoint(p);
  p.delayCount = 500;
  checkPoint(p);
  a.blockX = (300 - g.bore * 0.5f) - g.wallThickness;
  checkPoint(p);
  a.blockY = 80 - (((g.headHeight + g.deckThickness) + g.cylinderLength) + g.rodLength) * 0.5f;
  checkPoint(p);
  a.sparkY = (((g.headHeight / 5) + a.blockY) + g.headHeight) + g.deckThickness;

  // Ending the legend's line on row 25 scrolls the still empty rows 1-24.
  checkPoint(p);
  locateCursor(p, 25, 1);
  printText(p, " F1=SLOW   F2=FAST   F3=RETARD   F4=ADVANCE   F9=SUSPEND  F10=RETURN", true);
  checkPoint(p);
  p.ignitionSide.assign(1, ' ');
  checkPoint(p);
  printIgnitionLine(p);
  checkPoint(p);
  showValveTiming(p);
  checkPoint(p);
  locateCursor(p, 3, 31);
  printText(p, "I", true);
  locateCursor(p, 3, 45);
  printText(p, "E", true);
  checkPoint(p);
  locateCursor(p, 5, 65);
  printText(p, "RPM", true);

  // The speed gauge: its frame and the lit bar from the level down to row 179.
  checkPoint(p);
  drawBox(s, 515, 50, 535, 180, kForeground);
  checkPoint(p);
  p.gaugeLevelY = p.delayCount * 0.13f + 50;
  checkPoint(p);
  fillBox(s, 516, roundToInt(p.gaugeLevelY), 534, 179, kForeground);

  checkPoint(p);
  putSprite(s, roundToInt(a.blockX), roundToInt(a.blockY), p.blockSprite);
  checkPoint(p);
  a.valveClosedY = (((a.blockY - g.bore / 75) - (g.bore * 2) / 5) + g.headHeight) + g.deckThickness;
  checkPoint(p);
  a.valveOpenY = (g.headHeight / 5) + a.valveClosedY;
  checkPoint(p);
  a.intakeValveX = (a.blockX - g.bore / 10) + g.intakePortX;
  checkPoint(p);
  a.exhaustValveX = (a.blockX - g.bore / 10) + g.exhaustPortX;

  // Each valve as it stands at crank angle 0: the intake still open from an opening before
  // top dead centre, the exhaust still open when it closes after it. The cycle events keep the
  // shown state from here on.
  checkPoint(p);
  p.intakeValveShownOpen = p.valveTiming.intakeOpenAngle > 540;
  putSprite(s, roundToInt(a.intakeValveX),
            roundToInt(p.intakeValveShownOpen ? a.valveOpenY : a.valveClosedY), p.valveSprite);
  checkPoint(p);
  p.exhaustValveShownOpen = p.valveTiming.exhaustCloseAngle < 180;
  putSprite(s, roundToInt(a.exhaustValveX),
            roundToInt(p.exhaustValveShownOpen ? a.valveOpenY : a.valveClosedY), p.valveSprite);

  checkPoint(p);
  a.crankCentreY = (((((a.blockY - g.pistonHeight * 0.5f) + g.headHeight) + g.deckThickness) +
                     g.cylinderLength) -
                    g.crankRadius) +
                   g.rodLength;
  checkPoint(p);
  a.pistonBaseY = a.crankCentreY - g.pistonHeight * 0.5f;

  checkPoint(p);
  runFrameLoop(p);
}

}  // namespace fourstroke
