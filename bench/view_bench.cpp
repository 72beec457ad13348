// What a look costs (FrameView::look, view.h), after a change the size of one sprite and after
// a change of the whole screen, so that the two can be compared in the same run: a look reads
// only the bytes the screen touched since the frame on show (and those on show because they
// flashed), so the first should cost a small part of the second.
//
// Each iteration changes the screen (not timed) and then looks a second later, when a frame is
// due, so that every look also presents and works out the rectangle it changed (changedRect).
//   sprite       the piston sprite (63 x 27) put by exclusive-or at a place that is not
//                byte-aligned, as the running engine does at every step
//   whole_screen a screen-sized sprite put by exclusive-or: every byte changes
// Counters: bytes_touched, the bytes of the box the screen touched before each look.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/drawing.h"
#include "console/screen.h"
#include "console/view.h"

namespace fourstroke {
namespace {

// A sprite of width x height pixels of an irregular pattern.
std::vector<std::uint8_t> patternSprite(int width, int height) {
  auto screen = std::make_unique<Screen>();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) screen->setPixel(x, y, (x * 7 + y * 13) % 5 == 0);
  }
  std::vector<std::uint8_t> sprite(static_cast<std::size_t>(spriteBytes(width, height)));
  captureSprite(*screen, 0, 0, width - 1, height - 1, sprite);
  return sprite;
}

void lookAfterChange(benchmark::State& state, int width, int height, int x, int y) {
  const std::vector<std::uint8_t> sprite = patternSprite(width, height);
  auto screen = std::make_unique<Screen>();
  auto view = std::make_unique<FrameView>();
  Micros t = 0;
  view->look(*screen, t);
  double touched = 0;
  for (auto _ : state) {
    putSprite(*screen, x, y, sprite);
    const ByteBox box = screen->touched;
    touched = static_cast<double>((box.bottom - box.top) * (box.right - box.left));
    t += 1'000'000;
    const auto start = std::chrono::steady_clock::now();
    bool shown = view->look(*screen, t);  // not const: benchmark 1.8 deprecates a const one
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(shown);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["bytes_touched"] = touched;
}
BENCHMARK_CAPTURE(lookAfterChange, sprite, 63, 27, 269, 101)->UseManualTime();
BENCHMARK_CAPTURE(lookAfterChange, whole_screen, kScreenWidth, kScreenHeight, 0, 0)
    ->UseManualTime();

}  // namespace
}  // namespace fourstroke
