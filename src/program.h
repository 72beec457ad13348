// Program: every program-wide value, record, table and sprite of fourstroke.
//
// The program is one thread of straight-line operations over this one record: free functions
// that take it first (void enterParameters(Program&)). It extends the machine's own record
// (console/machine.h), which the console, the port and the hosts take. Every numeric member
// starts at 0 and every text empty; a test makes a fresh Program, and nothing else is global.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "console/end_program.h"
#include "console/key_events.h"
#include "console/machine.h"
#include "console/single.h"

namespace fourstroke {

// The four valve events, with the figures the screen shows for them.
struct ValveTiming {
  Single intakeOpenAngle;
  Single intakeCloseAngle;
  Single exhaustOpenAngle;
  Single exhaustCloseAngle;
  std::string intakeOpenSide;
  std::string intakeCloseSide;
  std::string exhaustOpenSide;
  std::string exhaustCloseSide;
  Single intakeOpenOffset;
  Single intakeCloseOffset;
  Single exhaustOpenOffset;
  Single exhaustCloseOffset;
};

// The engine in pixels. Parameter entry leaves the entered bore, stroke and rod length in the
// first three fields; deriveEngineGeometry replaces them by pixel values.
struct EngineGeometry {
  Single bore;
  Single stroke;
  Single rodLength;
  Single pistonHeight;
  Single headHeight;
  Single cylinderLength;
  Single wallThickness;
  Single deckThickness;
  Single totalHeight;
  Single totalWidth;
  Single intakePortX;
  Single exhaustPortX;
  Single cylinderCentreX;
  Single crankRadius;
};

// Piston-pin distance and crank-pin offsets for every 10 degrees over two crank turns,
// indexed by crank angle / 10 (0..72).
inline constexpr int kCrankTableEntries = 73;
struct CrankTables {
  // The entry of a whole-degree angle 0..720, a multiple of 10.
  static int index(Single angle) { return roundToInt(angle / 10); }

  std::array<Single, kCrankTableEntries> pinDistTable{};
  std::array<Single, kCrankTableEntries> crankPinDxTable{};
  std::array<Single, kCrankTableEntries> crankPinDyTable{};
};

struct AnimationLayout {
  Single blockX;
  Single blockY;
  Single sparkY;
  Single valveClosedY;
  Single valveOpenY;
  Single intakeValveX;
  Single exhaustValveX;
  Single crankCentreY;
  Single pistonBaseY;
};

inline constexpr int kBlockSpriteBytes = 16004;
inline constexpr int kPistonSpriteBytes = 16004;
inline constexpr int kValveSpriteBytes = 2004;

struct Program : Machine {
  // Start-up and menu.
  Single pi;
  Single menuChoice;

  ValveTiming valveTiming;
  EngineGeometry geometry;
  CrankTables crankTables;
  AnimationLayout layout;

  std::array<std::uint8_t, kBlockSpriteBytes> blockSprite{};
  std::array<std::uint8_t, kPistonSpriteBytes> pistonSprite{};
  std::array<std::uint8_t, kValveSpriteBytes> valveSprite{};

  // Speed and spark, shared by the animation and the run-time controls.
  Single delayCount;
  Single gaugeLevelY;
  Single ignitionAngle;
  Single ignitionOffset;
  std::string ignitionSide;

  // The frame loop.
  Single crankAngle;
  Single delayCounter;
  Single pistonY;
  Single prevPistonY;
  Single prevCrankPinDx;
  Single prevCrankPinDy;

  // Whether each valve's image shows it open, so that an event skipped or repeated by a timing
  // change during the run cannot leave an image inverted for good.
  bool intakeValveShownOpen = false;
  bool exhaustValveShownOpen = false;
};

// A handler of the program: an operation on the program's record, bound to a function key.
using Handler = void (*)(Program&);
// Binds `handler` to Fn, as the machine's bindKey (key_events.h) does.
inline void bindKey(Program& p, int n, Handler handler) {
  KeyHandler run;  // none for no handler
  if (handler != nullptr) run = [handler](Machine& m) { handler(static_cast<Program&>(m)); };
  bindKey(static_cast<Machine&>(p), n, std::move(run));
}

}  // namespace fourstroke
