// The top of the program: runProgram, from start-up to its end (run_program.cpp).
#pragma once

namespace fourstroke {

struct Program;

// Runs the whole program on p.host, from start-up to its end; returns the exit status
// (0 normal end, 1 fatal failure or break).
int runProgram(Program& p);

}  // namespace fourstroke
