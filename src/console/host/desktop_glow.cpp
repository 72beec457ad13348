// The window's afterglow (--glow): a pixel that switches off fades out over kGlowFadeUs, as on
// a long-persistence phosphor, instead of going black at once. The spark flash and the valves'
// moves stay visible from the back of a classroom.
//
// Only the window's picture has grey levels; the frames themselves (view.h) stay two colours,
// and so does everything else made from them. The window draws the fading area again every
// kGlowStepUs while anything fades, and not at all once the fading is over.
//
// Limits: the fading area is one rectangle, the union of the changes of the last kGlowFadeUs.
// What it needs: nothing but the frames and their times.
#include "console/host/desktop_glow.h"

#include <algorithm>
#include <cstring>

namespace fourstroke {

// Every pixel starts as one that switched off long ago.
Afterglow::Afterglow()
    : offAt_(static_cast<std::size_t>(kScreenWidth * kScreenHeight), -kGlowFadeUs) {}

void Afterglow::frameShown(const ScreenBits& previous, const ScreenBits& frame, PixelRect changed,
                           Micros t) {
  if (changed.empty()) return;
  bool anyOff = false;
  const int firstByte = changed.x / 8;
  const int endByte = (changed.x + changed.width + 7) / 8;
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    for (int b = firstByte; b < endByte; ++b) {
      const auto i = static_cast<std::size_t>(y * kBytesPerRow + b);
      const unsigned off = previous[i] & ~frame[i] & 0xFFu;
      if (off == 0) continue;
      anyOff = true;
      for (int bit = 0; bit < 8; ++bit) {
        if (((off >> (7 - bit)) & 1u) != 0) {
          offAt_[static_cast<std::size_t>(y * kScreenWidth + b * 8 + bit)] = t;
        }
      }
    }
  }
  if (!anyOff) return;
  fading_ = unite(fading_, changed);
  fadeEndsAt_ = t + kGlowFadeUs;
}

std::uint8_t Afterglow::level(int x, int y, Micros t) const {
  const Micros age = t - offAt_[static_cast<std::size_t>(y * kScreenWidth + x)];
  if (age >= kGlowFadeUs || fading_.empty()) return 0;
  return static_cast<std::uint8_t>(255 * (kGlowFadeUs - age) / kGlowFadeUs);
}

Micros Afterglow::drawnAt(Micros t) {
  if (fading_.empty()) return kNoDeadline;
  if (t >= fadeEndsAt_) {
    fading_ = {};
    return kNoDeadline;
  }
  return std::min(t + kGlowStepUs, fadeEndsAt_);
}

}  // namespace fourstroke
