// The frame loop: the running engine. Endless cycles of 73 steps, crank angle 0 to 720 in
// steps of 10; the step at 720 and the next at 0 show the same position.
//
// A step: wait by counting to delayCount; redraw the crankshaft circle; erase the previous
// piston (exclusive-or), crank arm and rod (colour 0), flashing the spark on the ignition
// angle while no piston is shown; put the new piston and draw the new crank arm and rod; keep
// the figure for the next erase; then the cycle events. F10 is held from just before the
// erase to just after the draw, so the menu is never entered with the figure half drawn.
// The count holds no check point and reads no clock; its passes and the step's drawing are
// passed as one sleep (stepLengthUs), in which the host takes input in.
#include <cmath>

#include "animation/animation.h"
#include "console/drawing.h"
#include "console/key_events.h"
#include "console/single.h"
#include "program.h"

namespace fourstroke {

namespace {

constexpr int kReturnKey = 10;  // F10

void busyWait(Program& p) {
  const Micros passes = countDelayPasses(p);
  p.host->sleepUntil(p, p.host->now() + stepLengthUs(passes));
}

void runStep(Program& p) {
  const EngineGeometry& g = p.geometry;
  const AnimationLayout& a = p.layout;
  const CrankTables& t = p.crankTables;
  Screen& s = p.console.screen;
  const int entry = CrankTables::index(p.crankAngle);

  checkPoint(p);
  busyWait(p);
  checkPoint(p);
  drawCircle(s, 300, roundToInt(a.crankCentreY), roundToInt(g.rodLength / 10), kForeground);
  checkPoint(p);
  p.pistonY = a.pistonBaseY - t.pinDistTable[entry];
  checkPoint(p);
  suspendKey(p, kReturnKey);

  // A prevPistonY of 0 means nothing is drawn yet: the first step of a run.
  checkPoint(p);
  if (!(p.prevPistonY == 0)) {
    checkPoint(p);
    putSprite(s, roundToInt(300 - g.bore * 0.5f), roundToInt(p.prevPistonY), p.pistonSprite);
    checkPoint(p);
    drawLine(s, 300, roundToInt(a.crankCentreY), roundToInt(p.prevCrankPinDx + 300),
             roundToInt(p.prevCrankPinDy + a.crankCentreY), kBackground);
    checkPoint(p);
    drawLine(s, roundToInt(p.prevCrankPinDx + 300), roundToInt(p.prevCrankPinDy + a.crankCentreY),
             300, roundToInt(g.pistonHeight * 0.5f + p.prevPistonY), kBackground);
    checkPoint(p);
    if (p.crankAngle == p.ignitionAngle) flashSpark(p);
  }

  checkPoint(p);
  putSprite(s, roundToInt(300 - g.bore * 0.5f), roundToInt(p.pistonY), p.pistonSprite);
  checkPoint(p);
  drawLine(s, 300, roundToInt(a.crankCentreY), roundToInt(t.crankPinDxTable[entry] + 300),
           roundToInt(t.crankPinDyTable[entry] + a.crankCentreY), kForeground);
  checkPoint(p);
  drawLine(s, roundToInt(t.crankPinDxTable[entry] + 300),
           roundToInt(t.crankPinDyTable[entry] + a.crankCentreY), 300,
           roundToInt(g.pistonHeight * 0.5f + p.pistonY), kForeground);
  checkPoint(p);
  enableKey(p, kReturnKey);

  checkPoint(p);
  p.prevCrankPinDx = t.crankPinDxTable[entry];
  checkPoint(p);
  p.prevCrankPinDy = t.crankPinDyTable[entry];
  checkPoint(p);
  p.prevPistonY = p.pistonY;
  checkPoint(p);
  runCycleEvents(p, p.crankAngle);
  p.host->frameStepCompleted(p);
}

}  // namespace

// In single precision every count up to 2^24 is exact, so for a limit below 2^24 the loop ends
// with the counter at floor(limit) + 1 after as many passes, and no sum can overflow; that is
// computed at once. A negative limit (or one that is not a number) allows no pass; -0 allows
// one, as 0 <= -0. From 2^24 on, 2^24 + 1 rounds back to 2^24: the counter stops there and the
// loop never ends, which is left to the loop itself.
Micros countDelayPasses(Program& p) {
  constexpr float kExactCounts = 16'777'216.0f;  // 2^24
  const Single limit = p.delayCount;
  p.delayCounter = 0;
  if (!(limit >= 0)) return 0;
  if (limit < kExactCounts) {
    p.delayCounter = std::floor(limit.value()) + 1.0f;
    return static_cast<Micros>(p.delayCounter.value());
  }
  Micros passes = 0;
  while (p.delayCounter <= limit) {
    p.delayCounter = p.delayCounter + 1;
    ++passes;
  }
  return passes;
}

void runFrameLoop(Program& p) {
  for (;;) {
    checkPoint(p);
    p.crankAngle = 0;
    for (;;) {
      runStep(p);
      checkPoint(p);
      p.crankAngle = p.crankAngle + 10;
      if (p.crankAngle > 720) break;
    }
  }
}

}  // namespace fourstroke
