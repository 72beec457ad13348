// The monkey: thousands of seeded random key scripts over every screen, each run checked for a
// documented end (status 0, or 1 with its report on the screen) and, for a share of the seeds,
// run twice to see the same seed give the same screens. FOURSTROKE_SOAK=N runs N seeds instead
// of the usual few thousand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fuzz/key_script.h"

namespace fourstroke::testing {
namespace {

constexpr int kShards = 8;  // the seeds are shared out over this many tests, run in parallel
constexpr long kUsualSeeds = 3'000;

long seedCount() {
  const char* soak = std::getenv("FOURSTROKE_SOAK");
  if (soak == nullptr || *soak == '\0') return kUsualSeeds;
  const long seeds = std::strtol(soak, nullptr, 10);
  return seeds > 0 ? seeds : kUsualSeeds;
}

class Monkey : public ::testing::TestWithParam<int> {};

TEST_P(Monkey, EveryRunEndsAsDocumentedAndASeedGivesTheSameScreensAgain) {
  const long seeds = seedCount();
  long runs = 0;
  long engineRuns = 0;  // runs in which the frame loop ran
  long reports = 0;     // runs that ended with status 1
  for (long seed = GetParam(); seed < seeds; seed += kShards) {
    const std::string script = randomKeyScript(static_cast<std::uint32_t>(seed));
    const KeyScriptRun run = runKeyScript(script);
    ASSERT_EQ(unexpectedEnd(run), "") << "seed " << seed << ", script:\n" << script;
    if ((seed / kShards) % 10 == 0) {
      const KeyScriptRun again = runKeyScript(randomKeyScript(static_cast<std::uint32_t>(seed)));
      ASSERT_EQ(again.status, run.status) << "seed " << seed;
      ASSERT_EQ(again.screen, run.screen) << "seed " << seed;
      ASSERT_EQ(again.frameSteps, run.frameSteps) << "seed " << seed;
    }
    ++runs;
    engineRuns += run.frameSteps > 0 ? 1 : 0;
    reports += run.status == 1 ? 1 : 0;
  }
  // The scripts really reach the running engine, and some end in a break or a failure.
  EXPECT_GT(engineRuns * 4, runs) << engineRuns << " of " << runs << " runs ran an engine";
  EXPECT_GT(reports * 50, runs) << reports << " of " << runs << " runs ended with a report";
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::Range(0, kShards));

}  // namespace
}  // namespace fourstroke::testing
