// A lesson's set-up: an engine described in a few words, as a teacher puts it in a link, and
// the keys a person would press from the title screen to reach it.
//
//   bore=4&stroke=4&rod=8&io=10&ic=40&eo=40&ec=10&spark=10&speed=8
//
// bore, stroke, rod  the three numbers as they are typed at the prompts: any text the number
//                    prompt takes, and only such a text (one it would answer with
//                    "?Redo from start" or "Overflow" is refused)
// io, ic, eo, ec     each valve event in degrees before its dead centre, as the editor shows
//                    it: 10 is 10 B, -30 is 30 A, 0 on the dead centre; multiples of 10 from
//                    -90 to 90
// spark              the ignition in degrees before top dead centre, signed the same way;
//                    multiples of 10 from -180 to 180
// speed              the gauge's level, 1 (slowest) to 11 (fastest); 6 is the default
//
// Every parameter is optional, but bore, stroke and rod come together, and the others need
// them: a set-up either is empty (the program starts as it always does) or ends with the
// engine running. Text up to a '#' is left out, so that a whole lesson address can be given (the
// page gives its fragment with the '#'); a second '#' is refused; the words `embed`, `diagram`
// and `slow` (slow=4) belong to the page and are passed over; %XX escapes are decoded.
//
// The keys are the ones a person presses: 1 on the menu; each number and Enter; F5-F8 as many
// times as reach each valve event from its default; Space to start the engine; then, with the
// engine running (the animation's layout shows the ignition as 0 and resets the speed), F4 or
// F3 for the spark and F2 or F1 for the speed. SetupPlayer (setup_player.h) plays them.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/pc_key.h"

namespace fourstroke {

// The speed level the animation starts at (delayCount 500).
inline constexpr int kDefaultSpeedLevel = 6;

struct LessonSetup {
  bool hasEngine = false;  // bore, stroke and rod are given
  std::string bore;        // as typed at the prompts
  std::string stroke;
  std::string rod;
  // Degrees before each event's dead centre (negative: after it).
  int intakeOpen = 0;
  int intakeClose = 0;
  int exhaustOpen = 0;
  int exhaustClose = 0;
  int spark = 0;  // degrees before top dead centre (negative: after it)
  int speed = kDefaultSpeedLevel;

  bool operator==(const LessonSetup&) const = default;
};

struct SetupError {
  std::string message;  // names the parameter: "io=15: ..."
};

// Reads a set-up; an empty text (or one with only `embed`) is the empty set-up.
std::variant<LessonSetup, SetupError> parseSetup(std::string_view text);

// The keys that reach `setup` from the title screen; none for the empty set-up.
std::vector<PcKey> setupKeys(const LessonSetup& setup);

// Presses of a valve key (F5-F8) that take its event from the default, shown as 0, to
// `before` degrees before the dead centre (-90 to 90, a multiple of 10).
int valveKeyPresses(int before);

}  // namespace fourstroke
