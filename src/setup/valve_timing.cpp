// The valve-timing editor: its screen, the four timing lines, and the F5-F8 handlers that move
// each valve event 10 degrees earlier, wrapping from 90 before its dead centre to 90 after it.
#include "animation/animation.h"
#include "engine/engine.h"
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {
namespace {

struct TimingLine {
  int row;
  const char* label;
  Single ValveTiming::*offset;
  std::string ValveTiming::*side;
  const char* reference;
};

constexpr TimingLine kTimingLines[] = {
    {12, "IO: ", &ValveTiming::intakeOpenOffset, &ValveTiming::intakeOpenSide, "TDC"},
    {13, "IC: ", &ValveTiming::intakeCloseOffset, &ValveTiming::intakeCloseSide, "BDC"},
    {14, "EO: ", &ValveTiming::exhaustOpenOffset, &ValveTiming::exhaustOpenSide, "BDC"},
    {15, "EC: ", &ValveTiming::exhaustCloseOffset, &ValveTiming::exhaustCloseSide, "TDC"},
};

// Prints a handler's new offset (from column 14) and side letter (column 18) on its row.
void printStep(Program& p, int row, Single offset, const std::string& side) {
  locateCursor(p, row, 14);
  printNumber(p, offset, true);
  locateCursor(p, row, 18);
  printText(p, side, true);
}

// The three tests that choose a side letter: before, after, or on the reference.
void chooseSide(Program& p, Single angle, Single reference, std::string& side) {
  checkPoint(p);
  if (angle < reference) side = "B";
  checkPoint(p);
  if (angle > reference) side = "A";
  checkPoint(p);
  if (angle == reference) side = " ";
}

}  // namespace

void editValveTiming(Program& p) {
  checkPoint(p);
  locateCursor(p, 9, 1);
  printText(p, "Set valve timing with keys F5-F8.  After setting valves,", true);
  printText(p, "press space bar to continue.", true);
  checkPoint(p);
  showValveTiming(p);
  for (;;) {
    checkPoint(p);
    if (!pollKey(p).empty()) break;
    waitForInput(p);
  }
  deriveEngineGeometry(p);
  buildEngineSprites(p);
  computeCrankTables(p);
  layOutAnimationScreen(p);
}

void showValveTiming(Program& p) {
  ValveTiming& timing = p.valveTiming;
  for (const TimingLine& line : kTimingLines) {
    checkPoint(p);
    locateCursor(p, line.row, 10);
    printText(p, line.label, false);
    printNumber(p, timing.*line.offset, false);
    locateCursor(p, line.row, 18);
    printText(p, timing.*line.side, false);
    printText(p, line.reference, true);
  }
  checkPoint(p);
}

void stepIntakeOpen(Program& p) {
  ValveTiming& timing = p.valveTiming;
  checkPoint(p);
  if (timing.intakeOpenAngle >= 630) timing.intakeOpenAngle = timing.intakeOpenAngle - 720;
  checkPoint(p);
  timing.intakeOpenAngle = timing.intakeOpenAngle - 10;
  checkPoint(p);
  if (timing.intakeOpenAngle < -90) timing.intakeOpenAngle = 90;
  chooseSide(p, timing.intakeOpenAngle, 0, timing.intakeOpenSide);
  checkPoint(p);
  timing.intakeOpenOffset = absolute(timing.intakeOpenAngle);
  printStep(p, 12, timing.intakeOpenOffset, timing.intakeOpenSide);
  checkPoint(p);
  if (timing.intakeOpenAngle < 0) timing.intakeOpenAngle = timing.intakeOpenAngle + 720;
  checkPoint(p);
}

void stepIntakeClose(Program& p) {
  ValveTiming& timing = p.valveTiming;
  checkPoint(p);
  timing.intakeCloseAngle = timing.intakeCloseAngle - 10;
  checkPoint(p);
  if (timing.intakeCloseAngle < 90) timing.intakeCloseAngle = 270;
  chooseSide(p, timing.intakeCloseAngle, 180, timing.intakeCloseSide);
  checkPoint(p);
  timing.intakeCloseOffset = absolute(timing.intakeCloseAngle - 180);
  printStep(p, 13, timing.intakeCloseOffset, timing.intakeCloseSide);
  checkPoint(p);
}

void stepExhaustOpen(Program& p) {
  ValveTiming& timing = p.valveTiming;
  checkPoint(p);
  timing.exhaustOpenAngle = timing.exhaustOpenAngle - 10;
  checkPoint(p);
  if (timing.exhaustOpenAngle < 450) timing.exhaustOpenAngle = 630;
  chooseSide(p, timing.exhaustOpenAngle, 540, timing.exhaustOpenSide);
  checkPoint(p);
  timing.exhaustOpenOffset = absolute(timing.exhaustOpenAngle - 540);
  printStep(p, 14, timing.exhaustOpenOffset, timing.exhaustOpenSide);
  checkPoint(p);
}

void stepExhaustClose(Program& p) {
  ValveTiming& timing = p.valveTiming;
  checkPoint(p);
  if (timing.exhaustCloseAngle > 540) timing.exhaustCloseAngle = timing.exhaustCloseAngle - 720;
  checkPoint(p);
  timing.exhaustCloseAngle = timing.exhaustCloseAngle - 10;
  checkPoint(p);
  if (timing.exhaustCloseAngle < -90) timing.exhaustCloseAngle = 90;
  chooseSide(p, timing.exhaustCloseAngle, 0, timing.exhaustCloseSide);
  checkPoint(p);
  timing.exhaustCloseOffset = absolute(timing.exhaustCloseAngle);
  printStep(p, 15, timing.exhaustCloseOffset, timing.exhaustCloseSide);
  checkPoint(p);
  if (timing.exhaustCloseAngle < 0) timing.exhaustCloseAngle = timing.exhaustCloseAngle + 720;
  checkPoint(p);
}

}  // namespace fourstroke
