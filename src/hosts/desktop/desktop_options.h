// What the command line asks of the desktop window.
#pragma once

#include <string>
#include <vector>

#include "console/pc_key.h"

namespace fourstroke {

struct DesktopOptions {
  // Window size: 640 x 480 times scale, smaller when that does not fit the display with its
  // frame; 0: as large as fits.
  int scale = 2;
  bool scaleGiven = false;  // asked for on the command line: a reduction is reported
  bool fullscreen = false;
  bool mute = false;
  bool glow = false;             // pixels that switch off fade out
  bool diagram = false;          // the timing diagram beside the picture, where there is room
  std::string recordFile;        // --record: the whole session as an animated GIF
  std::vector<PcKey> setupKeys;  // --setup: a lesson's set-up, played first
};

}  // namespace fourstroke
