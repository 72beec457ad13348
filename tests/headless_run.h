// Test support: runs the real program in-process on the headless host from a key script and
// keeps what the script's shot, screen and tones commands produced, in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/host/headless_host.h"
#include "console/screen.h"
#include "program.h"

namespace fourstroke::testing {

struct HeadlessRun {
  int status = 0;
  std::unique_ptr<Program> program;  // as the program left it
  std::unique_ptr<HeadlessHost> host;

  const ScreenBits& shot(const std::string& name) const;
  const std::string& screen(const std::string& name) const;
  // One row (1-25) of a screen text, as 80 characters (a "▒" counts as one).
  std::string row(const std::string& name, int row) const;
  const std::vector<ToneRecord>& tones() const { return host->tones(); }
};

// The script must parse; a bad script fails the test.
HeadlessRun runHeadless(std::string_view script);

// Pixels of a shot as (x, y) pairs within a rectangle, for compact expectations.
bool pixelAt(const ScreenBits& bits, int x, int y);

}  // namespace fourstroke::testing
