// playTone: starts at once, waits for a tone still sounding, refuses what the speaker cannot do.
#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "console/failures.h"
#include "console/tone.h"
#include "hosts/headless/headless_host.h"
#include "program.h"

namespace fourstroke {
namespace {

TEST(PlayTone, StartsAtOnceAndQueuesBehindASoundingTone) {
  HeadlessHost host(std::get<Script>(parseScript("wait 10s\n")), false);
  auto p = std::make_unique<Program>();
  p->host = &host;
  playTone(*p, 40, 1);
  EXPECT_EQ(host.now(), 0);
  playTone(*p, 40, 1);  // waits for the first one-tick tone to end
  ASSERT_EQ(host.tones().size(), 2u);
  // One tick is 65536 / 1193180 s.
  EXPECT_EQ(host.tones()[1].start, 54925);
  EXPECT_EQ(host.now(), 54925);
  playTone(*p, 1000, 0);  // a duration of 0 only silences
  EXPECT_EQ(host.tones().size(), 2u);

  for (const auto& [hz, ticks] : {std::pair{36, 1.0f}, {40, 65536.0f}, {0, 1.0f}}) {
    try {
      playTone(*p, hz, ticks);
      ADD_FAILURE() << hz << " Hz, " << ticks << " ticks";
    } catch (const FatalFailure& failure) {
      EXPECT_STREQ(failure.message, kIllegalFunctionCall);
    }
  }
  playTone(*p, 37, 65535.0f);
  EXPECT_EQ(host.tones().size(), 3u);
}

TEST(PlayTone, APendingBreakEndsTheProgram) {
  HeadlessHost host(std::get<Script>(parseScript("wait 10s\n")), false);
  auto p = std::make_unique<Program>();
  p->host = &host;
  requestBreak(*p);
  try {
    playTone(*p, 40, 1);
    ADD_FAILURE() << "no break";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }
  EXPECT_TRUE(host.tones().empty());
  EXPECT_EQ(p->endReport, "*Break*");
}

}  // namespace
}  // namespace fourstroke
