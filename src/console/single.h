// Single-precision arithmetic with the program's failures.
//
// Every engine value is a Single: an IEEE float whose operators raise the fatal failures of
// arithmetic where they happen ("Overflow" for a result beyond the range, "Division by zero").
// Operands are combined in the order written; the build forbids contraction into fused
// multiply-adds, so each operator rounds once. Constants must be floats (0.25f): a double
// constant does not compile, so no value is ever computed in double precision by accident.
#pragma once

#include <cstdint>

#include "console/failures.h"

namespace fourstroke {

class Single {
 public:
  constexpr Single() = default;
  constexpr Single(float v) : value_(v) {}  // NOLINT: implicit on purpose, for formulas
  constexpr Single(int v) : value_(static_cast<float>(v)) {}  // NOLINT
  Single(double) = delete;

  constexpr float value() const { return value_; }

  friend Single operator+(Single a, Single b) { return checked(a.value_ + b.value_); }
  friend Single operator-(Single a, Single b) { return checked(a.value_ - b.value_); }
  friend Single operator*(Single a, Single b) { return checked(a.value_ * b.value_); }
  friend Single operator/(Single a, Single b) {
    if (b.value_ == 0.0f) throw FatalFailure{kDivisionByZero};
    return checked(a.value_ / b.value_);
  }
  friend constexpr Single operator-(Single a) { return Single(-a.value_); }

  friend constexpr bool operator==(Single a, Single b) { return a.value_ == b.value_; }
  friend constexpr bool operator<(Single a, Single b) { return a.value_ < b.value_; }
  friend constexpr bool operator>(Single a, Single b) { return a.value_ > b.value_; }
  friend constexpr bool operator<=(Single a, Single b) { return a.value_ <= b.value_; }
  friend constexpr bool operator>=(Single a, Single b) { return a.value_ >= b.value_; }

 private:
  static Single checked(float result);
  float value_ = 0.0f;
};

// Exact; never fails.
Single absolute(Single v);
// v < 0: "Illegal function call"; the square root of 0 is 0.
Single squareRoot(Single v);
Single sine(Single radians);
Single cosine(Single radians);
Single arctangent(Single v);
// x ^ y. A whole-number y is formed by repeated squaring and multiplying in single precision,
// so x ^ 2 is exactly x * x. x = 0 and y < 0: "Division by zero"; x < 0 and y not whole:
// "Illegal function call"; a result beyond the range: "Overflow".
Single power(Single x, Single y);

// Rounds half away from zero to a 16-bit pixel coordinate; "Overflow" outside -32768..32767.
std::int16_t roundToInt(Single v);

}  // namespace fourstroke
