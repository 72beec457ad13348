// The 8 x 8 font for the character codes 32-126, drawn in font.txt.
//
// A glyph is 8 rows of 8 bits, top row first, bit 7 the leftmost pixel, a 1 bit foreground.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace fourstroke {

inline constexpr int kFirstGlyph = 32;
inline constexpr int kLastGlyph = 126;

using Glyph = std::array<std::uint8_t, 8>;

// The glyph of a printable character; any other code gives the glyph of '?'.
const Glyph& glyphOf(char c);

// The character whose glyph is exactly `cell`, if any (the blank for an empty cell).
std::optional<char> characterOf(const Glyph& cell);

}  // namespace fourstroke
