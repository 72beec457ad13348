// The two ends of the program that its own steps take: a normal end and a break. Both travel
// to the top of the program (runProgram) as a ProgramEnd (failures.h).
#pragma once

namespace fourstroke {

struct Machine;

// Ends the program normally.
[[noreturn]] void endProgram(Machine& m);

// Prints "*Break*" on a new line and ends the program with status 1.
[[noreturn]] void endWithBreak(Machine& m);

}  // namespace fourstroke
