// Reference implementations: the drawing primitives, the busy-wait's count and roundToInt in
// their first, plain form, before the sprite put worked on 64-bit words, the tracers followed
// the pen's byte and bit and the count was computed. They are slow on purpose and kept as they
// were: the drawing tests compare the program's primitives with them, and the headless speed
// benchmark measures them as its baseline. They know no box of what they draw: each touches the
// whole screen once (Screen::touch) and sets its pixels through setPixelBit, which leaves the box
// alone, so that they cost what they did before the screen kept one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "animation/animation.h"
#include "console/drawing.h"
#include "console/failures.h"
#include "console/screen.h"
#include "console/single.h"

namespace fourstroke::reference {

// The whole screen may be written.
inline void touchAll(Screen& screen) {
  screen.touch(0, 0, kScreenWidth - 1, kScreenHeight - 1);
}

// setPixel without the box: x and y on the screen.
inline void setPixelBit(Screen& screen, int x, int y, bool on) {
  screen.setBit(y * kBytesPerRow + (x >> 3), static_cast<std::uint8_t>(0x80 >> (x & 7)), on);
}

// The sprite put at its simplest: every 1 bit of the sprite inverts one screen pixel through
// setPixel. No checks: the corner and the buffer must be valid, a negative corner is moved to 0.
inline void putSpritePixelByPixel(Screen& screen, int x, int y,
                                  std::span<const std::uint8_t> sprite) {
  const int width = sprite[0] | (sprite[1] << 8);
  const int height = sprite[2] | (sprite[3] << 8);
  const int rowBytes = (width + 7) / 8;
  x = std::max(x, 0);
  y = std::max(y, 0);
  touchAll(screen);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      if ((sprite[4 + j * rowBytes + i / 8] >> (7 - i % 8)) & 1) {
        setPixelBit(screen, x + i, y + j, !screen.pixel(x + i, y + j));
      }
    }
  }
}

// The byte-wise put: each sprite byte split into the two screen bytes it covers.
inline void putSprite(Screen& screen, int x, int y, std::span<const std::uint8_t> sprite) {
  const int width = sprite[0] | (sprite[1] << 8);
  const int height = sprite[2] | (sprite[3] << 8);
  const int farX = x + width - 1;
  const int farY = y + height - 1;
  if (farX < 0 || farX >= kScreenWidth || farY < 0 || farY >= kScreenHeight) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  if (width > kScreenWidth || height > kScreenHeight ||
      static_cast<std::size_t>(spriteBytes(width, height)) > sprite.size()) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  if (width == 0 || height == 0) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  touchAll(screen);
  const int rowBytes = (width + 7) / 8;
  const int shift = x % 8;
  const int firstByte = x / 8;
  const int usedInLast = width - (rowBytes - 1) * 8;
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - usedInLast));
  int in = 4;
  for (int j = 0; j < height; ++j) {
    const int row = (y + j) * kBytesPerRow + firstByte;
    for (int k = 0; k < rowBytes; ++k) {
      const int source = k == rowBytes - 1 ? (sprite[in] & lastMask) : sprite[in];
      ++in;
      if (source == 0) continue;
      const auto high = static_cast<std::uint8_t>(source >> shift);
      if (high != 0) screen.xorByte(row + k, high);
      if (shift != 0) {
        const auto low = static_cast<std::uint8_t>((source << (8 - shift)) & 0xFF);
        if (low != 0) screen.xorByte(row + k + 1, low);
      }
    }
  }
}

// The line tracer, x and y worked out for every pixel.
inline void drawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  x1 = std::clamp(x1, 0, kScreenWidth - 1);
  y1 = std::clamp(y1, 0, kScreenHeight - 1);
  x2 = std::clamp(x2, 0, kScreenWidth - 1);
  y2 = std::clamp(y2, 0, kScreenHeight - 1);
  touchAll(screen);
  const bool on = (colour & 1) != 0;
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1;
  const int stepY = y2 >= y1 ? 1 : -1;
  const bool majorX = dy < dx;
  const int major = majorX ? dx : dy;
  const int minor = majorX ? dy : dx;
  int error = major / 2;
  int x = x1;
  int y = y1;
  for (int n = 0; n <= major; ++n) {
    setPixelBit(screen, x, y, on);
    error += minor;
    if (error >= major) {
      error -= major;
      if (majorX) {
        y += stepY;
      } else {
        x += stepX;
      }
    }
    if (majorX) {
      x += stepX;
    } else {
      y += stepY;
    }
  }
}

// The circle tracer, every point clipped.
inline void drawCircle(Screen& screen, int x, int y, int radius, int colour) {
  const bool on = (colour & 1) != 0;
  const auto floorDiv = [](int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
  const auto scaleY = [&](int v) { return floorDiv(v * 107 + 128, 256); };
  const auto plot = [&](int px, int py) {
    if (Screen::onScreen(px, py)) setPixelBit(screen, px, py, on);
  };
  touchAll(screen);
  int a = 0;
  int b = 2 * radius;
  std::int16_t e = 0;
  for (;;) {
    if (a % 2 == 0) {
      const int bigA = a / 2;
      const int bigB = floorDiv(b + 1, 2);
      const int sA = scaleY(bigA);
      const int sB = scaleY(bigB);
      plot(x + bigB, y - sA);
      plot(x - bigA, y - sB);
      plot(x - bigB, y + sA);
      plot(x + bigA, y + sB);
      plot(x + bigA, y - sB);
      plot(x - bigB, y - sA);
      plot(x - bigA, y + sB);
      plot(x + bigB, y + sA);
      if (a >= b) return;
    }
    e = static_cast<std::int16_t>(e + 2 * a + 1);
    if (e >= 0) {
      e = static_cast<std::int16_t>(e - (2 * b - 1));
      b -= 1;
    }
    a += 1;
  }
}

// The busy-wait's count, pass by pass in single precision: the passes, and the counter after
// them in `counter`.
inline Micros countDelayPasses(Single limit, Single& counter) {
  counter = 0;
  Micros passes = 0;
  while (counter <= limit) {
    counter = counter + 1;
    ++passes;
  }
  return passes;
}

// roundToInt through floor in double precision.
inline std::int16_t roundToInt(Single v) {
  const double magnitude = std::fabs(double{v.value()});
  if (magnitude < 0.5) return 0;
  const double rounded = std::floor(magnitude + 0.5);
  const double result = v < 0 ? -rounded : rounded;
  if (result > 32767.0 || result < -32768.0) throw FatalFailure{kOverflow};
  return static_cast<std::int16_t>(result);
}

}  // namespace fourstroke::reference
