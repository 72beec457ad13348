// The record of what the program is doing, built from the Program as it stands at a wait.
//
// The screen up is told by the place the program waits at: every key poll's check point is the
// place of the loop that polls (the menu's, the editor's, the pause's), and a number prompt is
// told by the port's notices of the line input. The record is read only at waits and at the
// end of a step, where every value the handlers change is whole again.
#include "lesson/program_state.h"

#include <cmath>
#include <cstdio>

#include "console/text_console.h"
#include "program.h"

namespace fourstroke {
namespace {

constexpr int kPauseKey = 9;  // F9

bool placeIs(const char* file, std::string_view name) {
  if (file == nullptr) return false;
  const std::string_view place(file);
  return place.size() >= name.size() && place.substr(place.size() - name.size()) == name &&
         (place.size() == name.size() || place[place.size() - name.size() - 1] == '/');
}

int whole(Single value) {
  const float v = value.value();
  if (!(v > -1e6f && v < 1e6f)) return 0;
  return static_cast<int>(std::lround(v));
}

// The gauge's level from the count of the busy-wait: 500 is level 6.
int speedLevel(Single delayCount) {
  const int level = 11 - whole(delayCount) / 100;
  return level < 1 ? 1 : level > 11 ? 11 : level;
}

void appendBool(std::string& json, const char* key, bool value) {
  json += ",\"";
  json += key;
  json += value ? "\":true" : "\":false";
}

void appendInt(std::string& json, const char* key, int value) {
  json += ",\"";
  json += key;
  json += "\":";
  json += std::to_string(value);
}

void appendString(std::string& json, std::string_view value) {
  json += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
}

}  // namespace

std::string_view screenName(ScreenShown screen) {
  switch (screen) {
    case ScreenShown::start:
      return "start";
    case ScreenShown::title:
      return "title";
    case ScreenShown::menu:
      return "menu";
    case ScreenShown::prompt:
      return "prompt";
    case ScreenShown::valveTiming:
      return "valve-timing";
    case ScreenShown::running:
      return "running";
    case ScreenShown::paused:
      return "paused";
    case ScreenShown::ended:
      return "ended";
  }
  return "start";
}

std::string_view strokeAt(int crank) {
  if (crank < 180) return "intake";
  if (crank < 360) return "compression";
  if (crank < 540) return "expansion";
  return "exhaust";
}

std::string timingText(std::string_view event, int angle) {
  // Intake opening and exhaust closing straddle the top dead centre at 0/720, the closing of
  // the intake and the opening of the exhaust lie about a bottom dead centre, the spark about
  // the firing top dead centre.
  int reference = 360;
  const char* centre = "TDC";
  if (event == "io" || event == "ec") {
    reference = angle > 360 ? 720 : 0;
  } else if (event == "ic") {
    reference = 180;
    centre = "BDC";
  } else if (event == "eo") {
    reference = 540;
    centre = "BDC";
  }
  const int offset = angle - reference;
  if (offset == 0) return centre;
  return std::to_string(offset < 0 ? -offset : offset) + (offset < 0 ? " B" : " A") + centre;
}

void readProgramState(const Program& p, StateWatch& watch, ProgramState& state) {
  const char* file = p.step.file;
  ScreenShown screen = watch.lastScreen;
  if (watch.ended) {
    screen = ScreenShown::ended;
  } else if (!watch.prompt.empty()) {
    screen = ScreenShown::prompt;
    watch.engineRunning = false;
  } else if (placeIs(file, "setup/start_up.cpp")) {
    // The title stays above the menu until F10 clears the screen.
    const auto corner = cellCharacter(p.console.screen, 1, 1);
    screen = corner.has_value() && *corner != ' ' ? ScreenShown::title : ScreenShown::menu;
    watch.engineRunning = false;
  } else if (placeIs(file, "setup/valve_timing.cpp")) {
    screen = ScreenShown::valveTiming;
    watch.engineRunning = false;
  } else if (placeIs(file, "animation/frame_loop.cpp") || watch.engineRunning) {
    screen = ScreenShown::running;
    watch.engineRunning = true;
  }
  if (screen == ScreenShown::paused) screen = ScreenShown::running;
  watch.lastScreen = screen;
  if (!watch.engineRunning && screen != ScreenShown::ended) watch.stepDrawn = false;

  state.paused = p.keyEvents.keys[kPauseKey - 1].held;
  state.screen = state.paused && screen == ScreenShown::running ? ScreenShown::paused : screen;
  state.prompt = watch.prompt;
  state.promptNumber = watch.prompt.empty() ? 0 : watch.answerCount + 1;
  state.stepDrawn = watch.stepDrawn;
  state.crank = watch.stepDrawn ? watch.lastCrank : 0;
  const ValveTiming& v = p.valveTiming;
  state.intakeOpen = whole(v.intakeOpenAngle);
  state.intakeClose = whole(v.intakeCloseAngle);
  state.exhaustOpen = whole(v.exhaustOpenAngle);
  state.exhaustClose = whole(v.exhaustCloseAngle);
  state.spark = whole(p.ignitionAngle);
  state.speed = speedLevel(p.delayCount);
  state.intakeShownOpen = p.intakeValveShownOpen;
  state.exhaustShownOpen = p.exhaustValveShownOpen;
  state.answerCount = watch.answerCount;
  state.report = watch.report;
  for (int i = 0; i < kAnswers; ++i) {
    if (state.answers[i] != watch.answers[i]) state.answers[i] = watch.answers[i];
  }
}

std::string programStateJson(const ProgramState& s) {
  std::string json = "{\"screen\":";
  appendString(json, screenName(s.screen));
  appendBool(json, "paused", s.paused);
  json += ",\"prompt\":";
  appendString(json, s.prompt);
  appendInt(json, "promptNumber", s.promptNumber);
  appendInt(json, "crank", s.crank);
  appendBool(json, "stepDrawn", s.stepDrawn);
  json += ",\"stroke\":";
  appendString(json, s.stepDrawn ? strokeAt(s.crank) : "");
  appendInt(json, "io", s.intakeOpen);
  appendInt(json, "ic", s.intakeClose);
  appendInt(json, "eo", s.exhaustOpen);
  appendInt(json, "ec", s.exhaustClose);
  appendInt(json, "spark", s.spark);
  appendInt(json, "speed", s.speed);
  appendBool(json, "intakeOpen", s.intakeShownOpen);
  appendBool(json, "exhaustOpen", s.exhaustShownOpen);
  json += ",\"timing\":{";
  const struct {
    const char* event;
    int angle;
  } kEvents[] = {{"io", s.intakeOpen},
                 {"ic", s.intakeClose},
                 {"eo", s.exhaustOpen},
                 {"ec", s.exhaustClose},
                 {"spark", s.spark}};
  bool first = true;
  for (const auto& e : kEvents) {
    if (!first) json += ',';
    first = false;
    appendString(json, e.event);
    json += ':';
    appendString(json, timingText(e.event, e.angle));
  }
  json += "},\"answers\":[";
  for (int i = 0; i < s.answerCount && i < kAnswers; ++i) {
    if (i > 0) json += ',';
    appendString(json, s.answers[i]);
  }
  json += "],\"report\":";
  appendString(json, s.report);
  json += '}';
  return json;
}

}  // namespace fourstroke
