// The animation: screen layout, frame loop, cycle events and the run-time controls.
#pragma once

#include "console/host.h"
#include "console/single.h"

namespace fourstroke {

struct Program;

// How long a step of the frame loop lasts: kStepDrawingUs, the time the drawing of a figure
// takes, plus kPassLengthUs for each pass of its busy-wait. The eleven speeds (1 to 1001
// passes) then run from about 100 steps a second down to about 11, with the default (501
// passes) at about 20.
inline constexpr Micros kStepDrawingUs = 10'000;
inline constexpr Micros kPassLengthUs = 80;
constexpr Micros stepLengthUs(Micros passes) {
  return kStepDrawingUs + passes * kPassLengthUs;
}

// The busy-wait's count: delayCounter from 0, plus 1 in single precision while it is at most
// delayCount. Returns the passes, delayCount + 1 for the values the program holds, and leaves
// the counter where the count stopped. From a delayCount of 2^24 on it never returns.
Micros countDelayPasses(Program& p);

// Lays out the animation screen and runs the frame loop; never returns.
void layOutAnimationScreen(Program& p);
// The running engine; left only through the F10 handler.
void runFrameLoop(Program& p);

void runCycleEvents(Program& p, Single crankAngle);
void openIntakeValve(Program& p);
void openExhaustValve(Program& p);
void closeValve(Program& p, Single valveX);
void flashSpark(Program& p);

// Run-time controls, bound at start-up and live on every screen.
void slowDown(Program& p);      // F1
void speedUp(Program& p);       // F2
void retardSpark(Program& p);   // F3
void advanceSpark(Program& p);  // F4
void showIgnition(Program& p);
void suspendAnimation(Program& p);  // F9
void returnToMenu(Program& p);      // F10

}  // namespace fourstroke
