// What the program is doing, for the hosts to pass on: a small read-only record of the screen
// up, the crank angle of the last step drawn, the valve timing and the spark on the crank's own
// scale, the speed, the valves as the screen shows them and the answers typed at the prompts.
//
// The record is built from the Program by readProgramState (nothing in the program writes it)
// and published through the port by LessonPort (lesson_port.h) whenever it changes. The page's
// description, the picture's label, Share and the timing diagram read it; the headless host
// writes it as JSON (`state FILE.json`). Building and comparing it allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fourstroke {

struct Program;

// The screen up, as a person in front of it would name it.
enum class ScreenShown : std::uint8_t {
  start,        // start-up: nothing has waited for a key yet
  title,        // the title screen with the menu under it
  menu,         // the menu alone (after F10)
  prompt,       // one of the three number prompts (ProgramState::prompt)
  valveTiming,  // the valve-timing editor
  running,      // the animation
  paused,       // the animation, paused by F9
  ended,        // the program has ended
};

// The three answers are asked in this order, by these prompts.
inline constexpr int kAnswers = 3;

struct ProgramState {
  ScreenShown screen = ScreenShown::start;
  bool paused = false;      // F9's pause is on, whatever the screen
  std::string_view prompt;  // at a prompt: its question as printed ("BORE"); else empty
  int promptNumber = 0;     // at a prompt: 1, 2 or 3 (bore, stroke, rod); else 0
  // The crank angle of the last step drawn in this run (0-720), and whether one has been.
  int crank = 0;
  bool stepDrawn = false;
  // The valve events and the ignition, in degrees of crank angle on the 0-720 scale.
  int intakeOpen = 0;
  int intakeClose = 0;
  int exhaustOpen = 0;
  int exhaustClose = 0;
  int spark = 0;
  int speed = 0;  // the gauge's level: 1 slowest to 11 fastest
  // Each valve as the screen shows it (after a live change of timing it can differ from what
  // the timing alone would give).
  bool intakeShownOpen = false;
  bool exhaustShownOpen = false;
  // The answers typed at the three prompts of this run, as typed; answerCount of them taken.
  std::array<std::string, kAnswers> answers{};
  int answerCount = 0;
  // Once ended: how. "" for a normal end, "failure" for a fatal failure's report, "break".
  std::string_view report;

  bool operator==(const ProgramState&) const = default;
};

// The screen's name in the record: "title", "menu", "prompt", "valve-timing", "running",
// "paused", "ended" (and "start").
std::string_view screenName(ScreenShown screen);

// The stroke whose name the screen shows after the step at `crank`: "intake" (0-170),
// "compression" (180-350), "expansion" (360-530), "exhaust" (540-720).
std::string_view strokeAt(int crank);

// The event's angle as the valve-timing lines show it: "10 BTDC", "40 ABDC", "BDC". `event` is
// one of "io", "ic", "eo", "ec", "spark".
std::string timingText(std::string_view event, int angle);

// What the port keeps beside the Program to build the record: what only the order of events
// tells (a step drawn, a prompt asked, the answers taken, the end).
struct StateWatch {
  ScreenShown lastScreen = ScreenShown::start;  // the screen seen at the last wait
  bool engineRunning = false;                   // a step has been drawn since the last set-up
  int lastCrank = 0;
  bool stepDrawn = false;
  bool ended = false;
  std::string_view report;  // as ProgramState::report
  std::string_view prompt;  // the prompt asked now, or empty
  std::array<std::string_view, kAnswers> answeredPrompts{};
  std::array<std::string, kAnswers> answers{};
  int answerCount = 0;
};

// The record as the Program and the watch stand, written into `state` (reusing its storage).
void readProgramState(const Program& p, StateWatch& watch, ProgramState& state);

// The record as one JSON object: {"screen":"running","paused":false,"prompt":"", ...
// "crank":370,"stroke":"expansion","io":0,"ic":180,"eo":540,"ec":720,"spark":360,"speed":6,
// "intakeOpen":false,"exhaustOpen":false,"answers":["4","4","8"], ...}.
std::string programStateJson(const ProgramState& state);

}  // namespace fourstroke
