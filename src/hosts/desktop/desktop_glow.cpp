// The window's afterglow (--glow): a pixel that switches off fades out over kGlowFadeUs, as on
// a long-persistence phosphor, instead of going black at once. The spark flash and the valves'
// moves stay visible from the back of a classroom.
//
// Only the window's picture has grey levels; the frames themselves (view.h) stay two colours,
// and so does everything else made from them. Each frame's switched-off pixels make one fading
// area, kept until its pixels are dark; the window draws the union of the live areas again
// every kGlowStepUs, and nothing once the last one has ended. A bit mask of the pixels that
// may still glow lets the drawing pass over the dark ones eight at a time.
//
// Limits: at most kMostFades areas (older ones merge). What it needs: the frames and their
// times.
#include "hosts/desktop/desktop_glow.h"

#include <algorithm>

namespace fourstroke {

// Every pixel starts as one that switched off long ago.
Afterglow::Afterglow()
    : offAt_(static_cast<std::size_t>(kScreenWidth * kScreenHeight), -kGlowFadeUs) {}

void Afterglow::frameShown(const ScreenBits& previous, const ScreenBits& frame, PixelRect changed,
                           Micros t) {
  if (changed.empty()) return;
  int left = kScreenWidth;
  int right = -1;
  int top = -1;
  int bottom = -1;
  const int firstByte = changed.x / 8;
  const int endByte = (changed.x + changed.width + 7) / 8;
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    for (int b = firstByte; b < endByte; ++b) {
      const auto i = static_cast<std::size_t>(y * kBytesPerRow + b);
      const auto off = static_cast<std::uint8_t>(previous[i] & ~frame[i]);
      if (off == 0) continue;
      fadingBits_[i] |= off;
      for (int bit = 0; bit < 8; ++bit) {
        if (((off >> (7 - bit)) & 1u) == 0) continue;
        const int x = b * 8 + bit;
        offAt_[static_cast<std::size_t>(y * kScreenWidth + x)] = t;
        left = std::min(left, x);
        right = std::max(right, x);
      }
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return;
  if (fadeCount_ == kMostFades) {
    fades_[1].area = unite(fades_[0].area, fades_[1].area);
    std::copy(fades_.begin() + 1, fades_.end(), fades_.begin());
    --fadeCount_;
  }
  fades_[static_cast<std::size_t>(fadeCount_++)] = {{left, top, right - left + 1, bottom - top + 1},
                                                    t + kGlowFadeUs};
}

std::uint8_t Afterglow::level(int x, int y, Micros t) const {
  const Micros age = t - offAt_[static_cast<std::size_t>(y * kScreenWidth + x)];
  if (age >= kGlowFadeUs) return 0;
  return static_cast<std::uint8_t>(255 * (kGlowFadeUs - age) / kGlowFadeUs);
}

PixelRect Afterglow::fading() const {
  PixelRect area;
  for (int f = 0; f < fadeCount_; ++f) area = unite(area, fades_[static_cast<std::size_t>(f)].area);
  return area;
}

Micros Afterglow::drawnAt(Micros t) {
  // The areas whose end has just been drawn are dark now.
  int ended = 0;
  while (ended < fadeCount_ && fades_[static_cast<std::size_t>(ended)].endsAt <= t) ++ended;
  for (int f = 0; f < ended; ++f) {
    const PixelRect& a = fades_[static_cast<std::size_t>(f)].area;
    for (int y = a.y; y < a.y + a.height; ++y) {
      for (int x = a.x; x < a.x + a.width; ++x) {
        if (t - offAt_[static_cast<std::size_t>(y * kScreenWidth + x)] >= kGlowFadeUs) {
          fadingBits_[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] &=
              static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
        }
      }
    }
  }
  std::copy(fades_.begin() + ended, fades_.begin() + fadeCount_, fades_.begin());
  fadeCount_ -= ended;
  if (fadeCount_ == 0) return kNoDeadline;
  return std::min(t + kGlowStepUs, fades_[0].endsAt);
}

}  // namespace fourstroke
