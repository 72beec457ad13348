// Single precision and roundToInt.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "console/single.h"
#include "reference_drawing.h"

namespace fourstroke {
namespace {

using ::fourstroke::testing::failureOf;

// 0.49999997 is the float just below 0.5: adding 0.5 to it in single precision gives 1, so a plain
// add-and-truncate would fail here. -32768.4 is still in range because it rounds to -32768.
TEST(RoundToInt, RoundsHalfAwayFromZero) {
  const struct {
    float value;
    int expected;
  } cases[] = {
      {0.49f, 0},          {0.5f, 1},
      {-0.5f, -1},         {2.5f, 3},
      {-2.5f, -3},         {1.49f, 1},
      {299.5f, 300},       {287.5f, 288},
      {32767.4f, 32767},   {-32768.4f, -32768},
      {0.49999997f, 0},    {-0.49999997f, 0},
      {-0.0f, 0},          {8388609.0f / 1024.0f, 8192},
      {-32767.5f, -32768}, {-32768.0f, -32768},
      {32767.498f, 32767}, {-32767.498f, -32767},
  };
  for (const auto& c : cases) EXPECT_EQ(roundToInt(c.value), c.expected) << c.value;
}

TEST(RoundToInt, OutsideSixteenBitsIsOverflow) {
  // The limits apply to the rounded result: 32767.5 would become 32768 and -32768.5 would become
  // -32769, each one step outside.
  for (float value : {32767.5f, 32768.0f, -32768.5f, -32769.0f, 1e10f, -1e10f}) {
    EXPECT_EQ(failureOf([&] { roundToInt(value); }), kOverflow) << value;
  }
}

TEST(RoundToInt, AgreesWithFloorInDoublePrecisionAcrossThe16BitRange) {
  // Every 4099th float from 0 to 40000, both signs: the result or the failure as floor gives.
  const auto outcome = [](auto round, float value) {
    // The first call finds out whether rounding fails; only if it does not is the value computed
    // again for its text. Results and failures can then be compared as strings.
    const std::string failure = failureOf([&] { round(Single(value)); });
    return failure.empty() ? std::to_string(round(Single(value))) : failure;
  };
  // Positive floats rise with their bit patterns, so stepping the pattern covers every magnitude,
  // most densely near zero, and goes past the overflow limit.
  for (std::uint32_t bits = 0; bits <= 0x471C4000u; bits += 4099) {  // 0x471C4000 is 40000
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
      float value;
      const std::uint32_t pattern = bits | sign;
      std::memcpy(&value, &pattern, sizeof value);
      // Stops at the first difference, as the loops make over half a million comparisons.
      ASSERT_EQ(outcome(roundToInt, value), outcome(reference::roundToInt, value)) << value;
    }
  }
}

TEST(Single, ArithmeticFailures) {
  EXPECT_EQ(failureOf([] { return Single(1) / Single(0); }), kDivisionByZero);
  // Zero by zero must fail like any other division by zero, not yield a NaN.
  EXPECT_EQ(failureOf([] { return Single(0) / Single(0); }), kDivisionByZero);
  EXPECT_EQ((Single(0) / Single(5)).value(), 0.0f);
  EXPECT_EQ(failureOf([] { return Single(3e38f) * Single(10); }), kOverflow);
  EXPECT_EQ(failureOf([] { return Single(3e38f) + Single(3e38f); }), kOverflow);
  EXPECT_EQ(failureOf([] { return Single(-3e38f) - Single(3e38f); }), kOverflow);
  EXPECT_EQ(failureOf([] { return squareRoot(Single(-1)); }), kIllegalFunctionCall);
  EXPECT_EQ(squareRoot(Single(0)).value(), 0.0f);
  // A result too small to represent becomes 0 without a message.
  EXPECT_EQ(failureOf([] { return Single(1e-30f) * Single(1e-30f); }), "");
}

TEST(Single, PowerWithWholeExponentsMultiplies) {
  EXPECT_EQ(power(3, 2).value(), 9.0f);
  EXPECT_EQ(power(-3, 2).value(), 9.0f);
  EXPECT_EQ(power(0, 0).value(), 1.0f);
  EXPECT_EQ(power(0, 3).value(), 0.0f);
  const float x = 51.546391f;
  // Exact equality holds only if the power is found by multiplying; a route through logarithms
  // could differ in the last bit.
  EXPECT_EQ(power(x, 2).value(), x * x);
  EXPECT_EQ(failureOf([] { return power(0, -1); }), kDivisionByZero);
  EXPECT_EQ(failureOf([] { return power(-2, 0.5f); }), kIllegalFunctionCall);
  EXPECT_EQ(failureOf([] { return power(1e20f, 2); }), kOverflow);
}

TEST(Single, ConstantsAndOrderAreSinglePrecision) {
  // 0.13 * 500 + 50 in single precision is 115 exactly.
  const Single level = Single(500) * 0.13f + 50;
  // 0.13f is slightly below 0.13, so the product is just under 65 until single precision rounds it
  // to 65. Kept in double precision, the sum would fall short of 115.
  EXPECT_EQ(level.value(), 115.0f);
  EXPECT_EQ(roundToInt(level), 115);
  // pi is the decimal 3.14159 held in single precision.
  const Single pi = 3.14159f;
  EXPECT_EQ(pi.value(), static_cast<float>(3.14159));
}

}  // namespace
}  // namespace fourstroke
