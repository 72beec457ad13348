// Engine sprites: the cylinder block, the piston and a poppet valve, each drawn at the top left
// of a cleared screen and captured as a sprite that the animation puts by exclusive-or.
//
// B bore, W wall thickness, H head height, D deck thickness, L cylinder length, P piston
// height; Xi, Xe the port centres and Xc the cylinder axis, measured from the block's left
// edge. Each coordinate is formed in single precision and rounded on its own just before the
// call. The valve picture stays on the screen until the crank tables clear it. Each clear,
// drawing and capture is a program step with its check point.
#include "console/drawing.h"
#include "console/key_events.h"
#include "console/single.h"
#include "console/text_console.h"
#include "engine/engine.h"
#include "program.h"

namespace fourstroke {

namespace {

// A port through the deck plate, centred on x: its two sides, then the plate's edges between
// them erased.
void drawPort(Program& p, Single x) {
  const EngineGeometry& g = p.geometry;
  Screen& s = p.console.screen;
  const Single B = g.bore;
  const Single H = g.headHeight;
  const Single D = g.deckThickness;
  checkPoint(p);
  drawBox(s, roundToInt(x - B / 10), roundToInt(H), roundToInt(B / 10 + x), roundToInt(H + D),
          kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(x - B / 10 + 1), roundToInt(H), roundToInt(B / 10 + x - 1),
          roundToInt(H + D), kBackground);
}

void drawBlock(Program& p) {
  const EngineGeometry& g = p.geometry;
  Screen& s = p.console.screen;
  const Single B = g.bore;
  const Single W = g.wallThickness;
  const Single H = g.headHeight;
  const Single D = g.deckThickness;
  const Single L = g.cylinderLength;
  const Single Xi = g.intakePortX;
  const Single Xe = g.exhaustPortX;
  const Single Xc = g.cylinderCentreX;

  // The deck plate and the two cylinder walls.
  checkPoint(p);
  drawBox(s, 0, roundToInt(H), roundToInt(W * 2 + B), roundToInt(H + D), kForeground);
  checkPoint(p);
  drawBox(s, 0, roundToInt(H + D), roundToInt(W), roundToInt(H + D + L), kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(W + B), roundToInt(H + D), roundToInt(W * 2 + B), roundToInt(H + D + L),
          kForeground);

  drawPort(p, Xi);
  drawPort(p, Xe);

  // The spark plug: through the plate, hexagon, insulator, terminal and the hooked electrode.
  checkPoint(p);
  drawBox(s, roundToInt(Xc - B / 20), roundToInt(H), roundToInt(B / 20 + Xc), roundToInt(H + D),
          kBackground);
  checkPoint(p);
  drawBox(s, roundToInt(Xc - B / 20), roundToInt(H - 1), roundToInt(B / 20 + Xc),
          roundToInt(H + D + 1), kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(Xc - B / 13), roundToInt(H * 4 / 5), roundToInt(B / 13 + Xc),
          roundToInt(H * 19 / 20), kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(Xc - B / 22), roundToInt(H / 6), roundToInt(B / 22 + Xc),
          roundToInt(H * 4 / 5), kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(Xc - B / 30), 0, roundToInt(B / 30 + Xc), roundToInt(H / 6), kForeground);
  checkPoint(p);
  drawBox(s, roundToInt(Xc), roundToInt(H + D + 1), roundToInt(B / 20 + Xc),
          roundToInt(H / 5 + H + D), kForeground);
  checkPoint(p);
  drawLine(s, roundToInt(Xc), roundToInt(H + D + 3), roundToInt(Xc), roundToInt(H / 5 + H + D - 1),
           kBackground);

  checkPoint(p);
  captureSprite(s, 0, 0, roundToInt(W * 2 + B), roundToInt(L / 6 + L + H + D), p.blockSprite);
}

void drawPiston(Program& p) {
  const EngineGeometry& g = p.geometry;
  Screen& s = p.console.screen;
  const Single B = g.bore;
  const Single P = g.pistonHeight;

  checkPoint(p);
  drawBox(s, 1, 0, roundToInt(B - 2), roundToInt(P), kForeground);
  // The hollow underside, open at the bottom.
  checkPoint(p);
  drawBox(s, 6, roundToInt(P - 5), roundToInt(B - 7), roundToInt(P), kForeground);
  checkPoint(p);
  drawLine(s, 6, roundToInt(P), roundToInt(B - 7), roundToInt(P), kBackground);
  // The two ring grooves, one pixel wider than the piston on each side.
  checkPoint(p);
  drawBox(s, 0, roundToInt(P / 7), roundToInt(B - 1), roundToInt(P / 7 + 2), kForeground);
  checkPoint(p);
  drawBox(s, 0, roundToInt(P / 5), roundToInt(B - 1), roundToInt(P / 5 + 2), kForeground);
  // The wrist pin.
  checkPoint(p);
  drawCircle(s, roundToInt(B * 0.5f), roundToInt(P * 0.5f), roundToInt(P * 0.25f), kForeground);

  checkPoint(p);
  captureSprite(s, 0, 0, roundToInt(B), roundToInt(P), p.pistonSprite);
}

void drawValve(Program& p) {
  const Single B = p.geometry.bore;
  Screen& s = p.console.screen;

  // The stem, then the head.
  checkPoint(p);
  drawBox(s, roundToInt(B / 10 - B / 50), 0, roundToInt(B / 10 + B / 50), roundToInt(B * 2 / 5),
          kForeground);
  checkPoint(p);
  drawBox(s, 0, roundToInt(B * 2 / 5), roundToInt(B / 5), roundToInt(B * 2 / 5 + B / 75),
          kForeground);

  checkPoint(p);
  captureSprite(s, 0, 0, roundToInt(B / 5), roundToInt(B * 2 / 5 + B / 75), p.valveSprite);
}

}  // namespace

void buildEngineSprites(Program& p) {
  checkPoint(p);
  clearScreen(p);
  drawBlock(p);
  checkPoint(p);
  clearScreen(p);
  drawPiston(p);
  checkPoint(p);
  clearScreen(p);
  drawValve(p);
}

}  // namespace fourstroke
