// The animation: the layout of the screen, the frame loop and the cycle events.
//
// The engine runs on a small host of the test's own (StepHost) that counts the frame loop's
// steps, keeps the screen after each one, records the tones, presses function keys at chosen
// steps and stops the run by throwing StopRun. The screens are compared, pixel for pixel, with
// an expected screen that the test draws from the layout screen, step by step, from what each
// step must show: the piston at (300 - bore * 0.5, pistonY), the crank arm and rod, the erased
// figure of the step before, the spark circle's cleared outline, the stroke names and each
// valve in the place its timing gives.
#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "animation/animation.h"
#include "console/drawing.h"
#include "console/failures.h"
#include "console/key_events.h"
#include "console/text_console.h"
#include "engine/engine.h"
#include "headless_run.h"
#include "program.h"
#include "setup/setup.h"

namespace fourstroke {
namespace {

using ::fourstroke::testing::textRow;

struct StopRun {};

class StepHost : public Host {
 public:
  // Called in every sleep: the step (0-based) whose wait it is and how many sleeps that step
  // has had before.
  std::function<void(Program&, int step, int sleepInStep)> onSleep;
  // Called when the program waits for input (a pause); idle calls counted from 0.
  std::function<void(Program&, int idleCall)> onIdle;
  int stopAfter = 147;  // completed steps

  ScreenBits layoutShot{};        // in the first step's wait, before any figure
  std::vector<ScreenBits> shots;  // shots[n - 1]: after n completed steps
  std::vector<Micros> stepEnds;   // the clock when each step completed
  struct Tone {
    int step;
    int hz;
    float ticks;
  };
  std::vector<Tone> tones;
  int stepsDone = 0;
  int idleCalls = 0;

  Micros now() const override { return clock_; }
  void sleepUntil(Machine& p, Micros deadline) override {
    if (stepsDone == 0 && sleepInStep_ == 0) layoutShot = p.console.screen.bits;
    clock_ = std::max(clock_, deadline);
    if (onSleep) onSleep(static_cast<Program&>(p), stepsDone, sleepInStep_);
    ++sleepInStep_;
  }
  void idle(Machine& p) override {
    if (!onIdle) {
      ADD_FAILURE() << "the program waits for a key";
      throw StopRun{};
    }
    onIdle(static_cast<Program&>(p), idleCalls++);
  }
  void startTone(Machine&, int hz, Micros, float ticks) override {
    tones.push_back({stepsDone, hz, ticks});
  }
  void stopTone() override {}
  void frameStepCompleted(Machine& p) override {
    ++stepsDone;
    sleepInStep_ = 0;
    stepEnds.push_back(clock_);
    shots.push_back(p.console.screen.bits);
    if (stepsDone == stopAfter) throw StopRun{};
  }

 private:
  Micros clock_ = 0;
  int sleepInStep_ = 0;
};

struct Entered {
  float bore;
  float stroke;
  float rodLength;
};

// Presses of F5-F8 made in the valve-timing editor: each sets one event.
struct Timing {
  int intakeOpenPresses = 0;
  int intakeClosePresses = 0;
  int exhaustOpenPresses = 0;
  int exhaustClosePresses = 0;
};

void bindKeys(Program& p) {
  const Handler handlers[kFunctionKeys] = {
      slowDown,        speedUp,         retardSpark,      advanceSpark,     stepIntakeOpen,
      stepIntakeClose, stepExhaustOpen, stepExhaustClose, suspendAnimation, returnToMenu};
  for (int n = 1; n <= kFunctionKeys; ++n) {
    enableKey(p, n);
    bindKey(p, n, handlers[n - 1]);
  }
}

struct Pixel {
  int x, y;
};

enum class RunEnd { stopped, abandoned };

// Sets the run's defaults as parameter entry does, takes the entered dimensions and the timing,
// and starts the engine: geometry, sprites, tables, layout, frame loop.
// `setUp` runs after the defaults, as a handler pressed during set-up does.
RunEnd runEngine(Program& p, StepHost& host, Entered e, Timing timing = {},
                 const std::function<void(Program&)>& setUp = {}) {
  p.host = &host;
  p.pi = 3.14159f;
  bindKeys(p);
  p.ignitionAngle = 360;
  p.prevPistonY = 0;
  p.valveTiming = {0, 180, 540, 720, " ", " ", " ", " ", 0, 0, 0, 0};
  for (int i = 0; i < timing.intakeOpenPresses; ++i) stepIntakeOpen(p);
  for (int i = 0; i < timing.intakeClosePresses; ++i) stepIntakeClose(p);
  for (int i = 0; i < timing.exhaustOpenPresses; ++i) stepExhaustOpen(p);
  for (int i = 0; i < timing.exhaustClosePresses; ++i) stepExhaustClose(p);
  if (setUp) setUp(p);
  p.geometry.bore = e.bore;
  p.geometry.stroke = e.stroke;
  p.geometry.rodLength = e.rodLength;
  deriveEngineGeometry(p);
  buildEngineSprites(p);
  computeCrankTables(p);
  try {
    layOutAnimationScreen(p);
  } catch (const StopRun&) {
    return RunEnd::stopped;
  } catch (const AbandonToMenu&) {
    return RunEnd::abandoned;
  }
  return RunEnd::stopped;
}

int angleOfStep(int step) {
  return step % 73 * 10;
}

// Whether a valve with fixed timing stands open after the cycle events at `angle`: the
// opening is tested before the closing on one angle.
bool openAfter(int angle, int openAngle, int closeAngle) {
  if (openAngle <= closeAngle) return openAngle <= angle && angle < closeAngle;
  return angle >= openAngle || angle < closeAngle;
}

int angleOf(Single v) {
  return roundToInt(v);
}

// The expected screen: starts as the layout screen and draws, step by step, what the step
// must show. The valves' places come from the test (`valvesOpen`), by step.
class ExpectedScreen {
 public:
  using ValvesOpen = std::function<std::pair<bool, bool>(int step)>;

  ExpectedScreen(const Program& run, const ScreenBits& layout, ValvesOpen valvesOpen)
      : run_(run), valvesOpen_(std::move(valvesOpen)), model_(std::make_unique<Program>()) {
    model_->console.screen.bits = layout;
    std::tie(intakeOpen_, exhaustOpen_) = valvesOpen_(-1);
  }

  // `valvesOpen(step)` gives the places after the step, and at step -1 the starting places.
  // The screen after the given step (0-based); steps are drawn in order.
  const ScreenBits& after(int step) {
    while (next_ <= step) draw(next_++);
    return model_->console.screen.bits;
  }

 private:
  struct Point {
    int x, y;
  };

  void draw(int step) {
    const EngineGeometry& g = run_.geometry;
    const AnimationLayout& a = run_.layout;
    const CrankTables& t = run_.crankTables;
    Screen& s = model_->console.screen;
    const int angle = angleOfStep(step);
    const int i = angle / 10;
    const int pistonX = roundToInt(300 - g.bore * 0.5f);
    const int centreY = roundToInt(a.crankCentreY);

    drawCircle(s, 300, centreY, roundToInt(g.rodLength / 10), 3);
    const Single pistonY = a.pistonBaseY - t.pinDistTable[i];
    if (step > 0) {
      putSprite(s, pistonX, roundToInt(prevPistonY_), run_.pistonSprite);
      drawLine(s, 300, centreY, prevPin_.x, prevPin_.y, 0);
      drawLine(s, prevPin_.x, prevPin_.y, 300, roundToInt(g.pistonHeight * 0.5f + prevPistonY_), 0);
      // The flash itself is gone by the end of the step; its outline stays cleared.
      if (angle == angleOf(run_.ignitionAngle)) drawCircle(s, 300, roundToInt(a.sparkY), 8, 0);
    }
    const Point pin = {roundToInt(t.crankPinDxTable[i] + 300),
                       roundToInt(t.crankPinDyTable[i] + a.crankCentreY)};
    putSprite(s, pistonX, roundToInt(pistonY), run_.pistonSprite);
    drawLine(s, 300, centreY, pin.x, pin.y, 3);
    drawLine(s, pin.x, pin.y, 300, roundToInt(g.pistonHeight * 0.5f + pistonY), 3);
    prevPin_ = pin;
    prevPistonY_ = pistonY;

    const char* names[] = {"INTAKE        ", "COMPRESSION", "EXPANSION  ", "EXHAUST     "};
    if (angle % 180 == 0 && angle < 720) {
      locateCursor(*model_, 6, 10);
      printText(*model_, names[angle / 180], true);
    }
    const auto [intakeOpen, exhaustOpen] = valvesOpen_(step);
    moveValve(a.intakeValveX, intakeOpen_, intakeOpen);
    moveValve(a.exhaustValveX, exhaustOpen_, exhaustOpen);
  }

  void moveValve(Single x, bool& shownOpen, bool open) {
    if (shownOpen == open) return;
    const AnimationLayout& a = run_.layout;
    Screen& s = model_->console.screen;
    putSprite(s, roundToInt(x), roundToInt(shownOpen ? a.valveOpenY : a.valveClosedY),
              run_.valveSprite);
    putSprite(s, roundToInt(x), roundToInt(open ? a.valveOpenY : a.valveClosedY), run_.valveSprite);
    shownOpen = open;
  }

  const Program& run_;
  ValvesOpen valvesOpen_;
  std::unique_ptr<Program> model_;
  int next_ = 0;
  bool intakeOpen_ = false;
  bool exhaustOpen_ = false;
  Single prevPistonY_;
  Point prevPin_{};
};

// The valves of a fixed timing.
ExpectedScreen::ValvesOpen fixedTiming(const Program& p) {
  const ValveTiming& v = p.valveTiming;
  const int io = angleOf(v.intakeOpenAngle), ic = angleOf(v.intakeCloseAngle);
  const int eo = angleOf(v.exhaustOpenAngle), ec = angleOf(v.exhaustCloseAngle);
  return [=](int step) {
    const int angle = step < 0 ? 720 : angleOfStep(step);  // the start: as after a cycle
    return std::pair{openAfter(angle, io, ic), openAfter(angle, eo, ec)};
  };
}

// Where two screens differ, for the failure message.
std::string firstDifference(const ScreenBits& actual, const ScreenBits& expected, int x0 = 0,
                            int x1 = kScreenWidth) {
  int count = 0;
  std::string where;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (testing::pixelAt(actual, x, y) != testing::pixelAt(expected, x, y)) {
        if (count++ == 0) where = std::to_string(x) + ", " + std::to_string(y);
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, the first at " + where;
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(LayOutAnimationScreen, PlacesEveryFigureOnTheAxis) {
  struct Case {
    Entered entered;
    AnimationLayout expected;
  };
  // blockX, blockY, sparkY, valveClosedY, valveOpenY, intakeValveX, exhaustValveX,
  // crankCentreY, pistonBaseY
  const Case cases[] = {
      {{2, 2, 4}, {274.08f, 30.8f, 47.6f, 25.36f, 27.76f, 282.24f, 308.16f, 109.2f, 99.2f}},
      {{4, 4, 8},
       {266.598f, 16.5979f, 38.2474f, 9.5876f, 12.6804f, 277.1134f, 310.5155f, 117.6289f,
        104.7423f}},
      {{5, 0.5f, 0.4f}, {235.2f, 27.5f, 69.5f, 13.9f, 19.9f, 255.6f, 320.4f, 105, 80}},
      {{3, 3, 9},
       {271.4956f, 14.8974f, 33.3724f, 8.915f, 11.5543f, 280.4692f, 308.9736f, 123.1085f,
        112.1114f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered.bore);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 1;
    runEngine(*p, host, c.entered);
    const AnimationLayout& a = p->layout;
    const AnimationLayout& e = c.expected;
    constexpr float kTolerance = 0.0002f;
    EXPECT_NEAR(a.blockX.value(), e.blockX.value(), kTolerance);
    EXPECT_NEAR(a.blockY.value(), e.blockY.value(), kTolerance);
    EXPECT_NEAR(a.sparkY.value(), e.sparkY.value(), kTolerance);
    EXPECT_NEAR(a.valveClosedY.value(), e.valveClosedY.value(), kTolerance);
    EXPECT_NEAR(a.valveOpenY.value(), e.valveOpenY.value(), kTolerance);
    EXPECT_NEAR(a.intakeValveX.value(), e.intakeValveX.value(), kTolerance);
    EXPECT_NEAR(a.exhaustValveX.value(), e.exhaustValveX.value(), kTolerance);
    EXPECT_NEAR(a.crankCentreY.value(), e.crankCentreY.value(), kTolerance);
    EXPECT_NEAR(a.pistonBaseY.value(), e.pistonBaseY.value(), kTolerance);
    EXPECT_EQ(p->delayCount, 500);
    EXPECT_EQ(p->gaugeLevelY, 115);
    EXPECT_EQ(p->ignitionSide, " ");
  }
}

// The layout screen drawn from its parts: texts, gauge, block and the valves at their
// starting places, at the positions of the table above.
TEST(LayOutAnimationScreen, DrawsTextsGaugeBlockAndValvesInTheirStartingPlaces) {
  struct Case {
    Entered entered;
    Timing timing;
    Pixel block;
    int intakeX, exhaustX, closedY, openY;
    bool intakeOpen, exhaustOpen;
  };
  const Case cases[] = {
      // Intake opening 0, exhaust closing 720: both closed.
      {{4, 4, 8}, {}, {267, 17}, 277, 311, 10, 13, false, false},
      // Intake opening 710 (one F5), exhaust closing 0 (19 F8): both open.
      {{4, 4, 8}, {1, 0, 0, 19}, {267, 17}, 277, 311, 10, 13, true, true},
      // Intake opening 90 (10 F5): closed; exhaust closing 90 (10 F8): open.
      {{2, 2, 4}, {10, 0, 0, 10}, {274, 31}, 282, 308, 25, 28, false, true},
      // Exhaust closing 630 (9 F8): closed. A block at y 27.5 goes to 28.
      {{5, 0.5f, 0.4f}, {0, 0, 0, 9}, {235, 28}, 256, 320, 14, 20, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block.x);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 1;
    std::pair<bool, bool> shownOpen;
    host.onSleep = [&](Program& program, int, int) {
      shownOpen = {program.intakeValveShownOpen, program.exhaustValveShownOpen};
    };
    runEngine(*p, host, c.entered, c.timing);

    auto e = std::make_unique<Program>();
    e->valveTiming = p->valveTiming;
    locateCursor(*e, 25, 1);
    printText(*e, " F1=SLOW   F2=FAST   F3=RETARD   F4=ADVANCE   F9=SUSPEND  F10=RETURN", true);
    locateCursor(*e, 2, 59);
    printText(*e, "IGN:   0   TDC", true);
    showValveTiming(*e);
    locateCursor(*e, 3, 31);
    printText(*e, "I", true);
    locateCursor(*e, 3, 45);
    printText(*e, "E", true);
    locateCursor(*e, 5, 65);
    printText(*e, "RPM", true);
    Screen& s = e->console.screen;
    drawBox(s, 515, 50, 535, 180, 3);
    fillBox(s, 516, 115, 534, 179, 3);
    putSprite(s, c.block.x, c.block.y, p->blockSprite);
    putSprite(s, c.intakeX, c.intakeOpen ? c.openY : c.closedY, p->valveSprite);
    putSprite(s, c.exhaustX, c.exhaustOpen ? c.openY : c.closedY, p->valveSprite);
    EXPECT_EQ(firstDifference(host.layoutShot, s.bits), "");
    EXPECT_EQ(shownOpen, std::pair(c.intakeOpen, c.exhaustOpen));
  }
}

TEST(LayOutAnimationScreen, ShowsASparkMovedBeforeTheLayoutAsTheSparkKeysShowIt) {
  struct Case {
    int retardPresses, advancePresses;
    const char* ignitionLine;  // columns 59-72
    const char* side;
  };
  const Case cases[] = {
      {0, 0, "IGN:   0   TDC", " "},  {1, 0, "IGN:  10  ATDC", "A"},  {0, 3, "IGN:  30  BTDC", "B"},
      {18, 0, "IGN:  180 ATDC", "A"}, {0, 18, "IGN:  180 BTDC", "B"}, {1, 1, "IGN:   0   TDC", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignitionLine);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 1;
    runEngine(*p, host, {4, 4, 8}, {}, [&](Program& program) {
      for (int i = 0; i < c.retardPresses; ++i) retardSpark(program);
      for (int i = 0; i < c.advancePresses; ++i) advanceSpark(program);
    });
    EXPECT_EQ(textRow(host.layoutShot, 2).substr(58, 14), c.ignitionLine);
    EXPECT_EQ(p->ignitionSide, c.side);
  }
}

// ---------------------------------------------------------------------------------------------
// Frame loop and cycle events

TEST(RunFrameLoop, ShowsEachStepOverTwoCycles) {
  struct Case {
    Entered entered;
    Timing timing;
  };
  const Case cases[] = {
      {{2, 2, 4}, {}},
      {{4, 4, 8}, {}},
      {{5, 0.5f, 0.4f}, {}},
      // Intake opening 710 and exhaust closing 0: both start open.
      {{3, 3, 9}, {1, 0, 0, 19}},
      // Both events of a valve on one angle (intake 90 and 90, exhaust 630 and 630): never
      // seen open.
      {{1, 6, 4}, {10, 9, 10, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entered.bore);
    auto p = std::make_unique<Program>();
    StepHost host;
    ASSERT_EQ(runEngine(*p, host, c.entered, c.timing), RunEnd::stopped);
    ASSERT_EQ(host.stepsDone, 147);
    ExpectedScreen expected(*p, host.layoutShot, fixedTiming(*p));
    for (int step = 0; step < 147; ++step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(firstDifference(host.shots[step], expected.after(step)), "");
    }
  }
}

TEST(RunFrameLoop, NamesTheStrokes) {
  auto p = std::make_unique<Program>();
  StepHost host;
  host.stopAfter = 74;
  runEngine(*p, host, {4, 4, 8});
  const std::pair<int, const char*> names[] = {
      {0, "INTAKE        "},  {17, "INTAKE        "}, {18, "COMPRESSION   "},
      {36, "EXPANSION     "}, {54, "EXHAUST       "}, {72, "EXHAUST       "},
      {73, "INTAKE        "},
  };
  EXPECT_EQ(textRow(host.layoutShot, 6).substr(9, 14), std::string(14, ' '));
  for (const auto& [step, name] : names) {
    EXPECT_EQ(textRow(host.shots[step], 6).substr(9, 14), name) << step;
  }
}

TEST(RunFrameLoop, ClicksOnceACycleAtTheIgnitionAngle) {
  struct Case {
    std::map<int, std::vector<int>> presses;  // step: function keys pressed during its wait
    std::vector<int> toneSteps;
    const char* ignitionLine;  // after the run
  };
  const Case cases[] = {
      {{}, {36, 109}, "IGN:   0   TDC"},
      {{{5, {3}}}, {37, 110}, "IGN:  10  ATDC"},
      {{{2, {4}}, {3, {4}}, {4, {4}}}, {33, 106}, "IGN:  30  BTDC"},
      // Moved after the spark of the first cycle.
      {{{40, {3}}}, {36, 110}, "IGN:  10  ATDC"},
      // Fully retarded and fully advanced; further presses keep the angle.
      {{{1, {3}},  {2, {3}},  {3, {3}},  {4, {3}},  {5, {3}},  {6, {3}},  {7, {3}},
        {8, {3}},  {9, {3}},  {10, {3}}, {11, {3}}, {12, {3}}, {13, {3}}, {14, {3}},
        {15, {3}}, {16, {3}}, {17, {3}}, {18, {3}}, {19, {3}}, {20, {3}}},
       {54, 127},
       "IGN:  180 ATDC"},
      {{{1, {4}},  {2, {4}},  {3, {4}},  {4, {4}},  {5, {4}},  {6, {4}},  {7, {4}},
        {8, {4}},  {9, {4}},  {10, {4}}, {11, {4}}, {12, {4}}, {13, {4}}, {14, {4}},
        {15, {4}}, {16, {4}}, {17, {4}}, {18, {4}}, {19, {4}}, {20, {4}}},
       {18, 91},
       "IGN:  180 BTDC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignitionLine);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 146;
    host.onSleep = [&](Program& program, int step, int sleepInStep) {
      const auto it = c.presses.find(step);
      if (sleepInStep == 0 && it != c.presses.end()) {
        for (int n : it->second) pressFunctionKey(program, n);
      }
    };
    runEngine(*p, host, {4, 4, 8});
    std::vector<int> toneSteps;
    for (const StepHost::Tone& tone : host.tones) {
      toneSteps.push_back(tone.step);
      EXPECT_EQ(tone.hz, 40);
      EXPECT_EQ(tone.ticks, 1.0f);
    }
    EXPECT_EQ(toneSteps, c.toneSteps);
    EXPECT_EQ(textRow(host.shots.back(), 2).substr(58, 14), c.ignitionLine);
  }
}

TEST(RunFrameLoop, WaitsDelayCountPlusOnePassesAStep) {
  struct Case {
    int key;  // pressed during the wait of steps 3 to 8
    int presses;
    int delayCount;
  };
  const Case cases[] = {{1, 0, 500}, {1, 1, 600}, {2, 1, 400}, {1, 6, 1000}, {2, 6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayCount);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 12;
    host.onSleep = [&](Program& program, int step, int sleepInStep) {
      if (sleepInStep == 0 && step >= 3 && step < 3 + c.presses) pressFunctionKey(program, c.key);
    };
    runEngine(*p, host, {4, 4, 8});
    EXPECT_EQ(p->delayCount, c.delayCount);
    // Each wait begins after the key of the step before has been handled.
    EXPECT_EQ(host.stepEnds[0], stepLengthUs(501));
    EXPECT_EQ(host.stepEnds[3] - host.stepEnds[2], stepLengthUs(501));
    EXPECT_EQ(host.stepEnds[11] - host.stepEnds[10], stepLengthUs(c.delayCount + 1));
  }
}

// A timing change during the run that makes an angle jump over the crank skips an event; the
// valve's image then stays as it is at the next event of the same kind, and the valve shows
// its true place again from the event after.
TEST(RunFrameLoop, ATimingChangeDuringTheRunNeverLeavesAValveInverted) {
  struct Case {
    const char* what;
    int key;
    int step;  // pressed during this step's wait
    std::function<bool(int cycle, int angle)> intakeOpen, exhaustOpen;
  };
  const auto intakeNormal = [](int, int angle) { return angle < 180; };
  const auto exhaustNormal = [](int, int angle) { return angle >= 540 && angle < 720; };
  const Case cases[] = {
      {"intake closing 180 to 170 at 180: not closed in the first cycle, not opened again", 6, 18,
       [](int cycle, int angle) { return cycle == 0 || angle < 170; }, exhaustNormal},
      {"exhaust opening 540 to 530 at 540: not opened, not closed at 720", 7, 54, intakeNormal,
       [](int cycle, int angle) { return cycle > 0 && angle >= 530 && angle < 720; }},
      {"exhaust closing 720 to 710 at 720: still open through the second opening", 8, 72,
       intakeNormal,
       [](int cycle, int angle) {
         return cycle == 0 ? angle >= 540
                           : (cycle == 1 ? angle < 710 : angle >= 540 && angle < 710);
       }},
      {"intake opening 0 to 710 at 10: opens again at 710", 5, 1,
       [](int, int angle) { return angle < 180 || angle >= 710; }, exhaustNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 220;
    host.onSleep = [&](Program& program, int step, int sleepInStep) {
      if (sleepInStep == 0 && step == c.step) pressFunctionKey(program, c.key);
    };
    runEngine(*p, host, {4, 4, 8});
    ExpectedScreen expected(*p, host.layoutShot, [&](int step) {
      if (step < 0) return std::pair{false, false};  // the default timing's start
      return std::pair{c.intakeOpen(step / 73, angleOfStep(step)),
                       c.exhaustOpen(step / 73, angleOfStep(step))};
    });
    // The engine alone: the handlers print their figures on rows 12-15, left of it.
    for (int step = 0; step < 220; ++step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(firstDifference(host.shots[step], expected.after(step), 184, 464), "");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// F9 and F10 while the engine runs

TEST(RunFrameLoop, F9PausesUntilAnotherKeyAndTheOtherKeysWorkMeanwhile) {
  auto p = std::make_unique<Program>();
  StepHost host;
  host.stopAfter = 8;
  host.onSleep = [](Program& program, int step, int sleepInStep) {
    if (step == 5 && sleepInStep == 0) pressFunctionKey(program, 9);
  };
  ScreenBits paused{};
  host.onIdle = [&](Program& program, int idleCall) {
    EXPECT_EQ(host.stepsDone, 5);
    if (idleCall == 0) {
      paused = program.console.screen.bits;
      pressFunctionKey(program, 1);  // runs inside the pause
    } else {
      EXPECT_EQ(program.delayCount, 600);
      pushKey(program, " ");
    }
  };
  EXPECT_EQ(runEngine(*p, host, {4, 4, 8}), RunEnd::stopped);
  EXPECT_EQ(host.idleCalls, 2);
  EXPECT_EQ(host.stepsDone, 8);
  EXPECT_FALSE(keyWaiting(*p));
  // The pause came before the step's drawing: the figure of step 4 stood complete.
  EXPECT_EQ(firstDifference(paused, host.shots[4]), "");
}

TEST(RunFrameLoop, F9EndsAtOnceOnAKeyTypedBeforeAndRunsAgainWhenPressedDuringThePause) {
  struct Case {
    bool keyTypedBefore;
    bool f9DuringPause;
    int idleCalls;
  };
  for (const Case c : {Case{true, false, 0}, Case{false, true, 3}}) {
    auto p = std::make_unique<Program>();
    StepHost host;
    host.stopAfter = 8;
    host.onSleep = [&](Program& program, int step, int sleepInStep) {
      if (step != 5 || sleepInStep != 0) return;
      if (c.keyTypedBefore) pushKey(program, "a");
      pressFunctionKey(program, 9);
    };
    host.onIdle = [&](Program& program, int idleCall) {
      if (idleCall == 0 && c.f9DuringPause) {
        pressFunctionKey(program, 9);
        return;
      }
      pushKey(program, "x");
    };
    EXPECT_EQ(runEngine(*p, host, {4, 4, 8}), RunEnd::stopped);
    EXPECT_EQ(host.idleCalls, c.idleCalls);
    EXPECT_FALSE(keyWaiting(*p));
  }
}

TEST(RunFrameLoop, F10ClearsTheScreenAndLeavesTheRun) {
  auto p = std::make_unique<Program>();
  StepHost host;
  host.onSleep = [](Program& program, int step, int sleepInStep) {
    if (step == 10 && sleepInStep == 0) pressFunctionKey(program, 10);
  };
  EXPECT_EQ(runEngine(*p, host, {4, 4, 8}), RunEnd::abandoned);
  EXPECT_EQ(host.stepsDone, 10);
  EXPECT_EQ(p->console.screen.bits, ScreenBits{});
  EXPECT_EQ(p->console.row, 1);
  EXPECT_EQ(p->console.column, 1);
  for (const KeyEvent& key : p->keyEvents.keys) {
    EXPECT_TRUE(key.enabled);
    EXPECT_FALSE(key.held);
  }
}

TEST(RunFrameLoop, F10DuringAPauseLeavesAtOnceOutsideTheRedrawAndAfterItInside) {
  struct Case {
    const char* what;
    bool insideRedraw;
    int idleCalls;
    int toneCount;
  };
  const Case cases[] = {
      {"pause begun in the wait", false, 1, 0},
      // F9 arrives while the flash waits for a click still sounding: its pause comes inside
      // the erase-and-draw stretch, where F10 is held.
      {"pause begun in the redraw", true, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = std::make_unique<Program>();
    StepHost host;
    host.onSleep = [&](Program& program, int step, int sleepInStep) {
      if (step != 36) return;
      if (!c.insideRedraw && sleepInStep == 0) pressFunctionKey(program, 9);
      if (c.insideRedraw && sleepInStep == 0) program.tone.endsAt = host.now() + 1000;
      if (c.insideRedraw && sleepInStep == 1) pressFunctionKey(program, 9);
    };
    host.onIdle = [&](Program& program, int idleCall) {
      if (idleCall == 0) {
        pressFunctionKey(program, 10);
      } else {
        pushKey(program, " ");
      }
    };
    EXPECT_EQ(runEngine(*p, host, {4, 4, 8}), RunEnd::abandoned);
    EXPECT_EQ(host.idleCalls, c.idleCalls);
    EXPECT_EQ(host.tones.size(), static_cast<std::size_t>(c.toneCount));
    EXPECT_EQ(host.stepsDone, 36);
    EXPECT_EQ(p->console.screen.bits, ScreenBits{});
    // Inside the redraw the step drew its figure but kept none of it for the next step.
    EXPECT_EQ(p->prevPistonY == p->pistonY, !c.insideRedraw);
  }
}

}  // namespace
}  // namespace fourstroke
