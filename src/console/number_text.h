// Numbers as text: the number print format and the number grammar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fourstroke {

// The number print format without its trailing blank: the sign character ("-" or a blank),
// then at most seven significant digits in fixed or exponent notation: 10 -> " 10",
// -5 -> "-5", 0.5 -> " .5", 12345678 -> " 1.234568E+07", 0.00000001 -> " 1E-08".
std::string numberText(float value);
// A 16-bit integer: sign character and decimal digits (-32768 -> "-32768").
std::string numberText(std::int16_t value);

enum class NumberStatus {
  ok,        // a number (or nothing at all, which reads as 0) followed only by skipped characters
  trailing,  // something other than skipped characters follows the number
  overflow,  // too large for single precision (or for 16 bits, for &H and &O)
};

struct ParsedNumber {
  NumberStatus status = NumberStatus::ok;
  float value = 0.0f;
};

// Reads a whole typed line with the number grammar: blanks, tabs and line feeds are skipped
// anywhere ("1 2" is 12); optional sign, digits with at most one point, an optional E or D
// exponent, an optional !, # or % suffix; or &H hexadecimal, &O or & octal as a signed 16-bit
// value (&HFFFF is -1). A text with no digits reads as 0.
ParsedNumber parseNumberLine(std::string_view text);

// The value of the number at the start of the text; 0 when it does not start with one.
// A number too large for single precision is the fatal failure "Overflow".
float textToNumber(std::string_view text);

}  // namespace fourstroke
