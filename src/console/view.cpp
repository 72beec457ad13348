// What a viewer sees: the phosphor frames and the rectangle a frame changed. See view.h.
#include "console/view.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fourstroke {
namespace {

// Eight bytes of a frame at once: every look passes over whole frames.
static_assert(kScreenBytes % 8 == 0 && kBytesPerRow % 8 == 0);
constexpr int kWordsPerRow = kBytesPerRow / 8;

std::uint64_t word(const ScreenBits& bits, int i) {
  std::uint64_t w;
  std::memcpy(&w, &bits[static_cast<std::size_t>(i)], sizeof w);
  return w;
}
void setWord(ScreenBits& bits, int i, std::uint64_t w) {
  std::memcpy(&bits[static_cast<std::size_t>(i)], &w, sizeof w);
}
// A word read so that the leftmost pixel is its most significant bit.
std::uint64_t pixelOrderWord(const ScreenBits& bits, int i) {
  std::uint64_t w = 0;
  for (int b = 0; b < 8; ++b) w = w << 8 | bits[static_cast<std::size_t>(i + b)];
  return w;
}

}  // namespace

PixelRect changedRect(const ScreenBits& a, const ScreenBits& b) {
  int left = kScreenWidth;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int rowStart = y * kBytesPerRow;
    if (std::memcmp(&a[static_cast<std::size_t>(rowStart)], &b[static_cast<std::size_t>(rowStart)],
                    kBytesPerRow) == 0) {
      continue;
    }
    if (top < 0) top = y;
    bottom = y;
    for (int w = 0; w < kWordsPerRow; ++w) {
      const int i = rowStart + w * 8;
      const std::uint64_t diff = pixelOrderWord(a, i) ^ pixelOrderWord(b, i);
      if (diff == 0) continue;
      left = std::min(left, w * 64 + std::countl_zero(diff));
      right = std::max(right, w * 64 + 63 - std::countr_zero(diff));
    }
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool FrameView::look(Screen& screen, Micros t) {
  if (screen.clears != clears_) {
    // Pixels lit before a clear are not shown: the clear ends the frame's transients.
    clears_ = screen.clears;
    litSinceShown_.fill(0);
  }
  // Every pixel switched on since the frame on show, over all the looks since, whether it is
  // still on or not; the screen's own record starts again at every look.
  const ScreenBits& bits = screen.bits;
  const ScreenBits& lit = screen.lit;
  bool changed = false;
  bool onlyFading = true;
  for (int i = 0; i < kScreenBytes; i += 8) {
    const std::uint64_t litSinceShown = word(litSinceShown_, i) | word(lit, i);
    const std::uint64_t next = word(bits, i) | litSinceShown;
    setWord(litSinceShown_, i, litSinceShown);
    setWord(next_, i, next);
    const std::uint64_t diff = next ^ word(shown_, i);
    changed = changed || diff != 0;
    onlyFading = onlyFading && (diff & ~word(shownFlash_, i)) == 0;
  }
  screen.lit.fill(0);
  if (!changed) {
    owedAt_ = kNoDeadline;
    return false;
  }
  // A change that only takes flashed pixels away waits until they have been seen a while (or
  // until a real change comes): the frame loop lights and erases pixels at every step, and this
  // saves a frame a step.
  const Micros dueAt =
      onlyFading ? std::max(nextPresentAt_, shownAt_ + kFlashHoldUs) : nextPresentAt_;
  if (t < dueAt) {
    owedAt_ = dueAt;
    return false;
  }
  changed_ = changedRect(shown_, next_);
  shown_ = next_;
  bool anyFlash = false;
  for (int i = 0; i < kScreenBytes; i += 8) {
    const std::uint64_t shownFlash = word(shown_, i) & ~word(bits, i);
    setWord(shownFlash_, i, shownFlash);
    anyFlash = anyFlash || shownFlash != 0;
  }
  litSinceShown_.fill(0);
  nextPresentAt_ = t + kFramePeriodUs;
  shownAt_ = t;
  // Flashed pixels on show are owed their fading.
  owedAt_ = anyFlash ? std::max(nextPresentAt_, shownAt_ + kFlashHoldUs) : kNoDeadline;
  return true;
}

}  // namespace fourstroke
