// Crank-angle tables: for every 10 degrees over two crank turns, the distance from the crank
// centre up to the wrist pin and the crank pin's offsets from the crank centre.
//
// One crank turn (0 to 360 degrees, 37 steps) is computed and copied to the entries one turn
// later; the step for 360 writes entries 360 and 720. The angle just finished is shown on the
// progress line "COMPUTING       DEGREES", its sign blank in column 30. A rod shorter than the
// crank throw fails in the square root ("Illegal function call"), a rod rise of exactly 0 in
// the division ("Division by zero"). Each sub-step is a program step with its check point.
#include "console/key_events.h"
#include "console/single.h"
#include "console/text_console.h"
#include "engine/engine.h"
#include "program.h"

namespace fourstroke {

void computeCrankTables(Program& p) {
  const EngineGeometry& g = p.geometry;
  CrankTables& t = p.crankTables;

  checkPoint(p);
  clearScreen(p);
  checkPoint(p);
  locateCursor(p, 5, 20);
  printText(p, "COMPUTING       DEGREES", true);

  checkPoint(p);
  p.crankAngle = 0;
  while (!(p.crankAngle > 360)) {
    // theta runs half a turn ahead of the crank angle.
    checkPoint(p);
    const Single theta = p.crankAngle * p.pi / 180 + p.pi;
    checkPoint(p);
    const Single pinLateral = sine(theta) * g.crankRadius;
    checkPoint(p);
    const Single rodRise = squareRoot(power(g.rodLength, 2) - power(pinLateral, 2));
    checkPoint(p);
    const Single rodAngle = arctangent(pinLateral / rodRise);
    const int entry = CrankTables::index(p.crankAngle);
    const int entryOneTurnLater = CrankTables::index(p.crankAngle + 360);
    checkPoint(p);
    t.pinDistTable[entry] = (-g.crankRadius) * cosine(theta) + cosine(rodAngle) * g.rodLength;
    t.pinDistTable[entryOneTurnLater] = t.pinDistTable[entry];
    checkPoint(p);
    t.crankPinDxTable[entry] = cosine(p.pi * 0.5f + theta) * g.crankRadius * 12 / 5;
    t.crankPinDxTable[entryOneTurnLater] = t.crankPinDxTable[entry];
    checkPoint(p);
    t.crankPinDyTable[entry] = sine(p.pi * 0.5f + theta) * g.crankRadius;
    t.crankPinDyTable[entryOneTurnLater] = t.crankPinDyTable[entry];
    checkPoint(p);
    locateCursor(p, 5, 30);
    printNumber(p, p.crankAngle, true);
    checkPoint(p);
    p.crankAngle = p.crankAngle + 10;
  }
}

}  // namespace fourstroke
