// The emulated 640 x 200 one-bit screen.
//
// Pixels are packed eight to a byte, 80 bytes a row, top row first; bit 7 of a byte is its
// leftmost pixel and a 1 bit is foreground (white). Every write also records the bits it
// switches on in `lit`, so that a viewer can be shown each frame as the screen plus every pixel
// lit since the previous frame: a figure drawn and erased between two frames, the spark flash
// above all, is still seen once. FrameView (view.h) keeps that rule and reads the record; a
// clear ends it, so what was lit before a clear is never shown.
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

struct Screen {
  ScreenBits bits{};
  ScreenBits lit{};          // bits switched on since the last look or clear
  std::uint32_t clears = 0;  // how many times the screen was cleared

  static constexpr bool onScreen(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  }
  // x and y on the screen (so x >> 3 and x & 7 are x / 8 and x % 8).
  bool pixel(int x, int y) const {
    return (bits[y * kBytesPerRow + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void setPixel(int x, int y, bool on) {
    setBit(y * kBytesPerRow + (x >> 3), static_cast<std::uint8_t>(0x80 >> (x & 7)), on);
  }
  // setPixel for the one pixel that `mask` selects in byte i.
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
    ++clears;
  }
};

}  // namespace fourstroke
