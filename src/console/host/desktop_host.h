// The desktop window host (SDL2). See desktop_host.cpp.
#pragma once

namespace fourstroke {

struct DesktopOptions {
  int scale = 2;  // window size: 640 x 480 times scale
  bool fullscreen = false;
  bool mute = false;
};

// Runs the program in a window; returns the exit status: 0 normal end or window closed,
// 1 fatal failure or break, 2 no display.
int runDesktop(const DesktopOptions& options);

}  // namespace fourstroke
