// What a viewer sees: the frames of the emulated screen and their 4:3 picture.
//
// One rule for every display and every export (the window, the web page, recordings, pictures).
// Each frame is the screen as it stands plus every pixel switched on since the previous frame,
// as on a phosphor that glows a moment after the beam has passed: a figure drawn and erased
// between two frames, the spark flash above all, is still seen once. A screen clear ends the
// transients before it, so what was drawn and erased before the last clear is never shown.
//
// Frames come at most 60 a second and only when they changed; a change that only takes flashed
// pixels away waits until they have been on show kFlashHoldUs, so the running engine costs one
// frame a step.
//
// The picture is 640 x 480: the 640 x 200 screen with each row shown on 2 or 3 picture rows
// (the nearest), which gives the original display's 4:3 aspect and makes circles round. A
// picture of another size maps its rows and columns the same way (NearestMap).
#pragma once

#include <cstdint>

#include "console/host.h"
#include "console/screen.h"

namespace fourstroke {

inline constexpr int kViewWidth = 640;
inline constexpr int kViewHeight = 480;
inline constexpr Micros kFramePeriodUs = 16'667;  // at most 60 frames a second
inline constexpr Micros kFlashHoldUs = 100'000;   // flashed pixels stay on show this long

// The nearest mapping of a row (or column) of `sourceSize` pixels onto `targetSize` pixels, for
// pictures of any size: target pixel t shows the source pixel under its centre. Every source
// pixel is shown on the same number of target pixels, or one more (or on none, when the target
// is the smaller).
struct NearestMap {
  int sourceSize = 1;
  int targetSize = 1;
  // The source pixel that target pixel t (0 to targetSize - 1) shows.
  constexpr int sourceOf(int t) const { return (2 * t + 1) * sourceSize / (2 * targetSize); }
  // The first target pixel that shows source pixel s or one after it (0 to sourceSize;
  // sourceSize gives targetSize).
  constexpr int firstTargetOf(int s) const {
    return (2 * targetSize * s + sourceSize - 1) / (2 * sourceSize);
  }
};

// The 640 x 480 picture's rows: each screen row on 2 or 3 picture rows.
inline constexpr NearestMap kViewRows{kScreenHeight, kViewHeight};

// The screen row (0-199) that picture row viewY (0-479) shows.
constexpr int screenRowOfViewRow(int viewY) {
  return kViewRows.sourceOf(viewY);
}
// The first picture row that shows screen row y (0-200; 200 gives kViewHeight).
constexpr int firstViewRowOf(int y) {
  return kViewRows.firstTargetOf(y);
}
// One past the last picture row that shows screen row y.
constexpr int endViewRowOf(int y) {
  return firstViewRowOf(y + 1);
}

// A rectangle of screen pixels; empty when its width or height is 0.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  constexpr bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both.
constexpr PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int left = a.x < b.x ? a.x : b.x;
  const int top = a.y < b.y ? a.y : b.y;
  const int right = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
  const int bottom = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
  return {left, top, right - left, bottom - top};
}

// The smallest rectangle holding every pixel where a and b differ.
PixelRect changedRect(const ScreenBits& a, const ScreenBits& b);

// The frames a viewer sees, on any host's clock.
//
// A host looks whenever it has control: when a wait begins, and again at owedAt() while it
// waits. When look returns true it presents frame(); changed() is the area that differs from
// the frame presented before.
class FrameView {
 public:
  // Looks at the screen at time t (which never goes back). Returns whether a new frame is due
  // now.
  bool look(Screen& screen, Micros t);
  // When a frame not yet shown falls due: look again then. kNoDeadline when none is waiting.
  Micros owedAt() const { return owedAt_; }
  // Time passes up to `until` with the screen as it is (a host inside a wait): looks at every
  // time a frame falls due by then, none before `from`, and calls shown(t) for each frame that
  // comes, at its time t.
  template <typename Shown>
  void lookAtOwedFrames(Screen& screen, Micros from, Micros until, Shown shown) {
    for (Micros at = owedAt_; at <= until; at = owedAt_) {
      const Micros t = at > from ? at : from;
      if (look(screen, t)) shown(t);
      if (owedAt_ <= at) return;  // a look always moves what is owed on; never loop
    }
  }
  // The frame on show: everything presented so far.
  const ScreenBits& frame() const { return shown_; }
  PixelRect changed() const { return changed_; }

 private:
  ScreenBits shown_{};          // the frame on show
  ScreenBits next_{};           // the frame to show next, as of the last look
  ScreenBits litSinceShown_{};  // pixels switched on since the frame on show
  ScreenBits shownFlash_{};     // pixels on show only because they flashed
  std::uint32_t clears_ = 0;
  Micros nextPresentAt_ = 0;
  Micros shownAt_ = 0;
  Micros owedAt_ = kNoDeadline;
  PixelRect changed_;
};

}  // namespace fourstroke
