// Menu and set-up: start-up, the title screen and menu, parameter entry, the valve-timing
// editor and its four function-key handlers.
#pragma once

namespace fourstroke {

struct Program;

// Start-up: the screen, pi, the ten function keys, the title; then falls into showMenu.
void startUp(Program& p);
// The menu; never returns: ends in endProgram or continues into enterParameters.
void showMenu(Program& p);
// Resets the run's defaults and reads bore, stroke and rod length; continues into
// editValveTiming.
void enterParameters(Program& p);
// The valve-timing screen; the first key that reaches it starts the engine model.
void editValveTiming(Program& p);
// Prints the four timing lines on rows 12-15; leaves the cursor at row 16, column 1.
void showValveTiming(Program& p);

// F5-F8: move one valve event 10 degrees earlier, wrapping within 90 either side.
void stepIntakeOpen(Program& p);
void stepIntakeClose(Program& p);
void stepExhaustOpen(Program& p);
void stepExhaustClose(Program& p);

}  // namespace fourstroke
