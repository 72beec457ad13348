// The headless host's entry: `fourstroke --headless [--setup SETUP] SCRIPT`.
#pragma once

#include <string>
#include <vector>

#include "console/pc_key.h"

namespace fourstroke {

// Reads and checks the key script `source` (a file, or "-" for standard input), runs the
// program on a HeadlessHost driven by it, and says on standard error what the run reported.
// The set-up keys, if any, are played first (lesson/setup_player.h). Returns the exit status:
// 0 normal end, 1 fatal failure or break, 2 a script refused, a file not written, steps that
// could not run or no memory left, 128 + the signal's number when a signal ended it
// (hosts/common/interruption.h). Nothing is thrown.
int runHeadless(const std::string& source, std::vector<PcKey> setupKeys = {});

}  // namespace fourstroke
