// The emulated 640 x 200 one-bit screen.
//
// Pixels are packed eight to a byte, 80 bytes a row, top row first; bit 7 of a byte is its
// leftmost pixel and a 1 bit is foreground (white). Every write also records the bits it
// switches on in `lit`, so that a display can show each frame as the screen plus every pixel
// lit since the previous frame (takeFrame): a figure drawn and erased between two frames, the
// spark flash above all, is still seen once. A clear ends that record: what was lit before it
// is never shown (view.h).
#pragma once

#include <array>
#include <cstdint>

namespace fourstroke {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 200;
inline constexpr int kBytesPerRow = kScreenWidth / 8;
inline constexpr int kScreenBytes = kBytesPerRow * kScreenHeight;

using ScreenBits = std::array<std::uint8_t, kScreenBytes>;

struct Screen {
  ScreenBits bits{};
  ScreenBits lit{};          // bits switched on since the last takeFrame or clear
  std::uint32_t clears = 0;  // how many times the screen was cleared

  static constexpr bool onScreen(int x, int y) {
    return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
  }
  bool pixel(int x, int y) const { return (bits[y * kBytesPerRow + x / 8] >> (7 - x % 8)) & 1; }
  void setPixel(int x, int y, bool on) {
    const int i = y * kBytesPerRow + x / 8;
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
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
  void clear() {
    bits.fill(0);
    lit.fill(0);
    ++clears;
  }
};

// The frame to show now: the screen with every pixel lit since the previous frame; starts the
// next frame's record.
ScreenBits takeFrame(Screen& screen);

}  // namespace fourstroke
