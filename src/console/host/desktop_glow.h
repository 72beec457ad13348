// The window's afterglow (--glow): pixels that switch off fade out. See desktop_glow.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "console/host/host.h"
#include "console/screen.h"
#include "console/view.h"

namespace fourstroke {

inline constexpr Micros kGlowFadeUs = 150'000;  // from full brightness to black
inline constexpr Micros kGlowStepUs = kFramePeriodUs;

class Afterglow {
 public:
  Afterglow();

  // `frame` is shown from t on, after `previous`; `changed` holds every pixel where they differ.
  void frameShown(const ScreenBits& previous, const ScreenBits& frame, PixelRect changed, Micros t);
  // The brightness (0 black to 255 white) at t of pixel (x, y), off in the frame on show.
  std::uint8_t level(int x, int y, Micros t) const;
  // Where pixels may still be fading: drawn again at each step.
  PixelRect fading() const { return fading_; }
  // After the picture was drawn at t: when the fading is next drawn; kNoDeadline when it is
  // over (the step at the end draws every fading pixel black).
  Micros drawnAt(Micros t);

 private:
  std::vector<Micros> offAt_;  // when each pixel last switched off
  PixelRect fading_;
  Micros fadeEndsAt_ = 0;
};

}  // namespace fourstroke
