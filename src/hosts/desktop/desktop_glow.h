// The window's afterglow (--glow): pixels that switch off fade out. See desktop_glow.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/host.h"
#include "console/screen.h"
#include "console/view.h"

namespace fourstroke {

inline constexpr Micros kGlowFadeUs = 150'000;             // from full brightness to black
inline constexpr Micros kGlowStepUs = 2 * kFramePeriodUs;  // 30 steps a second

class Afterglow {
 public:
  Afterglow();

  // `frame` is shown from t on, after `previous`; `changed` holds every pixel where they differ.
  void frameShown(const ScreenBits& previous, const ScreenBits& frame, PixelRect changed, Micros t);
  // Whether pixel (x, y) of byte i of a row may still glow: bit 7 - x % 8 of fadingBits(i).
  std::uint8_t fadingBits(int i) const { return fadingBits_[static_cast<std::size_t>(i)]; }
  // The brightness (0 black to 255 white) at t of pixel (x, y), off in the frame on show.
  std::uint8_t level(int x, int y, Micros t) const;
  // Where pixels may still be fading: drawn again at each step.
  PixelRect fading() const;
  // After the picture was drawn at t: when the fading is next drawn; kNoDeadline when it is
  // over (the step at a fading's end draws its pixels black).
  Micros drawnAt(Micros t);

 private:
  struct Fade {
    PixelRect area;  // where pixels switched off
    Micros endsAt = 0;
  };
  static constexpr int kMostFades = 12;  // a frame at most every 16.7 ms lasts 150 ms

  std::vector<Micros> offAt_;  // when each pixel last switched off
  ScreenBits fadingBits_{};    // pixels that switched off less than kGlowFadeUs ago, or about
  std::array<Fade, kMostFades> fades_{};  // oldest first
  int fadeCount_ = 0;
};

}  // namespace fourstroke
