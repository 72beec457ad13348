// Numbers as text: the number print format and the number grammar.
//
// Both directions are exact: printing reads the value's exact decimal expansion from
// snprintf's %e, and reading hands the cleaned-up digits to strtof, which rounds the exact
// decimal value once to single precision. The program never sets a locale, so both use the C
// locale's decimal point. (These rather than std::to_chars and std::from_chars, which not every
// standard library the program builds with has for floating point.)
#include "console/number_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "console/failures.h"

namespace fourstroke {

namespace {

constexpr int kPrintedDigits = 7;

// Fixed notation for d1…dn × 10^e (n + e ≤ 7, e ≥ −7).
std::string fixedNotation(const std::string& digits, int e) {
  const int n = static_cast<int>(digits.size());
  if (e >= 0) return digits + std::string(static_cast<std::size_t>(e), '0');
  if (n + e > 0) {
    const auto whole = static_cast<std::size_t>(n + e);
    return digits.substr(0, whole) + '.' + digits.substr(whole);
  }
  return '.' + std::string(static_cast<std::size_t>(-(n + e)), '0') + digits;
}

// Exponent notation for d1.d2…dn × 10^power, with exactly two exponent digits.
std::string exponentNotation(const std::string& digits, int power) {
  std::string text(1, digits[0]);
  if (digits.size() > 1) text += '.' + digits.substr(1);
  text += power < 0 ? "E-" : "E+";
  const int magnitude = std::abs(power);  // at most 45 for a single-precision value
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

// Blanks, tabs and line feeds are skipped wherever they stand in a number.
constexpr bool isSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

constexpr char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of an upper-case digit in the radix (10, 16 or 8), or -1.
constexpr int digitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// Walks a text character by character, passing over skipped characters.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next character that is not skipped, in upper case; '\0' at the end of the text.
  char peek() {
    while (pos_ < text_.size() && isSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? upperCase(text_[pos_]) : '\0';
  }
  bool accept(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Takes the next character if it is a digit of the radix and returns its value, else -1.
  int digit(int radix) {
    const int value = digitValue(peek(), radix);
    if (value >= 0) ++pos_;
    return value;
  }
  bool atEnd() {
    peek();
    return pos_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct ScannedNumber {
  float value = 0.0f;
  bool overflow = false;
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A minus sign gives true; a plus sign is taken and gives false.
bool readSign(Reader& in) {
  if (in.accept('-')) return true;
  in.accept('+');
  return false;
}

// The digits after "&H", "&O" or "&": a whole number of at most 16 bits, read as signed.
ScannedNumber scanWholeNumber(Reader& in) {
  int radix = 8;
  if (in.accept('H')) {
    radix = 16;
  } else {
    in.accept('O');
  }
  std::uint32_t bits = 0;
  bool overflow = false;
  for (int d = in.digit(radix); d >= 0; d = in.digit(radix)) {
    bits = bits * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
    if (bits > 0xFFFF) {
      overflow = true;
      bits = 0xFFFF;  // keeps reading the digits without growing
    }
  }
  if (overflow) return {kInfinity, true};
  return {static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits))), false};
}

// Sign, digits with at most one point, an E or D exponent, a ! # or % suffix.
ScannedNumber scanDecimalNumber(Reader& in) {
  const bool negative = readSign(in);
  std::string digits;   // the significant digits typed, without leading zeros
  long long power = 0;  // the power of ten of the last digit in `digits`
  bool pointSeen = false;
  for (;;) {
    if (const int d = in.digit(10); d >= 0) {
      if (d != 0 || !digits.empty()) digits += static_cast<char>('0' + d);
      if (pointSeen) --power;
    } else if (!pointSeen && in.accept('.')) {
      pointSeen = true;
    } else {
      break;
    }
  }
  if (in.accept('E') || in.accept('D')) {
    const bool negativeExponent = readSign(in);
    // Saturates far beyond any exponent that matters, so that no digit string overflows.
    constexpr long long kExponentLimit = 1'000'000'000;
    long long exponent = 0;
    for (int d = in.digit(10); d >= 0; d = in.digit(10)) {
      exponent = std::min(exponent * 10 + d, kExponentLimit);
    }
    power += negativeExponent ? -exponent : exponent;
  }
  if (!in.accept('!') && !in.accept('#')) in.accept('%');

  if (digits.empty()) return {};  // no digits, or only zeros: 0
  const long long leadingPower = static_cast<long long>(digits.size()) - 1 + power;
  digits += 'e';
  digits += std::to_string(power);
  errno = 0;
  float magnitude = std::strtof(digits.c_str(), nullptr);
  // Out of range: rounded to infinity, or to 0 from digits that are not all zeros.
  if (errno == ERANGE && (std::isinf(magnitude) || magnitude == 0.0f)) {
    // Too large or too small for single precision; where the leading digit stands tells
    // which. A value too small reads as 0.
    if (leadingPower >= 0) return {negative ? -kInfinity : kInfinity, true};
    magnitude = 0.0f;
  }
  return {negative ? -magnitude : magnitude, false};
}

// The number at the current position of the reader; the reader stops right after it.
ScannedNumber scanNumber(Reader& in) {
  return in.accept('&') ? scanWholeNumber(in) : scanDecimalNumber(in);
}

}  // namespace

std::string numberText(float value) {
  std::string text(1, value < 0.0f ? '-' : ' ');
  if (value == 0.0f) return text + '0';  // also negative zero
  if (!std::isfinite(value)) return text + (std::isnan(value) ? "NaN" : "Inf");

  // The exact decimal expansion "d.ddd…e±XX": every float's expansion ends well within 120
  // digits after the point, so the digits below are exact, never rounded.
  char expansion[160];
  const double magnitude = std::fabs(static_cast<double>(value));
  const int length = std::snprintf(expansion, sizeof expansion, "%.120e", magnitude);
  char* end = expansion + length;
  const char* exponentSign = std::find(expansion, end, 'e') + 1;
  int power = 0;  // the power of ten of the first digit
  std::from_chars(exponentSign + 1, end, power);
  if (*exponentSign == '-') power = -power;

  // Seven significant digits, rounded up when the eighth is 5 or more.
  long mantissa = expansion[0] - '0';
  for (int i = 2; i <= kPrintedDigits; ++i) mantissa = mantissa * 10 + (expansion[i] - '0');
  if (expansion[kPrintedDigits + 1] >= '5') ++mantissa;
  if (mantissa == 10'000'000) {
    mantissa = 1'000'000;
    ++power;
  }
  std::string digits = std::to_string(mantissa);
  digits.erase(digits.find_last_not_of('0') + 1);

  const int n = static_cast<int>(digits.size());
  const int e = power - n + 1;  // the power of ten of the last digit
  text += e >= -7 && n + e <= 7 ? fixedNotation(digits, e) : exponentNotation(digits, power);
  return text;
}

std::string numberText(std::int16_t value) {
  std::string text(1, value < 0 ? '-' : ' ');
  return text + std::to_string(std::abs(int{value}));
}

// When a line is both too large and followed by other characters ("1e40x"), the other
// characters decide: the line is answered as trailing, like any line that is not a number.
ParsedNumber parseNumberLine(std::string_view text) {
  Reader in(text);
  const ScannedNumber number = scanNumber(in);
  NumberStatus status = NumberStatus::ok;
  if (!in.atEnd()) {
    status = NumberStatus::trailing;
  } else if (number.overflow) {
    status = NumberStatus::overflow;
  }
  return {status, number.value};
}

float textToNumber(std::string_view text) {
  Reader in(text);
  const ScannedNumber number = scanNumber(in);
  if (number.overflow) throw FatalFailure{kOverflow};
  return number.value;
}

}  // namespace fourstroke
