// Drawing primitives at the sizes the frame loop uses for every 10 degrees of crank angle: the
// piston sprite (63 x 27) put by exclusive-or at a position that is not byte-aligned, a
// connecting rod's line and the crankshaft circle. Each is measured as the program has it and,
// as a baseline in the same run, in its plain form (tests/reference_drawing.h, "/plain").
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "../tests/reference_drawing.h"
#include "console/drawing.h"
#include "console/screen.h"

namespace fourstroke {
namespace {

using Put = void (*)(Screen&, int, int, std::span<const std::uint8_t>);
using Line = void (*)(Screen&, int, int, int, int, int);
using Circle = void (*)(Screen&, int, int, int, int);

void putPistonSprite(benchmark::State& state, Put put) {
  auto screen = std::make_unique<Screen>();
  drawBox(*screen, 1, 0, 61, 26, 3);
  drawBox(*screen, 0, 3, 62, 5, 3);
  drawCircle(*screen, 31, 13, 7, 3);
  std::array<std::uint8_t, spriteBytes(63, 27)> sprite{};
  captureSprite(*screen, 0, 0, 62, 26, sprite);
  screen->clear();
  for (auto _ : state) {
    put(*screen, 269, 101, sprite);
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK_CAPTURE(putPistonSprite, program, putSprite);
BENCHMARK_CAPTURE(putPistonSprite, plain, reference::putSprite);

void drawConnectingRod(benchmark::State& state, Line line) {
  auto screen = std::make_unique<Screen>();
  int colour = 3;
  for (auto _ : state) {
    line(*screen, 300, 114, 317, 171, colour);
    colour = 3 - colour;
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK_CAPTURE(drawConnectingRod, program, drawLine);
BENCHMARK_CAPTURE(drawConnectingRod, plain, reference::drawLine);

void drawCrankshaftCircle(benchmark::State& state, Circle circle) {
  auto screen = std::make_unique<Screen>();
  int colour = 3;
  for (auto _ : state) {
    circle(*screen, 300, 160, 24, colour);
    colour = 3 - colour;
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK_CAPTURE(drawCrankshaftCircle, program, drawCircle);
BENCHMARK_CAPTURE(drawCrankshaftCircle, plain, reference::drawCircle);

}  // namespace
}  // namespace fourstroke
