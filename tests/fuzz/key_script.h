// Key scripts that wander over every screen, and one run of the whole program on them: shared
// by the monkey test (seeded random scripts) and the whole-program fuzz target (any text, cut
// down to the lines that parse and fit a budget).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace fourstroke::testing {

// What one key-script run bounds: virtual time and frame-loop steps.
inline constexpr long long kRunBudgetSteps = 600;
inline constexpr long long kRunBudgetUs = 30'000'000;  // waits and typed keys: 30 s

// A random key script from `seed`: printable keys, Enter, Esc, Backspace, cursor keys, F1-F10,
// now and then Ctrl-Break, engines typed in (zero, negative, huge, tiny, ordinary, not a
// number), waits, steps and screens. Within the run budget; the same seed, the same script.
std::string randomKeyScript(std::uint32_t seed);

// The lines of `text` that parse as script lines on their own and fit the run budget, in
// order; lines that would write outside the run (tones, picture, record) are left out.
std::string boundedKeyScript(std::string_view text);

struct KeyScriptRun {
  int status = -1;
  std::string parseError;    // when the script did not parse
  std::string endReport;     // what a fatal failure or a break printed last
  ScreenBits screen{};       // the screen the program left
  std::string screenText;    // the same, read back as text
  long long frameSteps = 0;  // steps the frame loop completed: whether an engine ran
};

// Runs the program in-process on the headless host from `script`, writing no file.
KeyScriptRun runKeyScript(std::string script);

// How the run did not end as documented, or "" when it did: status 0, or status 1 with its
// report on the screen.
std::string unexpectedEnd(const KeyScriptRun& run);

}  // namespace fourstroke::testing
