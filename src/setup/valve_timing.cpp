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
  pollKeyLoop(p);  // any key goes on; its text is not used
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

namespace {

// Whether a stored angle of an event around top dead centre lies before it. The exhaust close
// also counts its default, 720, so that it steps back from 0.
bool intakeOpenBeforeTopDeadCentre(Single angle) {
  return angle >= 630;
}
bool exhaustCloseBeforeTopDeadCentre(Single angle) {
  return angle > 540;
}

// An event around top dead centre (intake open, exhaust close), stored as 0 to 90 after it or
// 630 to 710 before it: an angle before it is first taken as negative, then stepped, wrapped
// from -90 to 90, shown, and stored again in the 0-720 convention.
void stepAroundTopDeadCentre(Program& p, Single& angle, std::string& side, Single& offset, int row,
                             bool (*beforeTopDeadCentre)(Single)) {
  checkPoint(p);
  if (beforeTopDeadCentre(angle)) angle = angle - 720;
  checkPoint(p);
  angle = angle - 10;
  checkPoint(p);
  if (angle < -90) angle = 90;
  chooseSide(p, angle, 0, side);
  checkPoint(p);
  offset = absolute(angle);
  printStep(p, row, offset, side);
  checkPoint(p);
  if (angle < 0) angle = angle + 720;
  checkPoint(p);
}

// An event around a bottom dead centre (intake close at 180, exhaust open at 540): stepped,
// wrapped from 90 before the reference to 90 after it, and shown.
void stepAroundBottomDeadCentre(Program& p, Single& angle, std::string& side, Single& offset,
                                int row, Single reference) {
  checkPoint(p);
  angle = angle - 10;
  checkPoint(p);
  if (angle < reference - 90) angle = reference + 90;
  chooseSide(p, angle, reference, side);
  checkPoint(p);
  offset = absolute(angle - reference);
  printStep(p, row, offset, side);
  checkPoint(p);
}

}  // namespace

void stepIntakeOpen(Program& p) {
  ValveTiming& t = p.valveTiming;
  stepAroundTopDeadCentre(p, t.intakeOpenAngle, t.intakeOpenSide, t.intakeOpenOffset, 12,
                          intakeOpenBeforeTopDeadCentre);
}

void stepIntakeClose(Program& p) {
  ValveTiming& t = p.valveTiming;
  stepAroundBottomDeadCentre(p, t.intakeCloseAngle, t.intakeCloseSide, t.intakeCloseOffset, 13,
                             180);
}

void stepExhaustOpen(Program& p) {
  ValveTiming& t = p.valveTiming;
  stepAroundBottomDeadCentre(p, t.exhaustOpenAngle, t.exhaustOpenSide, t.exhaustOpenOffset, 14,
                             540);
}

void stepExhaustClose(Program& p) {
  ValveTiming& t = p.valveTiming;
  stepAroundTopDeadCentre(p, t.exhaustCloseAngle, t.exhaustCloseSide, t.exhaustCloseOffset, 15,
                          exhaustCloseBeforeTopDeadCentre);
}

}  // namespace fourstroke
