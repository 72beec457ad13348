// The font: every printable character reads back from its own glyph, the glyphs are all
// different, and a few glyphs look as drawn.
#include "console/font.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace fourstroke {
namespace {

// Shifts each row in from the left, so the leftmost pixel ends in the highest bit: "..##...."
// becomes 0x30. Each row needs eight characters, and anything but '#' is an unset pixel.
Glyph fromPicture(const std::array<std::string_view, 8>& rows) {
  Glyph glyph{};
  for (std::size_t y = 0; y < 8; ++y) {
    for (const char pixel : rows[y]) {
      glyph[y] = static_cast<std::uint8_t>(glyph[y] << 1 | (pixel == '#' ? 1 : 0));
    }
  }
  return glyph;
}

TEST(Font, EveryPrintableCharacterReadsBackFromItsGlyph) {
  for (int code = kFirstGlyph; code <= kLastGlyph; ++code) {
    const char c = static_cast<char>(code);
    EXPECT_EQ(characterOf(glyphOf(c)), c) << "code " << code;
  }
}

TEST(Font, GlyphsAreDistinctAndOnlyTheBlankIsEmpty) {
  const Glyph empty{};
  for (int a = kFirstGlyph; a <= kLastGlyph; ++a) {
    const Glyph& glyph = glyphOf(static_cast<char>(a));
    // Comparing two truth values checks both directions: the blank must be empty and no other
    // glyph may be.
    EXPECT_EQ(glyph == empty, a == ' ') << "code " << a;
    // Starting at a + 1 visits each pair once and never compares a glyph with itself.
    for (int b = a + 1; b <= kLastGlyph; ++b) {
      EXPECT_NE(glyph, glyphOf(static_cast<char>(b))) << "codes " << a << " and " << b;
    }
  }
}

TEST(Font, GlyphsLookAsDrawn) {
  struct Case {
    char c;
    std::array<std::string_view, 8> picture;
  };
  const Case cases[] = {
      {' ',
       {"........", "........", "........", "........", "........", "........", "........",
        "........"}},
      {'A',
       {"..##....", ".####...", "##..##..", "##..##..", "######..", "##..##..", "##..##..",
        "........"}},
      {'g',
       {"........", "........", ".###.##.", "##..##..", "##..##..", ".#####..", "....##..",
        "#####..."}},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphOf(c.c), fromPicture(c.picture)) << c.c;
}

TEST(Font, CodesOutsideThePrintableRangeGiveTheQuestionMark) {
  // Where char is signed, 128, 200 and 255 arrive as negative values, so this also covers a lookup
  // below zero.
  for (const int code : {0, 3, 13, 31, 127, 128, 200, 255}) {
    EXPECT_EQ(glyphOf(static_cast<char>(code)), glyphOf('?')) << "code " << code;
  }
}

TEST(Font, CellsThatAreNoGlyphReadAsNothing) {
  Glyph solid{};
  solid.fill(0xFF);
  Glyph invertedA = glyphOf('A');  // the line editor's cursor over an 'A'
  // ~ works on int, so the cast brings the result back to eight bits.
  for (std::uint8_t& row : invertedA) row = static_cast<std::uint8_t>(~row);
  Glyph oneStrayPixel = glyphOf('O');
  // Leaves only the rightmost pixel set in the bottom row, so a match that ignored that row would
  // wrongly read an 'O'.
  oneStrayPixel[7] = 0x01;
  for (const Glyph& cell : {solid, invertedA, oneStrayPixel}) {
    EXPECT_EQ(characterOf(cell), std::nullopt);
  }
}

}  // namespace
}  // namespace fourstroke
