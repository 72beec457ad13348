// Machine: the emulated machine's own record: the host it runs on, the console (screen, text
// grid, keyboard queue), the function-key events, the tone, the place of the step in progress
// and the end report.
//
// The console's operations, the port (host.h) and the hosts take the machine; the program's
// record (program.h) extends it, so the ground floor never sees the engine. Every numeric member
// starts at 0 and every text empty.
#pragma once

#include <string>

#include "console/host.h"
#include "console/key_events.h"
#include "console/text_console.h"
#include "console/tone.h"

namespace fourstroke {

struct Machine {
  Host* host = nullptr;  // not owned

  Console console;
  KeyEvents keyEvents;
  ToneState tone;
  StepPlace step;         // the last check point passed: the place a fatal failure reports
  std::string endReport;  // what a fatal failure or a break printed last
};

}  // namespace fourstroke
