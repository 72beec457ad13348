// The desktop window host (SDL2). See desktop_host.cpp.
#pragma once

#include "hosts/desktop/desktop_options.h"

namespace fourstroke {

// Runs the program in a window; returns the exit status: 0 normal end or window closed,
// 1 fatal failure or break, 2 no display.
int runDesktop(const DesktopOptions& options);

}  // namespace fourstroke
