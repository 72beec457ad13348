// What the timing diagram costs where it is drawn at every step: the window's --diagram draws
// it as pixels at the size of its place (1.14 units a pixel beside the picture on a 1920 x 1080
// display), the headless host and the page take it as SVG text; against the program's own
// step of 50 ms at the default speed.
#include <benchmark/benchmark.h>

#include "lesson/program_state.h"
#include "lesson/timing_diagram.h"

namespace {

fourstroke::ProgramState runningEngine(int crank) {
  fourstroke::ProgramState s;
  s.screen = fourstroke::ScreenShown::running;
  s.crank = crank;
  s.stepDrawn = true;
  s.intakeOpen = 710;
  s.intakeClose = 220;
  s.exhaustOpen = 500;
  s.exhaustClose = 10;
  s.spark = 350;
  s.speed = 6;
  return s;
}

void rasterised(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  int crank = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fourstroke::rasteriseDiagram(runningEngine(crank), scale));
    crank = (crank + 10) % 730;
  }
}
// 1.00: the headless host's PNG; 1.14: the window at 1920 x 1080; 2.00: a 4K display.
BENCHMARK(rasterised)->Arg(100)->Arg(114)->Arg(200)->Unit(benchmark::kMillisecond);

// The window's way, at every step: what stands still drawn once, what moves over it.
void rasterisedAStep(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  fourstroke::DiagramRaster raster;
  int crank = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(raster.draw(runningEngine(crank), scale).rows.data());
    crank = (crank + 10) % 730;
  }
}
BENCHMARK(rasterisedAStep)->Arg(114)->Arg(200)->Unit(benchmark::kMillisecond);

void svgText(benchmark::State& state) {
  int crank = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fourstroke::timingDiagramSvg(runningEngine(crank)));
    crank = (crank + 10) % 730;
  }
}
BENCHMARK(svgText)->Unit(benchmark::kMicrosecond);

void recordJson(benchmark::State& state) {
  int crank = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fourstroke::programStateJson(runningEngine(crank)));
    crank = (crank + 10) % 730;
  }
}
BENCHMARK(recordJson)->Unit(benchmark::kMicrosecond);

}  // namespace
