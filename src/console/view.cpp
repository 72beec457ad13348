// What a viewer sees: the phosphor frames and the rectangle a frame changed. See view.h.
//
// A look passes over the frames eight bytes at a time, and only over the words of the box where
// the frame on show and the next can differ: the bytes the screen touched since the frame on
// show, and those that are on show only because they flashed. Outside that box the screen is
// the frame on show and nothing is lit; debug builds check it at every look.
#include "console/view.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace fourstroke {
namespace {

static_assert(kScreenBytes % 8 == 0 && kBytesPerRow % 8 == 0);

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
  const std::uint64_t w = word(bits, i);
  if constexpr (std::endian::native == std::endian::little) {
    return __builtin_bswap64(w);
  } else {
    return w;
  }
}

// The box in whole words: rows top to bottom - 1, words left to right - 1 of each row.
ByteBox inWords(const ByteBox& box) {
  if (box.empty()) return {};
  return {box.top, box.bottom, box.left / 8, (box.right + 7) / 8};
}

#ifndef NDEBUG
// Outside `scan` the screen is the frame on show, with nothing lit.
bool asShownOutside(const Screen& screen, const ScreenBits& shown, const ByteBox& scan) {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int b = 0; b < kBytesPerRow; ++b) {
      if (y >= scan.top && y < scan.bottom && b >= scan.left && b < scan.right) continue;
      const auto i = static_cast<std::size_t>(y * kBytesPerRow + b);
      if (screen.bits[i] != shown[i] || screen.lit[i] != 0) return false;
    }
  }
  return true;
}
#endif

}  // namespace

PixelRect changedRect(const ScreenBits& a, const ScreenBits& b) {
  return changedRect(a, b, kWholeScreen);
}

PixelRect changedRect(const ScreenBits& a, const ScreenBits& b, const ByteBox& within) {
  const ByteBox words = inWords(within);
  int left = kScreenWidth;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = words.top; y < words.bottom; ++y) {
    const int rowStart = y * kBytesPerRow;
    const int first = rowStart + words.left * 8;
    if (std::memcmp(&a[static_cast<std::size_t>(first)], &b[static_cast<std::size_t>(first)],
                    static_cast<std::size_t>(words.right - words.left) * 8) == 0) {
      continue;
    }
    if (top < 0) top = y;
    bottom = y;
    for (int w = words.left; w < words.right; ++w) {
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
  // What the screen touched since this view's last look; all of it when another view has taken
  // the record meanwhile.
  pending_.add(screen.looks == looks_ ? screen.touched : kWholeScreen);
  screen.touched = {};
  looks_ = ++screen.looks;
  ByteBox scan = pending_;
  scan.add(flashArea_);
  const ByteBox words = inWords(scan);
  assert(
      asShownOutside(screen, shown_, {words.top, words.bottom, words.left * 8, words.right * 8}));

  // Every pixel switched on since the frame on show, over all the looks since, whether it is
  // still on or not; the screen's own record starts again at every look.
  const ScreenBits& bits = screen.bits;
  ScreenBits& lit = screen.lit;
  bool changed = false;
  bool onlyFading = true;
  for (int y = words.top; y < words.bottom; ++y) {
    for (int w = words.left; w < words.right; ++w) {
      const int i = y * kBytesPerRow + w * 8;
      const std::uint64_t litSinceShown = word(litSinceShown_, i) | word(lit, i);
      const std::uint64_t next = word(bits, i) | litSinceShown;
      setWord(litSinceShown_, i, litSinceShown);
      setWord(next_, i, next);
      setWord(lit, i, 0);
      const std::uint64_t diff = next ^ word(shown_, i);
      changed = changed || diff != 0;
      onlyFading = onlyFading && (diff & ~word(shownFlash_, i)) == 0;
    }
  }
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
  changed_ = changedRect(shown_, next_, scan);
  ByteBox flashWords;
  for (int y = words.top; y < words.bottom; ++y) {
    for (int w = words.left; w < words.right; ++w) {
      const int i = y * kBytesPerRow + w * 8;
      const std::uint64_t shown = word(next_, i);
      const std::uint64_t shownFlash = shown & ~word(bits, i);
      setWord(shown_, i, shown);
      setWord(shownFlash_, i, shownFlash);
      setWord(litSinceShown_, i, 0);
      if (shownFlash != 0) flashWords.add({y, y + 1, w, w + 1});
    }
  }
  flashArea_ = flashWords.empty() ? ByteBox{}
                                  : ByteBox{flashWords.top, flashWords.bottom, flashWords.left * 8,
                                            flashWords.right * 8};
  pending_ = {};
  nextPresentAt_ = t + kFramePeriodUs;
  shownAt_ = t;
  // Flashed pixels on show are owed their fading.
  owedAt_ = !flashArea_.empty() ? std::max(nextPresentAt_, shownAt_ + kFlashHoldUs) : kNoDeadline;
  return true;
}

}  // namespace fourstroke
