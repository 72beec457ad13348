// Drawing primitives at the sizes the frame loop uses for every 10 degrees of crank angle: the
// piston sprite (63 x 27) put by exclusive-or at a position that is not byte-aligned, a
// connecting rod's line and the crankshaft circle.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "console/drawing.h"
#include "console/screen.h"

namespace fourstroke {
namespace {

void putPistonSprite(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  drawBox(*screen, 1, 0, 61, 26, 3);
  drawBox(*screen, 0, 3, 62, 5, 3);
  drawCircle(*screen, 31, 13, 7, 3);
  std::array<std::uint8_t, spriteBytes(63, 27)> sprite{};
  captureSprite(*screen, 0, 0, 62, 26, sprite);
  screen->clear();
  for (auto _ : state) {
    putSprite(*screen, 269, 101, sprite);
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK(putPistonSprite);

void drawConnectingRod(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  int colour = 3;
  for (auto _ : state) {
    drawLine(*screen, 300, 114, 317, 171, colour);
    colour = 3 - colour;
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK(drawConnectingRod);

void drawCrankshaftCircle(benchmark::State& state) {
  auto screen = std::make_unique<Screen>();
  int colour = 3;
  for (auto _ : state) {
    drawCircle(*screen, 300, 160, 24, colour);
    colour = 3 - colour;
    benchmark::DoNotOptimize(screen->bits.data());
  }
}
BENCHMARK(drawCrankshaftCircle);

}  // namespace
}  // namespace fourstroke
