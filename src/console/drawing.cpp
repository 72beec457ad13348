// Drawing primitives and sprites on the 640 x 200 screen.
//
// Lines and circles set one pixel at a time; the line tracer follows the pen's byte and bit as
// it moves rather than working them out from x and y for every pixel, and a circle clips its
// points only when it reaches past the screen. fillBox and captureSprite work on whole bytes of
// a row, with masks or shifts for the partial bytes at the ends. putSprite works on 64-bit words:
// each row is read as words, shifted into place and exclusive-ored into the screen word by word.
// Every write goes through the Screen's setBit, writeByte, xorByte or xorBytes8, so the bits
// switched on are recorded for the next frame; each primitive touches the box it draws in once
// (Screen::touch), so that the next look reads only that.
#include "console/drawing.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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

// Between memory order (the first byte at the lowest address) and numeric order (the first
// byte most significant, its bit 7 the word's bit 63), both ways.
std::uint64_t swapToNumericOrder(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    return __builtin_bswap64(word);
  } else {
    return word;
  }
}

// The 8 bytes from `at` as one word, the first byte most significant. Checked: bytes from `end`
// on read as 0.
template <bool kChecked>
std::uint64_t loadBigEndian(const std::uint8_t* at, const std::uint8_t* end) {
  std::uint64_t word = 0;
  if (!kChecked || end - at >= 8) {
    std::memcpy(&word, at, sizeof word);
  } else {
    std::memcpy(&word, at, static_cast<std::size_t>(end - at));
  }
  return swapToNumericOrder(word);
}

// Exclusive-ors the 8 screen bytes from i with `value` (numeric order). Checked: where the word
// runs past the end of the screen, only its bytes on the screen are used; the caller puts no
// pixels in the others.
template <bool kChecked>
void xorWord(Screen& screen, int i, std::uint64_t value) {
  if (!kChecked || i + 8 <= kScreenBytes) {
    screen.xorBytes8(i, swapToNumericOrder(value));
    return;
  }
  for (int k = 0; i + k < kScreenBytes; ++k) {
    screen.xorByte(i + k, static_cast<std::uint8_t>(value >> (56 - 8 * k)));
  }
}

// Sprite rows in 64-bit words, put with their first pixel at bit `shift` of screen byte `at`.
// Each source word is exclusive-ored into the screen word it starts in, and the bits its shift
// pushes out into the next one. The two parts never share a pixel, so this records in `lit`
// exactly what a put pixel by pixel records.
struct SpriteRows {
  const std::uint8_t* row;  // the first row's first byte
  const std::uint8_t* end;  // the end of the sprite's buffer
  int rowBytes;
  int words;               // 64-pixel words of a row, the last one partly used
  std::uint64_t lastMask;  // the pixels of the last word
  int shift;               // 0-7
};

// kWords: the words of a row when known at compile time (the one-word rows of the engine's
// sprites), 0 when not.
template <bool kChecked, int kWords>
void putSpriteRows(Screen& screen, int at, int count, SpriteRows r) {
  // Copies, as the screen's bytes could otherwise alias them for the compiler.
  const int words = kWords != 0 ? kWords : r.words;
  const int shift = r.shift;
  const std::uint64_t lastMask = r.lastMask;
  const std::uint8_t* row = r.row;
  for (int j = 0; j < count; ++j, row += r.rowBytes, at += kBytesPerRow) {
    for (int w = 0; w < words; ++w) {
      std::uint64_t pixels = loadBigEndian<kChecked>(row + 8 * w, r.end);
      // Bits after the row's last pixel are not pixels, even when a buffer has them set.
      if (w == words - 1) pixels &= lastMask;
      xorWord<kChecked>(screen, at + 8 * w, pixels >> shift);
      // (pixels << 1) << (63 - shift): the bits pushed out, none for a shift of 0.
      xorWord<kChecked>(screen, at + 8 * w + 8, (pixels << 1) << (63 - shift));
    }
  }
}

// A line from x, row (the index of its row's first byte): major + 1 pixels, one step along the
// major axis each, and one along the minor axis as well whenever the error term reaches the
// major extent. stepX is 1 or -1, stepRow kBytesPerRow or -kBytesPerRow.
struct LineSteps {
  int major;
  int minor;
  int stepX;
  int stepRow;
};

std::uint8_t pixelMask(int x) {
  return static_cast<std::uint8_t>(0x80 >> (x & 7));
}

// The pen as a byte index and a one-bit mask, moved one pixel across (kForward: to the right)
// or one row down or up.
template <bool kForward>
void stepAcross(int& i, std::uint8_t& mask) {
  if constexpr (kForward) {
    mask = static_cast<std::uint8_t>(mask >> 1);
    if (mask == 0) {
      mask = 0x80;
      ++i;
    }
  } else {
    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0) {
      mask = 0x01;
      --i;
    }
  }
}

template <bool kOn, bool kMajorX, bool kForward>
void traceLine(Screen& screen, int i, std::uint8_t mask, LineSteps l) {
  int error = l.major / 2;
  for (int n = 0; n <= l.major; ++n) {
    screen.setBit(i, mask, kOn);
    error += l.minor;
    if (error >= l.major) {
      error -= l.major;
      if constexpr (kMajorX) {
        i += l.stepRow;
      } else {
        stepAcross<kForward>(i, mask);
      }
    }
    if constexpr (kMajorX) {
      stepAcross<kForward>(i, mask);
    } else {
      i += l.stepRow;
    }
  }
}

template <bool kOn>
void traceLine(Screen& screen, int x, int row, bool majorX, LineSteps l) {
  const int i = row + (x >> 3);
  const std::uint8_t mask = pixelMask(x);
  if (majorX) {
    l.stepX > 0 ? traceLine<kOn, true, true>(screen, i, mask, l)
                : traceLine<kOn, true, false>(screen, i, mask, l);
  } else {
    l.stepX > 0 ? traceLine<kOn, false, true>(screen, i, mask, l)
                : traceLine<kOn, false, false>(screen, i, mask, l);
  }
}

// The circle tracer, clipping its points to the screen (kClip) or not.
template <bool kOn, bool kClip>
void traceCircle(Screen& screen, int x, int y, int radius) {
  const auto put = [&screen](int px, int py) {
    if (!kClip || Screen::onScreen(px, py)) {
      screen.setBit(py * kBytesPerRow + (px >> 3), pixelMask(px), kOn);
    }
  };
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
      put(x + bigB, y - sA);
      put(x - bigA, y - sB);
      put(x - bigB, y + sA);
      put(x + bigA, y + sB);
      put(x + bigA, y - sB);
      put(x - bigB, y - sA);
      put(x - bigA, y + sB);
      put(x + bigB, y + sA);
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

// Touches the part on the screen of the box every point of a circle lies in: `radius` pixels
// across and scaleY(radius) rows up and down from the centre, for a negative radius those of
// its size (the few points it puts lie on the axes, within as many pixels and rows).
void touchCircle(Screen& screen, int x, int y, int radius) {
  const std::int64_t across = std::abs(static_cast<std::int64_t>(radius));
  const std::int64_t down = (across * 107 + 128) / 256;
  const auto clip = [](std::int64_t v, int size) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, size - 1));
  };
  const std::int64_t left = x - across;
  const std::int64_t right = x + across;
  const std::int64_t top = y - down;
  const std::int64_t bottom = y + down;
  if (right < 0 || left >= kScreenWidth || bottom < 0 || top >= kScreenHeight) return;
  screen.touch(clip(left, kScreenWidth), clip(top, kScreenHeight), clip(right, kScreenWidth),
               clip(bottom, kScreenHeight));
}

}  // namespace

void drawLine(Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  x1 = clampX(x1);
  y1 = clampY(y1);
  x2 = clampX(x2);
  y2 = clampY(y2);
  screen.touch(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  // Ties take y as the major axis.
  const bool majorX = dy < dx;
  const LineSteps steps = {
      .major = majorX ? dx : dy,
      .minor = majorX ? dy : dx,
      .stepX = x2 >= x1 ? 1 : -1,
      .stepRow = y2 >= y1 ? kBytesPerRow : -kBytesPerRow,
  };
  if (isForeground(colour)) {
    traceLine<true>(screen, x1, y1 * kBytesPerRow, majorX, steps);
  } else {
    traceLine<false>(screen, x1, y1 * kBytesPerRow, majorX, steps);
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
  screen.touch(left, top, right, bottom);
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
  // For a radius of 0 or more, every point lies at most `radius` pixels across and
  // scaleY(radius) rows up or down from the centre, so a circle whose box is on the screen
  // needs no clipping. (For a negative radius the tracer ends at once, after a few points.)
  const bool inside = radius >= 0 && Screen::onScreen(x - radius, y - scaleY(radius)) &&
                      Screen::onScreen(x + radius, y + scaleY(radius));
  touchCircle(screen, x, y, radius);
  if (isForeground(colour)) {
    inside ? traceCircle<true, false>(screen, x, y, radius)
           : traceCircle<true, true>(screen, x, y, radius);
  } else {
    inside ? traceCircle<false, false>(screen, x, y, radius)
           : traceCircle<false, true>(screen, x, y, radius);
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
  screen.touch(x, y, x + width - 1, y + height - 1);

  SpriteRows r;
  r.row = sprite.data() + kHeaderBytes;
  r.end = sprite.data() + sprite.size();
  r.rowBytes = (width + 7) / 8;
  r.words = (width + 63) / 64;
  r.lastMask = ~std::uint64_t{0} << (64 * r.words - width);
  r.shift = x % 8;
  const int at = y * kBytesPerRow + x / 8;
  // Whole words are read and written for the rows whose words all lie inside the buffer and the
  // screen: the bytes beyond the row are masked off or exclusive-ored with 0. Those are the
  // first rows; the others, at the end of the buffer or of the screen, take the words apart.
  int whole = height;
  while (whole > 0 && (r.end - (r.row + (whole - 1) * r.rowBytes) < 8 * r.words ||
                       at + (whole - 1) * kBytesPerRow + 8 * r.words + 8 > kScreenBytes)) {
    --whole;
  }
  if (r.words == 1) {
    putSpriteRows<false, 1>(screen, at, whole, r);
  } else {
    putSpriteRows<false, 0>(screen, at, whole, r);
  }
  r.row += whole * r.rowBytes;
  putSpriteRows<true, 0>(screen, at + whole * kBytesPerRow, height - whole, r);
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
