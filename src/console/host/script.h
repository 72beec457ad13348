// The headless host's key script: one command a line.
//
//   type TEXT        the keys of TEXT, one every 20 ms, the first at once; <Name> is a key,
//                    << a literal <
//   wait DURATION    let time pass: 250ms, 2s
//   steps N          let the frame loop complete N more steps
//   shot FILE        the screen's pixels: .png (white on black) or .pbm (P4)
//   screen FILE      the screen read back as text, 25 lines of 80 characters
//   tones FILE       every tone started so far: start ms, frequency Hz, duration ticks
//
// Blank lines and lines starting with # are ignored.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/host/host.h"

namespace fourstroke {

struct ScriptKey {
  enum class Kind { text, functionKey, ctrlBreak };
  Kind kind = Kind::text;
  std::string text;     // Kind::text: the 1- or 2-character key text
  int functionKey = 0;  // Kind::functionKey: 1-10
};

struct ScriptCommand {
  enum class Kind { type, wait, steps, shot, screen, tones };
  Kind kind = Kind::wait;
  int line = 0;
  std::vector<ScriptKey> keys;  // type
  Micros duration = 0;          // wait
  long long count = 0;          // steps
  std::string file;             // shot, screen, tones
};

struct Script {
  std::vector<ScriptCommand> commands;
};

struct ScriptError {
  int line = 0;
  std::string message;  // "line 3: unknown key <F11>"
};

std::variant<Script, ScriptError> parseScript(std::string_view text);

// Time between two typed keys, and after the last one before the next command.
inline constexpr Micros kKeyIntervalUs = 20'000;

}  // namespace fourstroke
