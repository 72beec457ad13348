// Engine parameter entry: the run's defaults, then bore, stroke and rod length.
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {

// Clears the screen, puts the spark and valve timing back to their defaults, then reads the three
// engine dimensions and hands over to editValveTiming. The defaults come first because that editor
// shows them at once, and because Program would otherwise still hold angles stepped in an earlier
// run.
void enterParameters(Program& p) {
  ValveTiming& timing = p.valveTiming;
  checkPoint(p);
  clearScreen(p);
  checkPoint(p);
  p.ignitionAngle = 360;
  p.prevPistonY = 0;
  checkPoint(p);
  timing.intakeOpenAngle = 0;
  timing.intakeCloseAngle = 180;
  timing.exhaustOpenAngle = 540;
  // 720 and 0 are the same dead centre; the first F8 step takes 720 to 0, then -10, shown as 10 B
  // and stored as 710.
  timing.exhaustCloseAngle = 720;
  checkPoint(p);
  timing.intakeOpenSide = " ";
  timing.intakeCloseSide = " ";
  timing.exhaustOpenSide = " ";
  timing.exhaustCloseSide = " ";
  checkPoint(p);
  timing.intakeOpenOffset = 0;
  timing.intakeCloseOffset = 0;
  timing.exhaustOpenOffset = 0;
  timing.exhaustCloseOffset = 0;
  checkPoint(p);
  printText(p, "PLEASE ENTER YOUR ENGINE PARAMETERS:", true);
  checkPoint(p);
  newLine(p);
  p.geometry.bore = inputNumber(p, "BORE");
  checkPoint(p);
  newLine(p);
  p.geometry.stroke = inputNumber(p, "STROKE");
  checkPoint(p);
  newLine(p);
  p.geometry.rodLength = inputNumber(p, "CONNECTING ROD LENGTH");
  checkPoint(p);
  locateCursor(p, 25, 1);
  printText(p, "F5=Intake Open   F6=Intake Closed   F7=Exhaust Open   F8=Exhaust Closed", true);
  checkPoint(p);
  editValveTiming(p);
}

}  // namespace fourstroke
