// Drawing primitives and sprites on the 640 x 200 screen.
//
// Colour: odd draws foreground, even background; drawing sets pixels, only putSprite inverts.
// Lines, boxes and filled boxes clamp their corners into the screen and never fail; circles
// skip their points that fall off the screen. A sprite is a captured rectangle in a buffer of
// fixed capacity: a 4-byte header (width, height, 16-bit little-endian each) and the rows,
// each starting on a new byte, bit 7 leftmost, unused bits 0.
#pragma once

#include <cstdint>
#include <span>

#include "console/screen.h"

namespace fourstroke {

// The two colours the program draws in.
inline constexpr int kForeground = 3;
inline constexpr int kBackground = 0;

void drawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour);
void drawBox(Screen& screen, int x1, int y1, int x2, int y2, int colour);
void fillBox(Screen& screen, int x1, int y1, int x2, int y2, int colour);
// The radius counts horizontal pixels; the vertical extent is scaled by 107/256.
void drawCircle(Screen& screen, int x, int y, int radius, int colour);

// Bytes a sprite of w x h pixels takes: 4 + h * ceil(w / 8).
constexpr int spriteBytes(int width, int height) {
  return 4 + height * ((width + 7) / 8);
}

// Copies the rectangle with corners (x1, y1), (x2, y2), edges included, into `buffer`.
// Both corners are clamped into the screen. "Illegal function call" if the buffer is too small
// (nothing is stored then).
void captureSprite(const Screen& screen, int x1, int y1, int x2, int y2,
                   std::span<std::uint8_t> buffer);
// Inverts the screen pixels under the sprite's 1 bits, top-left corner at (x, y). "Illegal
// function call" if the far corner lies off the screen; a negative x or y is moved to 0.
void putSprite(Screen& screen, int x, int y, std::span<const std::uint8_t> sprite);

int spriteWidth(std::span<const std::uint8_t> sprite);
int spriteHeight(std::span<const std::uint8_t> sprite);

}  // namespace fourstroke
