// What the window shows: each frame is the screen plus every pixel lit since the frame before,
// so the spark flash, drawn and erased within one step, is seen.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "console/host/headless_host.h"
#include "console/screen.h"
#include "headless_run.h"
#include "program.h"

namespace fourstroke::testing {
namespace {

// The headless host, taking a frame at every wait as the window presents one.
class PresentingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void sleepUntil(Program& p, Micros deadline) override {
    HeadlessHost::sleepUntil(p, deadline);
    frames.push_back(takeFrame(p.console.screen));
  }
  std::vector<ScreenBits> frames;
};

TEST(Presenting, TheSparkFlashIsSeenInAFrame) {
  // Bore 2, stroke 2, rod 4: the spark fires in the step at 360, the 37th step.
  auto parsed = parseScript(
      "type 1\ntype 2<Enter>2<Enter>4<Enter>\ntype <Space>\nsteps 37\n"
      "shot after.png\nwait 200ms\n");
  PresentingHost host(std::get<Script>(std::move(parsed)), false);
  auto p = std::make_unique<Program>();
  p->host = &host;
  ASSERT_EQ(runProgram(*p), 0);
  ASSERT_EQ(host.tones().size(), 1u);

  // A point of the flash's circle (radius 8 around the electrode's end) clear of the block
  // and the piston.
  const int x = 308;
  const int y = roundToInt(p->layout.sparkY);
  EXPECT_FALSE(pixelAt(host.shots().at("after.png"), x, y));
  int framesWithFlash = 0;
  for (const ScreenBits& frame : host.frames) framesWithFlash += pixelAt(frame, x, y) ? 1 : 0;
  EXPECT_EQ(framesWithFlash, 1);
  // The frame that shows it is the one taken in the wait after the spark's step.
  ASSERT_GT(host.frames.size(), 37u);
  EXPECT_TRUE(pixelAt(host.frames[37], x, y));
}

}  // namespace
}  // namespace fourstroke::testing
