// The emulated 640 x 200 one-bit screen.
//
// Pixels are packed eight to a byte, 80 bytes a row, top row first; bit 7 of a byte is its
// leftmost pixel and a 1 bit is foreground (white). Every write also records the bits it
// switches on in `lit`, so that a viewer can be shown each frame as the screen plus every pixel
// lit since the previous frame: a figure drawn and erased between two frames, the spark flash
// above all, is still seen once. FrameView (view.h) keeps that rule and reads the record; a
// clear ends it, so what was lit before a clear is never shown.
//
// The screen also keeps the box of the bytes written since the last look (`touched`), so that a
// look reads only those. The byte writes (setBit, writeByte, xorByte, xorBytes8) leave the box
// to their caller: a drawing primitive knows the rectangle it draws in and touches it once,
// rather than every pixel paying for the bookkeeping. setPixel and clear keep it themselves.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace fourstroke {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr int kBytesPerRow = kScreenWidth / 8;
inline constexpr int kScreenBytes = kBytesPerRow * kScreenHeight;

using ScreenBits = std::array<std::uint8_t, kScreenBytes>;

// A box of screen bytes: rows top to bottom - 1, and in each of them the bytes left to
// right - 1 (byte columns 0-79). Empty when either range is; the empty box that a default one
// is lies beyond every edge, so that adding a box to it is four comparisons.
struct ByteBox {
  int top = kScreenHeight;
  int bottom = 0;
  int left = kBytesPerRow;
  int right = 0;
  constexpr bool empty() const { return top >= bottom || left >= right; }
  // Grows to hold `other` as well (either one empty as a default box is, or not at all).
  constexpr void add(const ByteBox& other) {
    top = other.top < top ? other.top : top;
    bottom = other.bottom > bottom ? other.bottom : bottom;
    left = other.left < left ? other.left : left;
    right = other.right > right ? other.right : right;
  }
  bool operator==(const ByteBox&) const = default;
};

inline constexpr ByteBox kWholeScreen{0, kScreenHeight, 0, kBytesPerRow};

struct Screen {
  ScreenBits bits{};
  ScreenBits lit{};  // bits switched on since the last look or clear
  // Every byte written since the last look; the whole screen until the first, so that bits
  // put in place wholesale are seen too.
  ByteBox touched = kWholeScreen;
  std::uint32_t clears = 0;  // how many times the screen was cleared
  std::uint32_t looks = 0;   // how many times a viewer took `lit` and `touched` (view.h)

  static constexpr bool onScreen(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  }
  // x and y on the screen (so x >> 3 and x & 7 are x / 8 and x % 8).
  bool pixel(int x, int y) const {
    return (bits[y * kBytesPerRow + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void setPixel(int x, int y, bool on) {
    touch(x, y, x, y);
    setBit(y * kBytesPerRow + (x >> 3), static_cast<std::uint8_t>(0x80 >> (x & 7)), on);
  }
  // Records that the bytes holding the pixels from (x1, y1) to (x2, y2) may be written: both
  // corners on the screen, x1 <= x2 and y1 <= y2.
  void touch(int x1, int y1, int x2, int y2) { touched.add({y1, y2 + 1, x1 >> 3, (x2 >> 3) + 1}); }
  // setPixel for the one pixel that `mask` selects in byte i, the box left to the caller.
  void setBit(int i, std::uint8_t mask, bool on) {
    if (on) {
      bits[i] |= mask;
      lit[i] |= mask;
    } else {
      bits[i] &= static_cast<std::uint8_t>(~mask);
    }
  }
  // Replaces the bits of byte i selected by mask with those of value.
  void writeByte(int i, std::uint8_t value, std::uint8_t mask = 0xFF) {
    bits[i] = static_cast<std::uint8_t>((bits[i] & ~mask) | (value & mask));
    lit[i] |= static_cast<std::uint8_t>(value & mask);
  }
  void xorByte(int i, std::uint8_t value) {
    bits[i] ^= value;
    lit[i] |= static_cast<std::uint8_t>(bits[i] & value);
  }
  // xorByte on the 8 bytes from i at once; `value` holds them in memory order (as memcpy
  // reads them), so byte i + k is exclusive-ored with the k-th byte of value. i + 8 must not
  // exceed kScreenBytes.
  void xorBytes8(int i, std::uint64_t value) {
    std::uint64_t word;
    std::memcpy(&word, &bits[i], sizeof word);
    word ^= value;
    std::memcpy(&bits[i], &word, sizeof word);
    std::uint64_t litWord;
    std::memcpy(&litWord, &lit[i], sizeof litWord);
    litWord |= word & value;
    std::memcpy(&lit[i], &litWord, sizeof litWord);
  }
  void clear() {
    bits.fill(0);
    lit.fill(0);
    touched = kWholeScreen;
    ++clears;
  }
};

}  // namespace fourstroke
