// The frame a display shows: the screen as it stands plus every bit switched on since the
// previous frame, so that a figure drawn and erased in between is still seen once.
#include "console/screen.h"

namespace fourstroke {

ScreenBits takeFrame(Screen& screen) {
  ScreenBits frame;
  for (int i = 0; i < kScreenBytes; ++i) {
    frame[i] = static_cast<std::uint8_t>(screen.bits[i] | screen.lit[i]);
  }
  screen.lit.fill(0);
  return frame;
}

}  // namespace fourstroke
