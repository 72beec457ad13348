// What a viewer sees: each frame is the screen plus every pixel lit since the frame before, so
// the spark flash, drawn and erased within one step, is seen; a clear ends those transients;
// the 4:3 picture shows each screen row on 2 or 3 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "console/screen.h"
#include "console/view.h"
#include "headless_run.h"
#include "hosts/headless/headless_host.h"
#include "program.h"
#include "run_program.h"
#include "test_support.h"

namespace fourstroke::testing {
namespace {

// The headless host, keeping a frame at the end of every sleep: each one looked at a second
// after the one before, so that every change is due and shown.
class PresentingHost : public KeepingHost {
 public:
  using KeepingHost::KeepingHost;
  void sleepUntil(Machine& p, Micros deadline) override {
    HeadlessHost::sleepUntil(p, deadline);
    view.look(p.console.screen, static_cast<Micros>(frames.size() + 1) * 1'000'000);
    frames.push_back(view.frame());
  }
  FrameView view;
  std::vector<ScreenBits> frames;
};

std::unique_ptr<Program> run(HeadlessHost& host) {
  auto p = std::make_unique<Program>();
  p->host = &host;
  EXPECT_EQ(runProgram(*p), 0);
  return p;
}

Script script(std::string_view text) {
  return std::get<Script>(parseScript(std::string(text)));
}

// Bore 2, stroke 2, rod 4: the spark fires in the step at 360, the 37th step.
constexpr std::string_view kSparkRun =
    "type 1\ntype 2<Enter>2<Enter>4<Enter>\ntype <Space>\nsteps 37\nshot after.png\nwait 200ms\n";

TEST(Presenting, TheSparkFlashIsSeenInAFrame) {
  PresentingHost host(script(kSparkRun), false);
  const auto p = run(host);
  ASSERT_EQ(host.tones().size(), 1u);

  // A point of the flash's circle (radius 8 around the electrode's end) clear of the block
  // and the piston.
  const int x = 308;
  const int y = roundToInt(p->layout.sparkY);
  EXPECT_FALSE(pixelAt(host.shots.at("after.png"), x, y));
  int framesWithFlash = 0;
  for (const ScreenBits& frame : host.frames) framesWithFlash += pixelAt(frame, x, y) ? 1 : 0;
  EXPECT_EQ(framesWithFlash, 1);
  // The frame that shows it is the one taken in the wait after the spark's step.
  ASSERT_GT(host.frames.size(), 37u);
  EXPECT_TRUE(pixelAt(host.frames[37], x, y));
}

TEST(Presenting, AViewerSeesTheFlashInOneFrame) {
  ViewingHost host(script(kSparkRun), false);
  const auto p = run(host);
  const int x = 308;
  const int y = roundToInt(p->layout.sparkY);
  int framesWithFlash = 0;
  for (const auto& shown : host.shown) framesWithFlash += pixelAt(shown.frame, x, y) ? 1 : 0;
  EXPECT_EQ(framesWithFlash, 1);
}

TEST(Presenting, TheFirstFrameOfTheAnimationShowsNothingDrawnBeforeItsClear) {
  // The engine pictures and the progress line are drawn and cleared away between the editor's
  // last look and the first step's wait; none of it may reach the viewer.
  // The script ends in the first step's wait, where the screen holds the layout alone.
  ViewingHost host(script("type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\n"), false);
  const auto p = run(host);
  ASSERT_FALSE(host.shown.empty());
  const ScreenBits& first = host.shown.back().frame;
  EXPECT_EQ(textRow(first, 5).substr(0, 30), textRow(p->console.screen, 5).substr(0, 30));
  EXPECT_EQ(textRow(first, 5).find("COMPUTING"), std::string::npos);
  // Off the engine (whose valves were put twice since the clear) the frame is the screen.
  for (const int row : {1, 2, 10, 15, 20, 24, 25}) {
    EXPECT_EQ(textRow(first, row), textRow(p->console.screen, row)) << row;
  }
}

TEST(FrameView, ComesAtMostSixtyTimesASecondAndOnlyWhenChanged) {
  Screen screen;
  FrameView view;
  EXPECT_FALSE(view.look(screen, 0));  // a black screen is already on show
  EXPECT_EQ(view.owedAt(), kNoDeadline);
  screen.setPixel(1, 1, true);
  EXPECT_TRUE(view.look(screen, 1'000));
  EXPECT_EQ(view.changed(), (PixelRect{1, 1, 1, 1}));
  screen.setPixel(600, 150, true);
  EXPECT_FALSE(view.look(screen, 2'000));
  EXPECT_EQ(view.owedAt(), 1'000 + kFramePeriodUs);
  EXPECT_TRUE(view.look(screen, view.owedAt()));
  EXPECT_EQ(view.changed(), (PixelRect{600, 150, 1, 1}));
  EXPECT_EQ(view.frame(), screen.bits);
  EXPECT_FALSE(view.look(screen, 1'000'000));
}

TEST(FrameView, KeepsWhatWasLitSinceTheFrameOnShowOverLooksThatShowNothing) {
  Screen screen;
  FrameView view;
  screen.setPixel(1, 1, true);
  ASSERT_TRUE(view.look(screen, 0));
  // Lit, looked at too soon for a frame, and erased before the next look: still seen.
  screen.setPixel(2, 2, true);
  EXPECT_FALSE(view.look(screen, 1'000));
  screen.setPixel(2, 2, false);
  // On since before the frame on show and switched off meanwhile: simply gone.
  screen.setPixel(1, 1, false);
  ASSERT_TRUE(view.look(screen, kFramePeriodUs));
  EXPECT_TRUE(pixelAt(view.frame(), 2, 2));
  EXPECT_FALSE(pixelAt(view.frame(), 1, 1));
}

TEST(FrameView, PixelsLitAndErasedBeforeAClearAreNotShown) {
  Screen screen;
  FrameView view;
  screen.setPixel(5, 5, true);
  screen.setPixel(5, 5, false);
  EXPECT_TRUE(view.look(screen, 0));  // the flash of the pixel is shown
  screen.setPixel(9, 9, true);
  screen.setPixel(9, 9, false);
  screen.clear();
  screen.setPixel(20, 20, true);
  screen.setPixel(21, 20, true);
  screen.setPixel(21, 20, false);  // a flash after the clear is still seen
  ASSERT_TRUE(view.look(screen, kFlashHoldUs));
  EXPECT_FALSE(pixelAt(view.frame(), 9, 9));
  EXPECT_FALSE(pixelAt(view.frame(), 5, 5));
  EXPECT_TRUE(pixelAt(view.frame(), 20, 20));
  EXPECT_TRUE(pixelAt(view.frame(), 21, 20));
  // The flash of (21, 20) fades only after it has been on show a while.
  EXPECT_EQ(view.owedAt(), 2 * kFlashHoldUs);
  EXPECT_FALSE(view.look(screen, kFlashHoldUs + kFramePeriodUs));
  EXPECT_EQ(view.owedAt(), 2 * kFlashHoldUs);
  EXPECT_TRUE(view.look(screen, 2 * kFlashHoldUs));
  EXPECT_EQ(view.frame(), screen.bits);
  EXPECT_EQ(view.owedAt(), kNoDeadline);
}

TEST(FrameView, AFrameOwedJustBeforeASleepEndsWaitsForTheLookAfterIt) {
  Screen screen;
  FrameView view;
  screen.setPixel(1, 1, true);
  ASSERT_TRUE(view.look(screen, 0));
  screen.setPixel(2, 2, true);
  ASSERT_FALSE(view.look(screen, 1'000));
  ASSERT_EQ(view.owedAt(), kFramePeriodUs);
  struct Case {
    Micros sleepEnd;
    Micros owedAt;
  };
  const Case cases[] = {
      {kNoDeadline, kFramePeriodUs},                       // waiting for input: looked at on time
      {kFramePeriodUs + kFramePeriodUs, kFramePeriodUs},   // a frame period before the end
      {kFramePeriodUs + kFramePeriodUs - 1, kNoDeadline},  // less: after the sleep
      {kFramePeriodUs + 10'080, kNoDeadline},              // a step of the fastest engine
      {kFramePeriodUs, kNoDeadline},                       // at the end itself
      {1'000 + 50'080, kFramePeriodUs},                    // a step of the default engine
  };
  for (const Case& c : cases) EXPECT_EQ(view.owedAt(c.sleepEnd), c.owedAt) << c.sleepEnd;
  // In a sleep that ends too soon after it, the frame owed is not looked at; after it, it is.
  int shown = 0;
  view.lookAtOwedFrames(
      screen, 1'000, 20'000, [&](Micros) { ++shown; }, 20'000);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(view.look(screen, 20'000));
  EXPECT_TRUE(pixelAt(view.frame(), 2, 2));
}

TEST(FrameView, ChangedRectHoldsExactlyTheDifferingPixels) {
  struct Case {
    std::vector<std::pair<int, int>> pixels;
    PixelRect expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{{0, 0}}, {0, 0, 1, 1}},
      {{{639, 199}}, {639, 199, 1, 1}},
      {{{63, 10}, {64, 12}}, {63, 10, 2, 3}},
      {{{300, 5}, {7, 100}, {520, 60}}, {7, 5, 514, 96}},
  };
  for (const Case& c : cases) {
    ScreenBits a{};
    ScreenBits b{};
    for (const auto& [x, y] : c.pixels)
      b[y * kBytesPerRow + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    EXPECT_EQ(changedRect(a, b), c.expected) << c.pixels.size() << " pixels";
  }
}

TEST(ViewRows, EachScreenRowShowsOnTwoOrThreeRowsInOrder) {
  int viewY = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    ASSERT_EQ(firstViewRowOf(y), viewY);
    const int rows = endViewRowOf(y) - firstViewRowOf(y);
    EXPECT_TRUE(rows == 2 || rows == 3) << y;
    for (; viewY < endViewRowOf(y); ++viewY) EXPECT_EQ(screenRowOfViewRow(viewY), y);
  }
  EXPECT_EQ(viewY, kViewHeight);
  // Nearest: picture row 1 is 0.125 screen rows from row 0's middle, row 2 just past row 1's.
  EXPECT_EQ(screenRowOfViewRow(1), 0);
  EXPECT_EQ(screenRowOfViewRow(2), 1);
  EXPECT_EQ(screenRowOfViewRow(kViewHeight - 1), kScreenHeight - 1);
}

}  // namespace
}  // namespace fourstroke::testing
