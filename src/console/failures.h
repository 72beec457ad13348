// The ways control leaves the program's straight-line code.
//
// None of these types derives from std::exception, so that no general catch swallows them: they
// travel to the top of the program (runProgram), which acts on each.
#pragma once

namespace fourstroke {

// The three messages of fatal failures.
inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kDivisionByZero = "Division by zero";

// A fatal failure raised where it happens (arithmetic, roundToInt, locateCursor, a sprite
// operation, a tone). The top of the program prints the report on the screen and ends.
struct FatalFailure {
  const char* message;
};

// The end of the program: endProgram (status 0), a break (status 1, "*Break*" already printed),
// or the host ending it (window closed, script ran out: status 0).
struct ProgramEnd {
  int status;
};

// Thrown by abandonToMenu: gives up all work in progress; the top continues at showMenu.
struct AbandonToMenu {};

}  // namespace fourstroke
