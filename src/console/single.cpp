// Single-precision arithmetic: the checked operators' failure, the library functions rounded
// to single precision, power by repeated squaring, and roundToInt.
#include "console/single.h"

#include <cmath>

namespace fourstroke {

Single Single::checked(float result) {
  if (std::isinf(result) || std::isnan(result)) throw FatalFailure{kOverflow};
  return Single(result);
}

Single absolute(Single v) {
  return Single(std::fabs(v.value()));
}

Single squareRoot(Single v) {
  if (v < 0) throw FatalFailure{kIllegalFunctionCall};
  return Single(std::sqrt(v.value()));  // IEEE square root: correctly rounded
}

// The double-precision library results, rounded once to single precision.
Single sine(Single radians) {
  return Single(static_cast<float>(std::sin(double{radians.value()})));
}
Single cosine(Single radians) {
  return Single(static_cast<float>(std::cos(double{radians.value()})));
}
Single arctangent(Single v) {
  return Single(static_cast<float>(std::atan(double{v.value()})));
}

Single power(Single x, Single y) {
  const float exponent = y.value();
  if (exponent == 0.0f) return Single(1.0f);
  if (x == 0) {
    if (exponent < 0.0f) throw FatalFailure{kDivisionByZero};
    return Single(0.0f);
  }
  if (std::nearbyint(exponent) == exponent && std::fabs(exponent) <= 65536.0f) {
    // Whole exponent: square and multiply, each product rounded to single precision.
    auto n = static_cast<long>(std::fabs(exponent));
    Single result(1.0f);
    Single base = x;
    for (;;) {
      if (n & 1) result = result * base;
      n >>= 1;
      if (n == 0) break;
      base = base * base;
    }
    return exponent < 0.0f ? Single(1.0f) / result : result;
  }
  if (x < 0) throw FatalFailure{kIllegalFunctionCall};
  const double result = std::pow(double{x.value()}, double{exponent});
  if (std::isinf(static_cast<float>(result))) throw FatalFailure{kOverflow};
  return Single(static_cast<float>(result));
}

std::int16_t roundToInt(Single v) {
  // Computed in double, where |v| + 0.5 is exact for every float, so only v's own significand
  // decides.
  const double magnitude = std::fabs(double{v.value()});
  if (magnitude < 0.5) return 0;
  if (magnitude < 32768.0) {
    // The common case, without a call to floor: magnitude + 0.5 is positive, so truncation
    // takes its floor; only +32768 is out of range.
    const int rounded = static_cast<int>(magnitude + 0.5);
    const int result = v < 0 ? -rounded : rounded;
    if (result > 32767) throw FatalFailure{kOverflow};
    return static_cast<std::int16_t>(result);
  }
  const double rounded = std::floor(magnitude + 0.5);
  const double result = v < 0 ? -rounded : rounded;
  if (result > 32767.0 || result < -32768.0) throw FatalFailure{kOverflow};
  return static_cast<std::int16_t>(result);
}

}  // namespace fourstroke
