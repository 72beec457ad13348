// The desktop window host (SDL2). See desktop_host.cpp.
#pragma once

#include <string>

namespace fourstroke {

struct DesktopOptions {
  // Window size: 640 x 480 times scale, smaller when that does not fit the display with its
  // frame; 0: as large as fits.
  int scale = 2;
  bool scaleGiven = false;  // asked for on the command line: a reduction is reported
  bool fullscreen = false;
  bool mute = false;
  bool glow = false;       // pixels that switch off fade out
  std::string recordFile;  // --record: the whole session as an animated GIF
};

// Runs the program in a window; returns the exit status: 0 normal end or window closed,
// 1 fatal failure or break, 2 no display.
int runDesktop(const DesktopOptions& options);

}  // namespace fourstroke
