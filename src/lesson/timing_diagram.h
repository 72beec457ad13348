// The valve-timing diagram: the two crank turns as two rings (top dead centre at the top, the
// first turn outside, the second inside, clockwise), the intake's open arc just outside each
// ring and the exhaust's just inside, the overlap shaded between the rings, the spark, short
// tags at each event, a hand at the crank angle of the last step drawn; under it a 720-degree
// strip (the four strokes, the two valves' open bars, the spark, a cursor) and a readout.
//
// One drawing, two forms: the diagram is laid out once as a list of shapes (timingDiagram),
// which timingDiagramSvg writes as SVG text (the page, `diagram FILE.svg`) and
// rasteriseDiagram draws into a one-bit bitmap (`diagram FILE.png`, the window's --diagram),
// white on black as the program's own screen. In the SVG each event is an element with
// data-event (io, ic, eo, ec, spark) and data-angle (0-720, as the record has it); the hand
// carries data-crank; the svg element has the id timing-diagram and an accessible name that
// says the timing in words.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lesson/program_state.h"

namespace fourstroke {

// The diagram's own units: the SVG's viewBox, one pixel each in a bitmap at scale 1.
inline constexpr int kDiagramWidth = 420;
inline constexpr int kDiagramHeight = 640;

// The geometry the page needs to move the hand and the cursor itself at every step.
inline constexpr int kDiagramCentreX = 210;
inline constexpr int kDiagramCentreY = 250;
inline constexpr int kStripX = 44;          // the strip's 0 degrees
inline constexpr float kStripScale = 0.5f;  // units a degree

// The timing in words, for the diagram's accessible name: "Valve timing: the intake opens at
// 10 BTDC and closes at 40 ABDC, open 230 degrees; the exhaust ...; overlap 20 degrees; spark
// at 10 BTDC."
std::string timingDescription(const ProgramState& state);

// The degrees of crank angle during which both valves are open by the timing.
int overlapDegrees(const ProgramState& state);

// The diagram as a standalone SVG document (an <svg> element with its namespace).
std::string timingDiagramSvg(const ProgramState& state);

// A one-bit picture: rows top first, each (width + 7) / 8 bytes, bit 7 the leftmost pixel, a 1
// bit white (the screen's own packing).
struct DiagramBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;
  bool at(int x, int y) const {
    return (rows[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
};

// The diagram drawn at `scale` pixels a unit (text at the 8 x 8 font's size times the whole
// part of the scale, at least 1).
DiagramBitmap rasteriseDiagram(const ProgramState& state, float scale);

// The same pixels, for a display that draws the diagram at every step: what stands still is
// drawn once for a timing and a scale, and at each step only the hand, the cursor and the
// readout over a copy of it.
class DiagramRaster {
 public:
  const DiagramBitmap& draw(const ProgramState& state, float scale);

 private:
  std::array<int, 5> timing_{};
  float scale_ = 0;
  DiagramBitmap still_;
  DiagramBitmap shown_;
};

}  // namespace fourstroke
