// The frame loop's busy-wait count: delayCount + 1 passes, counted in single precision, for the
// values the program holds and for any other limit up to where float counting stops being
// exact. The computed count is compared with the count made pass by pass (reference_drawing.h).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "animation/animation.h"
#include "program.h"
#include "reference_drawing.h"

namespace fourstroke {
namespace {

struct Count {
  Micros passes;
  float counter;  // where the count stopped
};

Count countFor(Single limit) {
  auto p = std::make_unique<Program>();
  p->delayCount = limit;
  p->delayCounter = 12345;  // a count starts from 0 whatever it was
  const Micros passes = countDelayPasses(*p);
  return {passes, p->delayCounter.value()};
}

Count countedPassByPass(Single limit) {
  Single counter;
  const Micros passes = reference::countDelayPasses(limit, counter);
  return {passes, counter.value()};
}

TEST(DelayCount, EverySpeedTakesDelayCountPlusOnePasses) {
  // The program holds 0 to 1000 in steps of 100: 500 at the start, F1 and F2 move it by 100.
  for (int delayCount = 0; delayCount <= 1000; delayCount += 100) {
    const Count count = countFor(Single(delayCount));
    EXPECT_EQ(count.passes, delayCount + 1) << delayCount;
    EXPECT_EQ(count.counter, static_cast<float>(delayCount + 1)) << delayCount;
    const Count reference = countedPassByPass(Single(delayCount));
    EXPECT_EQ(count.passes, reference.passes) << delayCount;
    EXPECT_EQ(count.counter, reference.counter) << delayCount;
  }
}

TEST(DelayCount, AnyLimitBelowTwoToTheTwentyFourIsCountedExactly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const struct {
    float limit;
    Micros passes;
    float counter;
  } cases[] = {
      {-infinity, 0, 0.0f},
      {-1e30f, 0, 0.0f},
      {-100.0f, 0, 0.0f},
      {-1e-30f, 0, 0.0f},
      {nan, 0, 0.0f},    // no comparison with it holds
      {-0.0f, 1, 1.0f},  // 0 <= -0
      {0.0f, 1, 1.0f},
      {1e-30f, 1, 1.0f},
      {0.99999994f, 1, 1.0f},
      {1.0f, 2, 2.0f},
      {99.5f, 100, 100.0f},
      {1000.25f, 1001, 1001.0f},
      {8388607.5f, 8388608, 8388608.0f},     // the last limit with a fraction: 2^23 - 0.5
      {8388608.0f, 8388609, 8388609.0f},     // 2^23
      {16777215.0f, 16777216, 16777216.0f},  // 2^24 - 1: the last count, 2^24, is exact
  };
  // From 2^24 on the count never ends: 2^24 + 1 rounds back to 2^24.
  for (const auto& c : cases) {
    const Count count = countFor(Single(c.limit));
    EXPECT_EQ(count.passes, c.passes) << c.limit;
    EXPECT_EQ(count.counter, c.counter) << c.limit;
    EXPECT_FALSE(std::signbit(count.counter)) << c.limit;
    const Count reference = countedPassByPass(Single(c.limit));
    EXPECT_EQ(count.passes, reference.passes) << c.limit;
    EXPECT_EQ(count.counter, reference.counter) << c.limit;
  }
}

TEST(DelayCount, TwoToTheTwentyFourPlusOneRoundsBackToTwoToTheTwentyFour) {
  // Why the count is left to the loop from 2^24 on: it would never end.
  const Single last(16777216.0f);
  EXPECT_EQ((last + 1).value(), 16777216.0f);
}

}  // namespace
}  // namespace fourstroke
