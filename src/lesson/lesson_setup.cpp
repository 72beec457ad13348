// A lesson's set-up: reading it, and the keys that reach it. See lesson_setup.h.
//
// The numbers of presses follow the program's own rules:
// - the valve events start on their dead centres (parameter entry's defaults, shown as 0), and
//   each press of F5-F8 moves one 10 degrees earlier, from 90 before the dead centre to 90
//   after it: 0, 10 B, ..., 90 B, 90 A, 80 A, ..., 10 A and 0 again, a cycle of 19 presses;
// - the ignition starts at 360, on top dead centre; F4 advances it by 10 (down to 180, 180
//   before), F3 retards it by 10 (up to 540, 180 after);
// - the animation starts at delayCount 500, level 6 of the gauge's 11; F2 takes 100 off it
//   (one level faster, down to 0), F1 adds 100 (one level slower, up to 1000).
#include "lesson/lesson_setup.h"

#include <algorithm>
#include <array>

#include "console/message_text.h"
#include "console/number_text.h"
#include "console/text_console.h"

namespace fourstroke {
namespace {

constexpr int kValveStepDegrees = 10;
constexpr int kValveRangeDegrees = 90;
constexpr int kValveCyclePresses = 2 * kValveRangeDegrees / kValveStepDegrees + 1;  // 19
constexpr int kSparkStepDegrees = 10;
constexpr int kSparkRangeDegrees = 180;
constexpr int kSlowestSpeedLevel = 1;
constexpr int kFastestSpeedLevel = 11;

constexpr PcKey kStartKey = PcKey::character(' ');  // "press space bar to continue."
constexpr PcKey kSlowDownKey = PcKey::functionKey(1);
constexpr PcKey kSpeedUpKey = PcKey::functionKey(2);
constexpr PcKey kRetardKey = PcKey::functionKey(3);
constexpr PcKey kAdvanceKey = PcKey::functionKey(4);

// The valve events in the order of their keys, F5 to F8.
struct ValveParameter {
  std::string_view name;
  int LessonSetup::*field;
  const char* what;
};
constexpr std::array<ValveParameter, 4> kValveParameters{{
    {"io", &LessonSetup::intakeOpen, "the intake opening"},
    {"ic", &LessonSetup::intakeClose, "the intake closing"},
    {"eo", &LessonSetup::exhaustOpen, "the exhaust opening"},
    {"ec", &LessonSetup::exhaustClose, "the exhaust closing"},
}};

struct NumberParameter {
  std::string_view name;
  std::string LessonSetup::*field;
  const char* prompt;
};
constexpr std::array<NumberParameter, 3> kNumberParameters{{
    {"bore", &LessonSetup::bore, "BORE"},
    {"stroke", &LessonSetup::stroke, "STROKE"},
    {"rod", &LessonSetup::rod, "CONNECTING ROD LENGTH"},
}};

// The page's own words, passed over: the embedded view, the timing diagram, slow motion.
constexpr std::array<std::string_view, 3> kPageWords{"embed", "diagram", "slow"};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text with its %XX escapes decoded; false for a '%' that starts no escape.
bool decodeEscapes(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Whether the text holds a character beyond ASCII: another script's digits, full-width ones, a
// letter with an accent.
bool holdsOtherCharacters(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// A whole number with an optional sign: "10", "-30", "+20", "0".
bool readWholeNumber(std::string_view text, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 100'000) return false;  // far outside every range
  }
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// Why the prompt would not take `text` as it is typed, or "" when it would.
std::string refusalAtPrompt(std::string_view text, const char* prompt) {
  if (holdsOtherCharacters(text)) {
    return "holds a character other than 0\u20139: only the digits 0\u20139, with a point, E and a "
           "sign, can be typed at the " +
           std::string(prompt) + " prompt";
  }
  for (const char c : text) {
    if (c < ' ' || c > '~') {
      return "holds a character that cannot be typed at the " + std::string(prompt) + " prompt";
    }
  }
  if (text.size() > static_cast<std::size_t>(kLineCapacity)) {
    return "is longer than the " + std::to_string(kLineCapacity) +
           " characters the number prompt takes";
  }
  switch (parseNumberLine(text).status) {
    case NumberStatus::ok:
      return "";
    case NumberStatus::trailing:
      return "is not a number: the " + std::string(prompt) +
             " prompt would answer \"?Redo from start\"";
    case NumberStatus::overflow:
      return "is too large: the " + std::string(prompt) +
             " prompt would answer \"Overflow\" and \"?Redo from start\"";
  }
  return "";
}

// Why a whole number in other digits is refused, in plain words.
std::string wholeDigitsOnly(std::string_view value, std::string_view what) {
  return quoteForMessage(value) +
         " holds a character other than 0\u20139: only the digits 0\u20139 and a " +
         "sign are taken for " + std::string(what);
}

void appendPresses(std::vector<PcKey>& keys, PcKey key, int presses) {
  for (int i = 0; i < presses; ++i) keys.push_back(key);
}

}  // namespace

int valveKeyPresses(int before) {
  return before >= 0 ? before / kValveStepDegrees : kValveCyclePresses + before / kValveStepDegrees;
}

std::variant<LessonSetup, SetupError> parseSetup(std::string_view text) {
  if (const std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    text.remove_prefix(hash + 1);
    // One reading in every host: the page hands over its whole fragment, '#' and all, as the
    // command line hands over a whole address, and a second '#' is no part of a set-up.
    if (text.find('#') != std::string_view::npos) {
      return SetupError{"a lesson address holds one '#', before its set-up, and the set-up none: " +
                        quoteForMessage(text)};
    }
  }
  LessonSetup setup;
  std::vector<std::string> seen;
  std::array<bool, kNumberParameters.size()> numberGiven{};
  std::string firstOther;  // the first parameter that needs the engine's numbers
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    text.remove_prefix(amp == std::string_view::npos ? text.size() : amp + 1);
    if (piece.empty()) continue;

    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    if (std::find(kPageWords.begin(), kPageWords.end(), name) != kPageWords.end()) continue;
    const auto fail = [&](const std::string& why) {
      return SetupError{escapeForMessage(piece) + ": " + why};
    };
    std::string value;
    if (!decodeEscapes(equals == std::string_view::npos ? "" : piece.substr(equals + 1), value)) {
      return fail("a % that starts no %XX escape");
    }
    for (const std::string& earlier : seen) {
      if (earlier == name) return fail(std::string(name) + " is given twice");
    }
    seen.emplace_back(name);

    bool known = false;
    for (std::size_t i = 0; i < kNumberParameters.size(); ++i) {
      const NumberParameter& number = kNumberParameters[i];
      if (name != number.name) continue;
      known = true;
      if (equals == std::string_view::npos) return fail("needs a value, as in bore=4");
      if (const std::string why = refusalAtPrompt(value, number.prompt); !why.empty()) {
        return fail(quoteForMessage(value) + " " + why);
      }
      setup.*number.field = value;
      numberGiven[i] = true;
    }
    for (const ValveParameter& valve : kValveParameters) {
      if (name != valve.name) continue;
      known = true;
      int degrees = 0;
      if (holdsOtherCharacters(value)) return fail(wholeDigitsOnly(value, valve.what));
      if (!readWholeNumber(value, degrees) || degrees % kValveStepDegrees != 0 ||
          degrees < -kValveRangeDegrees || degrees > kValveRangeDegrees) {
        return fail(std::string(valve.what) +
                    " is a multiple of 10 from -90 (90 after its dead centre) to 90 (90 "
                    "before it)");
      }
      setup.*valve.field = degrees;
      if (firstOther.empty()) firstOther = escapeForMessage(piece);
    }
    if (name == "spark") {
      known = true;
      if (holdsOtherCharacters(value)) return fail(wholeDigitsOnly(value, "the spark"));
      if (!readWholeNumber(value, setup.spark) || setup.spark % kSparkStepDegrees != 0 ||
          setup.spark < -kSparkRangeDegrees || setup.spark > kSparkRangeDegrees) {
        return fail(
            "the spark is a multiple of 10 from -180 (180 after top dead centre) to 180 (180 "
            "before it)");
      }
      if (firstOther.empty()) firstOther = escapeForMessage(piece);
    }
    if (name == "speed") {
      known = true;
      if (holdsOtherCharacters(value)) return fail(wholeDigitsOnly(value, "the speed"));
      if (!readWholeNumber(value, setup.speed) || setup.speed < kSlowestSpeedLevel ||
          setup.speed > kFastestSpeedLevel) {
        return fail("the speed is a level from 1 (slowest) to 11 (fastest)");
      }
      if (firstOther.empty()) firstOther = escapeForMessage(piece);
    }
    if (!known) {
      return SetupError{quoteForMessage(name) +
                        " is not a set-up parameter (bore, stroke, rod, io, ic, eo, ec, spark, "
                        "speed)"};
    }
  }

  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < kNumberParameters.size(); ++i) {
    if (numberGiven[i]) continue;
    missing.push_back(kNumberParameters[i].name);
  }
  const int missingCount = static_cast<int>(missing.size());
  if (missingCount == static_cast<int>(kNumberParameters.size())) {
    if (firstOther.empty()) return setup;
    return SetupError{firstOther +
                      ": sets up a running engine, which needs bore, stroke and rod as well"};
  }
  if (missingCount > 0) {
    std::string names(missing[0]);
    for (int i = 1; i < missingCount; ++i) {
      names += i + 1 == missingCount ? " and " : ", ";
      names += missing[i];
    }
    return SetupError{"a set-up needs bore, stroke and rod together (" + names +
                      (missingCount == 1 ? " is" : " are") +
                      " missing): the engine runs once all three are typed"};
  }
  setup.hasEngine = true;
  return setup;
}

std::vector<PcKey> setupKeys(const LessonSetup& setup) {
  std::vector<PcKey> keys;
  if (!setup.hasEngine) return keys;
  keys.push_back(PcKey::character('1'));  // "See the engine run."
  for (const NumberParameter& number : kNumberParameters) {
    for (const char c : setup.*number.field) keys.push_back(PcKey::character(c));
    keys.push_back(kKeyEnter);
  }
  for (std::size_t i = 0; i < kValveParameters.size(); ++i) {
    appendPresses(keys, PcKey::functionKey(5 + static_cast<int>(i)),
                  valveKeyPresses(setup.*kValveParameters[i].field));
  }
  keys.push_back(kStartKey);
  appendPresses(keys, setup.spark > 0 ? kAdvanceKey : kRetardKey,
                (setup.spark > 0 ? setup.spark : -setup.spark) / kSparkStepDegrees);
  appendPresses(keys, setup.speed > kDefaultSpeedLevel ? kSpeedUpKey : kSlowDownKey,
                setup.speed > kDefaultSpeedLevel ? setup.speed - kDefaultSpeedLevel
                                                 : kDefaultSpeedLevel - setup.speed);
  return keys;
}

}  // namespace fourstroke
