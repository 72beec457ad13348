// Geometry derivation and screen fitting: the entered bore, stroke and rod length become the
// engine's dimensions in pixels, shrunk by one factor where the engine would not fit.
//
// One entered unit is 10 vertical or 24 horizontal pixels (x 120, then / 5). The height fit
// brings the total height down to 150 pixels, the width fit the total width down to 600; each
// scales eight dimensions by one shared divisor, so the drawing keeps its shape. Every step is
// a program step: a check point stands before each assignment and each test.
#include "console/key_events.h"
#include "engine/engine.h"
#include "program.h"

namespace fourstroke {

void deriveEngineGeometry(Program& p) {
  EngineGeometry& g = p.geometry;

  checkPoint(p);
  g.stroke = g.stroke * 10;
  checkPoint(p);
  g.bore = g.bore * 120 / 5;
  checkPoint(p);
  g.pistonHeight = g.bore * 5 / 12;
  checkPoint(p);
  g.headHeight = g.bore * 0.25f;
  checkPoint(p);
  g.rodLength = g.rodLength * 10;
  checkPoint(p);
  g.cylinderLength = g.headHeight / 3 + g.stroke + g.pistonHeight;
  checkPoint(p);
  g.wallThickness = g.bore / 25;
  checkPoint(p);
  g.deckThickness = g.bore / 20;
  checkPoint(p);
  g.totalHeight = g.headHeight * 2.5f + g.deckThickness + g.cylinderLength + g.rodLength;

  // Height fit: all eight share the one divisor totalHeight, which stays as it is.
  checkPoint(p);
  if (g.totalHeight > 150) {
    checkPoint(p);
    g.headHeight = g.headHeight * 150 / g.totalHeight;
    checkPoint(p);
    g.deckThickness = g.deckThickness * 150 / g.totalHeight;
    checkPoint(p);
    g.rodLength = g.rodLength * 150 / g.totalHeight;
    checkPoint(p);
    g.bore = g.bore * 150 / g.totalHeight;
    checkPoint(p);
    g.pistonHeight = g.pistonHeight * 150 / g.totalHeight;
    checkPoint(p);
    g.cylinderLength = g.cylinderLength * 150 / g.totalHeight;
    checkPoint(p);
    g.stroke = g.stroke * 150 / g.totalHeight;
    checkPoint(p);
    g.wallThickness = g.wallThickness * 150 / g.totalHeight;
  }

  checkPoint(p);
  g.totalWidth = g.wallThickness * 2 + g.bore;

  // Width fit: likewise with the divisor totalWidth.
  checkPoint(p);
  if (g.totalWidth > 600) {
    checkPoint(p);
    g.headHeight = g.headHeight * 600 / g.totalWidth;
    checkPoint(p);
    g.deckThickness = g.deckThickness * 600 / g.totalWidth;
    checkPoint(p);
    g.rodLength = g.rodLength * 600 / g.totalWidth;
    checkPoint(p);
    g.bore = g.bore * 600 / g.totalWidth;
    checkPoint(p);
    g.pistonHeight = g.pistonHeight * 600 / g.totalWidth;
    checkPoint(p);
    g.stroke = g.stroke * 600 / g.totalWidth;
    checkPoint(p);
    g.wallThickness = g.wallThickness * 600 / g.totalWidth;
    checkPoint(p);
    g.cylinderLength = g.cylinderLength * 600 / g.totalWidth;
  }

  // The positions inside the block, from the fitted dimensions.
  checkPoint(p);
  g.intakePortX = (g.bore * 0.5f + g.wallThickness) * 0.5f;
  checkPoint(p);
  g.exhaustPortX = g.bore * 0.75f + g.wallThickness * 1.5f;
  checkPoint(p);
  g.cylinderCentreX = g.bore * 0.5f + g.wallThickness;
  checkPoint(p);
  g.crankRadius = g.stroke * 0.5f;
}

}  // namespace fourstroke
