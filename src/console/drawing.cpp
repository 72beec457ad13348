// Drawing primitives and sprites on the 640 x 200 screen.
//
// Lines and circles set one pixel at a time through Screen::setPixel. fillBox, captureSprite
// and putSprite work on whole bytes of a row, with masks or shifts for the partial bytes at the
// ends of a row. Every write goes through the Screen's setPixel, writeByte or xorByte, so the
// bits switched on are recorded for the next frame.
#include "console/drawing.h"

#include <algorithm>
#include <cstdlib>

#include "console/failures.h"

namespace fourstroke {

namespace {

constexpr int kHeaderBytes = 4;

bool isForeground(int colour) {
  return (colour & 1) != 0;
}

int clampX(int x) {
  return std::clamp(x, 0, kScreenWidth - 1);
}
int clampY(int y) {
  return std::clamp(y, 0, kScreenHeight - 1);
}

// floor(n / d) for d > 0, also for a negative n.
int floorDiv(int n, int d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// The circle's vertical scale: v * 107 / 256, rounded half up.
int scaleY(int v) {
  return floorDiv(v * 107 + 128, 256);
}

void plotClipped(Screen& screen, int x, int y, bool on) {
  if (Screen::onScreen(x, y)) screen.setPixel(x, y, on);
}

// Mask of the pixels from bit position `first` to `last` (0 = bit 7) of one byte.
std::uint8_t spanMask(int first, int last) {
  return static_cast<std::uint8_t>((0xFF >> first) & (0xFF << (7 - last)));
}

int readWord16(std::span<const std::uint8_t> sprite, int at) {
  return sprite[at] | (sprite[at + 1] << 8);
}

void requireHeader(std::span<const std::uint8_t> sprite) {
  if (sprite.size() < kHeaderBytes) throw FatalFailure{kIllegalFunctionCall};
}

}  // namespace

void drawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  x1 = clampX(x1);
  y1 = clampY(y1);
  x2 = clampX(x2);
  y2 = clampY(y2);
  const bool on = isForeground(colour);
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1;
  const int stepY = y2 >= y1 ? 1 : -1;
  // Ties take y as the major axis.
  const bool majorX = dy < dx;
  const int major = majorX ? dx : dy;
  const int minor = majorX ? dy : dx;
  int error = major / 2;
  int x = x1;
  int y = y1;
  for (int n = 0; n <= major; ++n) {
    screen.setPixel(x, y, on);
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

void drawBox(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  drawLine(screen, x1, y1, x2, y1, colour);
  drawLine(screen, x2, y1, x2, y2, colour);
  drawLine(screen, x2, y2, x1, y2, colour);
  drawLine(screen, x1, y2, x1, y1, colour);
}

void fillBox(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  const int left = std::min(clampX(x1), clampX(x2));
  const int right = std::max(clampX(x1), clampX(x2));
  const int top = std::min(clampY(y1), clampY(y2));
  const int bottom = std::max(clampY(y1), clampY(y2));
  const std::uint8_t value = isForeground(colour) ? 0xFF : 0x00;
  const int firstByte = left / 8;
  const int lastByte = right / 8;
  for (int y = top; y <= bottom; ++y) {
    const int row = y * kBytesPerRow;
    if (firstByte == lastByte) {
      screen.writeByte(row + firstByte, value, spanMask(left % 8, right % 8));
      continue;
    }
    screen.writeByte(row + firstByte, value, spanMask(left % 8, 7));
    for (int i = firstByte + 1; i < lastByte; ++i) screen.writeByte(row + i, value);
    screen.writeByte(row + lastByte, value, spanMask(0, right % 8));
  }
}

void drawCircle(Screen& screen, int x, int y, int radius, int colour) {
  const bool on = isForeground(colour);
  // Traced at double resolution over one eighth of the circle; the error term is 16 bits wide
  // and wraps as such. The loop ends once a reaches b, whatever the radius' sign.
  int a = 0;
  int b = 2 * radius;
  std::int16_t e = 0;
  for (;;) {
    if (a % 2 == 0) {
      const int bigA = a / 2;
      const int bigB = floorDiv(b + 1, 2);
      const int sA = scaleY(bigA);
      const int sB = scaleY(bigB);
      plotClipped(screen, x + bigB, y - sA, on);
      plotClipped(screen, x - bigA, y - sB, on);
      plotClipped(screen, x - bigB, y + sA, on);
      plotClipped(screen, x + bigA, y + sB, on);
      plotClipped(screen, x + bigA, y - sB, on);
      plotClipped(screen, x - bigB, y - sA, on);
      plotClipped(screen, x - bigA, y + sB, on);
      plotClipped(screen, x + bigB, y + sA, on);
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

void captureSprite(const Screen& screen, int x1, int y1, int x2, int y2,
                   std::span<std::uint8_t> buffer) {
  // Both corners are moved into the screen, the second one too, so that a capture never reads
  // outside the screen: a second corner off the screen captures up to the screen's edge.
  x1 = clampX(x1);
  y1 = clampY(y1);
  x2 = clampX(x2);
  y2 = clampY(y2);
  const int left = std::min(x1, x2);
  const int top = std::min(y1, y2);
  const int width = std::abs(x2 - x1) + 1;
  const int height = std::abs(y2 - y1) + 1;
  const int rowBytes = (width + 7) / 8;
  if (static_cast<std::size_t>(spriteBytes(width, height)) > buffer.size()) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  buffer[0] = static_cast<std::uint8_t>(width & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(width >> 8);
  buffer[2] = static_cast<std::uint8_t>(height & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(height >> 8);

  const int shift = left % 8;
  const int firstByte = left / 8;
  const int usedInLast = width - (rowBytes - 1) * 8;  // 1..8 pixels
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - usedInLast));
  int out = kHeaderBytes;
  for (int j = 0; j < height; ++j) {
    const int row = (top + j) * kBytesPerRow;
    for (int k = 0; k < rowBytes; ++k) {
      const int column = firstByte + k;
      int value = screen.bits[row + column] << shift;
      if (shift != 0 && column + 1 < kBytesPerRow) {
        value |= screen.bits[row + column + 1] >> (8 - shift);
      }
      auto byte = static_cast<std::uint8_t>(value & 0xFF);
      if (k == rowBytes - 1) byte &= lastMask;
      buffer[out++] = byte;
    }
  }
}

void putSprite(Screen& screen, int x, int y, std::span<const std::uint8_t> sprite) {
  requireHeader(sprite);
  const int width = readWord16(sprite, 0);
  const int height = readWord16(sprite, 2);
  const int farX = x + width - 1;
  const int farY = y + height - 1;
  if (farX < 0 || farX >= kScreenWidth || farY < 0 || farY >= kScreenHeight) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  // No capture makes a sprite larger than the screen or rows that overrun the buffer; such a
  // header is refused rather than drawn beyond the screen or read beyond the buffer.
  if (width > kScreenWidth || height > kScreenHeight ||
      static_cast<std::size_t>(spriteBytes(width, height)) > sprite.size()) {
    throw FatalFailure{kIllegalFunctionCall};
  }
  if (width == 0 || height == 0) return;
  x = std::max(x, 0);
  y = std::max(y, 0);

  const int rowBytes = (width + 7) / 8;
  const int shift = x % 8;
  const int firstByte = x / 8;
  const int usedInLast = width - (rowBytes - 1) * 8;
  const auto lastMask = static_cast<std::uint8_t>(0xFF << (8 - usedInLast));
  int in = kHeaderBytes;
  for (int j = 0; j < height; ++j) {
    const int row = (y + j) * kBytesPerRow + firstByte;
    for (int k = 0; k < rowBytes; ++k) {
      // Bits after the row's last pixel are not pixels, even when a buffer has them set.
      const int source = k == rowBytes - 1 ? (sprite[in] & lastMask) : sprite[in];
      ++in;
      if (source == 0) continue;
      const auto high = static_cast<std::uint8_t>(source >> shift);
      if (high != 0) screen.xorByte(row + k, high);
      if (shift != 0) {
        // Only pixels of the sprite spill into the next byte, and they all lie on the screen.
        const auto low = static_cast<std::uint8_t>((source << (8 - shift)) & 0xFF);
        if (low != 0) screen.xorByte(row + k + 1, low);
      }
    }
  }
}

int spriteWidth(std::span<const std::uint8_t> sprite) {
  requireHeader(sprite);
  return readWord16(sprite, 0);
}

int spriteHeight(std::span<const std::uint8_t> sprite) {
  requireHeader(sprite);
  return readWord16(sprite, 2);
}

}  // namespace fourstroke
