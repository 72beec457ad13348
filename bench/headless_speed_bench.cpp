// Headless speed: steps of the running engine per CPU second, the real program on the headless
// host in this process, at the default speed and at the fastest.
//
// Each iteration runs the program from its start through a script: the menu, the engine of the
// README (bore 3, stroke 3, rod 6, piston 63 x 27), F2 five times for the fastest speed, then
// kSteps steps. Its CPU time (this thread's) covers all of it, start-up and set-up included.
//
// The baseline, measured in the same run: the same program with the drawing primitives, the
// busy-wait's count and roundToInt in their plain form (tests/reference_drawing.h). Those cannot
// be swapped into the program, so after each run the benchmark replays the frame loop's calls of
// that run, step by step from a record of it (the same count, circle, piston puts and lines at
// the same places), once through the program's primitives and once through the plain ones, and
// adds the difference to the program's own time. The valves' puts at the cycle events are left
// out of the replay, so the baseline is a little faster than the plain program would be.
// Counters:
//   steps_per_cpu_s           the program as it is
//   baseline_steps_per_cpu_s  the program with the plain primitives
//   speedup                   the ratio of the two
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../tests/reference_drawing.h"
#include "animation/animation.h"
#include "console/drawing.h"
#include "console/single.h"
#include "hosts/headless/headless_host.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke {
namespace {

constexpr long long kSteps = 20'000;

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the frame loop drew in one step.
struct StepRecord {
  Single delayCount;
  Single pistonY;
  Single crankPinDx;
  Single crankPinDy;
};

// The headless host, keeping a record of every completed step.
class RecordingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void frameStepCompleted(Machine& m) override {
    const auto& p = static_cast<const Program&>(m);  // the machine the program runs on
    steps.push_back({p.delayCount, p.pistonY, p.prevCrankPinDx, p.prevCrankPinDy});
    HeadlessHost::frameStepCompleted(m);
  }
  std::vector<StepRecord> steps;
};

struct Run {
  std::unique_ptr<RecordingHost> host;
  std::unique_ptr<Program> program;
};

Run runProgram(const std::string& script) {
  auto parsed = parseScript(script);
  Run run;
  run.host = std::make_unique<RecordingHost>(std::get<Script>(std::move(parsed)), false);
  run.program = std::make_unique<Program>();
  run.program->host = run.host.get();
  runProgram(*run.program);
  return run;
}

// The program's primitives, and the plain ones.
struct ProgramPrimitives {
  static Micros count(Program& p) { return countDelayPasses(p); }
  static int round(Single v) { return roundToInt(v); }
  static void put(Screen& s, int x, int y, const Program& p) { putSprite(s, x, y, p.pistonSprite); }
  static void line(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    drawLine(s, x1, y1, x2, y2, colour);
  }
  static void circle(Screen& s, int x, int y, int radius, int colour) {
    drawCircle(s, x, y, radius, colour);
  }
};

struct PlainPrimitives {
  static Micros count(Program& p) {
    return reference::countDelayPasses(p.delayCount, p.delayCounter);
  }
  static int round(Single v) { return reference::roundToInt(v); }
  static void put(Screen& s, int x, int y, const Program& p) {
    reference::putSprite(s, x, y, p.pistonSprite);
  }
  static void line(Screen& s, int x1, int y1, int x2, int y2, int colour) {
    reference::drawLine(s, x1, y1, x2, y2, colour);
  }
  static void circle(Screen& s, int x, int y, int radius, int colour) {
    reference::drawCircle(s, x, y, radius, colour);
  }
};

// The frame loop's drawing of the recorded steps, as runStep makes it, on the run's own screen;
// returns its CPU seconds.
template <typename P>
double replay(Program& p, const std::vector<StepRecord>& steps) {
  const EngineGeometry& g = p.geometry;
  const AnimationLayout& a = p.layout;
  Screen& s = p.console.screen;
  Micros passes = 0;
  const double start = threadCpuSeconds();
  for (std::size_t n = 0; n < steps.size(); ++n) {
    const StepRecord& step = steps[n];
    p.delayCount = step.delayCount;
    passes += P::count(p);
    P::circle(s, 300, P::round(a.crankCentreY), P::round(g.rodLength / 10), kForeground);
    if (n > 0) {
      const StepRecord& before = steps[n - 1];
      P::put(s, P::round(300 - g.bore * 0.5f), P::round(before.pistonY), p);
      P::line(s, 300, P::round(a.crankCentreY), P::round(before.crankPinDx + 300),
              P::round(before.crankPinDy + a.crankCentreY), kBackground);
      P::line(s, P::round(before.crankPinDx + 300), P::round(before.crankPinDy + a.crankCentreY),
              300, P::round(g.pistonHeight * 0.5f + before.pistonY), kBackground);
    }
    P::put(s, P::round(300 - g.bore * 0.5f), P::round(step.pistonY), p);
    P::line(s, 300, P::round(a.crankCentreY), P::round(step.crankPinDx + 300),
            P::round(step.crankPinDy + a.crankCentreY), kForeground);
    P::line(s, P::round(step.crankPinDx + 300), P::round(step.crankPinDy + a.crankCentreY), 300,
            P::round(g.pistonHeight * 0.5f + step.pistonY), kForeground);
  }
  benchmark::DoNotOptimize(passes);
  benchmark::DoNotOptimize(s.bits.data());
  return threadCpuSeconds() - start;
}

// state.range(0): F2 presses before the steps, 0 for the default speed, 5 for the fastest.
void headlessSteps(benchmark::State& state) {
  std::string script = "type 1\ntype 3<Enter>3<Enter>6<Enter>\ntype <Space>\n";
  for (int i = 0; i < state.range(0); ++i) script += "type <F2>\n";
  script += "steps " + std::to_string(kSteps) + "\n";

  double programSeconds = 0;
  double replaySeconds = 0;
  double plainReplaySeconds = 0;
  double steps = 0;
  for (auto _ : state) {
    const double start = threadCpuSeconds();
    Run run = runProgram(script);
    programSeconds += threadCpuSeconds() - start;
    state.PauseTiming();
    steps += static_cast<double>(run.host->steps.size());
    replaySeconds += replay<ProgramPrimitives>(*run.program, run.host->steps);
    plainReplaySeconds += replay<PlainPrimitives>(*run.program, run.host->steps);
    state.ResumeTiming();
  }
  const double baselineSeconds = programSeconds + plainReplaySeconds - replaySeconds;
  state.counters["steps_per_cpu_s"] = steps / programSeconds;
  state.counters["baseline_steps_per_cpu_s"] = steps / baselineSeconds;
  state.counters["speedup"] = baselineSeconds / programSeconds;
}
BENCHMARK(headlessSteps)->ArgName("f2_presses")->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fourstroke
