// Key scripts over every screen, and one in-process run of the program on them.
#include "key_script.h"

#include <iterator>
#include <memory>
#include <random>
#include <variant>

#include "console/text_console.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke::testing {
namespace {

// Random choices that are the same on every machine: std::mt19937's outputs are fixed by the
// standard (its distributions are not, so none is used).
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  template <typename T, std::size_t N>
  const T& pick(const T (&choices)[N]) {
    return choices[below(N)];
  }

 private:
  std::mt19937 engine_;
};

constexpr const char* kNamedKeys[] = {"Enter", "Esc",  "Backspace", "Tab",   "Space", "Up",
                                      "Down",  "Left", "Right",     "Home",  "End",   "PgUp",
                                      "PgDn",  "Ins",  "Del",       "Ctrl-C"};

// Engine dimensions as a student might type them, by kind.
constexpr const char* kOrdinary[] = {"1", "2", "3", "4", "6", "8", "2.5", "3.14159", "10", "100"};
constexpr const char* kZero[] = {"0", "0.0", "-0", "0E5", ""};
constexpr const char* kNegative[] = {"-1", "-3", "-2.5", "-1E20", "-&H8000"};
constexpr const char* kHuge[] = {"1E30", "3.4E38", "1E38", "99999999", "&H7FFF", "1E15"};
constexpr const char* kTiny[] = {"1E-30", ".0001", "1E-7", "1.4E-45"};
constexpr const char* kNotANumber[] = {"abc", "1x", "1E39", "&H10000", "--1", "1..2"};

std::string engineDimension(Dice& dice) {
  switch (dice.below(10)) {
    case 0:
      return dice.pick(kZero);
    case 1:
      return dice.pick(kNegative);
    case 2:
      return dice.pick(kHuge);
    case 3:
      return dice.pick(kTiny);
    case 4:
      return dice.pick(kNotANumber);
    default:
      return dice.pick(kOrdinary);
  }
}

// One command line (or a few) of a random script.
std::string randomCommand(Dice& dice) {
  switch (dice.below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
      std::string keys = "type ";
      for (std::uint32_t n = 1 + dice.below(4); n > 0; --n) {
        const char c = static_cast<char>(' ' + dice.below(95));
        keys += c == '<' ? "<<" : std::string(1, c);
      }
      return keys + "\n";
    }
    case 5:
    case 6:
      return "type <" + std::string(dice.pick(kNamedKeys)) + ">\n";
    case 7:
    case 8:
      return "type <F" + std::to_string(1 + dice.below(10)) + ">\n";
    case 9:
      return "type <F10>\n";
    case 10:
    case 11: {  // a whole engine from the menu, the valve timing perhaps changed, started
      std::string lines = "type 1\n";
      const bool ordinary = dice.below(4) != 0;
      for (int i = 0; i < 3; ++i) {
        lines += "type " + (ordinary ? dice.pick(kOrdinary) : engineDimension(dice)) + "<Enter>\n";
      }
      for (std::uint32_t n = dice.below(4); n > 0; --n) {
        lines += "type <F" + std::to_string(5 + dice.below(4)) + ">\n";
      }
      return lines + "type <Space>\n";
    }
    case 12:
      return "type " + engineDimension(dice) + "<Enter>\n";
    case 13:
      return dice.below(8) == 0 ? "type 2\n" : "type 1\n";
    case 14:
    case 15:
      return "wait " + std::to_string(20 * (1 + dice.below(50))) + "ms\n";
    case 16:
    case 17:
      return "steps " + std::to_string(dice.below(40)) + "\n";
    case 18:
      return "screen s.txt\n";
    default:
      return dice.below(16) == 0 ? "type <Ctrl-Break>\n" : "type <Space>\n";
  }
}

// The virtual time and the steps one parsed line asks for; false for a line to leave out.
bool cost(const ScriptCommand& command, long long& steps, long long& us) {
  steps = 0;
  us = 0;
  switch (command.kind) {
    case ScriptCommand::Kind::type:
      us = kKeyIntervalUs * (1 + std::distance(command.keys.begin(), command.keys.end()));
      return true;
    case ScriptCommand::Kind::wait:
      us = command.duration;
      return true;
    case ScriptCommand::Kind::steps:
      steps = command.count;
      return true;
    case ScriptCommand::Kind::shot:
    case ScriptCommand::Kind::screen:
      return true;
    default:
      return false;
  }
}

// The headless host, counting the frame loop's steps.
class CountingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  void frameStepCompleted(Machine& p) override {
    ++steps;
    HeadlessHost::frameStepCompleted(p);
  }
  long long steps = 0;
};

}  // namespace

std::string randomKeyScript(std::uint32_t seed) {
  Dice dice(seed);
  std::string script;
  for (std::uint32_t n = 10 + dice.below(50); n > 0; --n) script += randomCommand(dice);
  return boundedKeyScript(script);
}

std::string boundedKeyScript(std::string_view text) {
  std::string result;
  long long steps = 0;
  long long us = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Parsed as a line after the first: a byte-order mark is passed over at a script's start
    // only, and is a stray character anywhere else.
    auto parsed = parseScript("\n" + std::string(line));
    const Script* script = std::get_if<Script>(&parsed);
    if (script == nullptr) continue;
    ScriptReader reader(*script);
    ScriptCommand command;
    long long lineSteps = 0;
    long long lineUs = 0;
    if (!reader.next(command) || !cost(command, lineSteps, lineUs)) continue;
    if (steps + lineSteps > kRunBudgetSteps || us + lineUs > kRunBudgetUs) continue;
    steps += lineSteps;
    us += lineUs;
    result.append(line);
    result += '\n';
  }
  return result;
}

KeyScriptRun runKeyScript(std::string script) {
  KeyScriptRun run;
  auto parsed = parseScript(std::move(script));
  if (const auto* error = std::get_if<ScriptError>(&parsed)) {
    run.parseError = error->message;
    return run;
  }
  CountingHost host(std::get<Script>(std::move(parsed)), false);
  auto program = std::make_unique<Program>();
  program->host = &host;
  run.status = runProgram(*program);
  run.endReport = program->endReport;
  run.screen = program->console.screen.bits;
  run.screenText = fourstroke::screenText(program->console.screen);
  run.frameSteps = host.steps;
  return run;
}

std::string unexpectedEnd(const KeyScriptRun& run) {
  if (!run.parseError.empty()) return "the script did not parse: " + run.parseError;
  if (run.status == 0) return {};
  if (run.status != 1) return "exit status " + std::to_string(run.status);
  if (run.endReport.empty()) return "exit status 1 with no report";
  if (run.screenText.find(run.endReport) == std::string::npos) {
    return "exit status 1, but the screen does not show the report '" + run.endReport + "'";
  }
  return {};
}

}  // namespace fourstroke::testing
