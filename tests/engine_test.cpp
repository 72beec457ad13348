// The engine model on its own: the geometry and its fit, the crank tables with their progress
// line, and the three sprites, on a fresh Program (no host is needed: nothing here waits).
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "console/drawing.h"
#include "console/failures.h"
#include "console/text_console.h"
#include "engine/engine.h"
#include "program.h"

namespace fourstroke {
namespace {

using ::fourstroke::testing::failureOf;
using ::fourstroke::testing::textRow;

// The sizes as a user enters them. deriveEngineGeometry turns them into pixels, so these are not
// the values found in the geometry afterwards.
struct Entered {
  float bore;
  float stroke;
  float rodLength;
};

// Has to come before each derivation: deriveEngineGeometry replaces bore, stroke and rodLength
// with pixel values in place (a bore of 2 becomes 48), so deriving twice from one entry would
// scale twice. pi is set here because the crank tables need it.
void enter(Program& p, Entered e) {
  p.pi = 3.14159f;
  p.geometry.bore = e.bore;
  p.geometry.stroke = e.stroke;
  p.geometry.rodLength = e.rodLength;
}

// ---------------------------------------------------------------------------------------------
// Geometry

struct GeometryCase {
  Entered entered;
  EngineGeometry expected;  // to three decimals
};

float f(Single v) {
  return v.value();
}

TEST(DeriveEngineGeometry, GivesThePixelDimensionsAndFitsTheScreen) {
  // bore, stroke, rodLength, pistonHeight, headHeight, cylinderLength, wallThickness,
  // deckThickness, totalHeight, totalWidth, intakePortX, exhaustPortX, cylinderCentreX,
  // crankRadius
  const GeometryCase cases[] = {
      // No fit.
      {{2, 2, 4},
       {48, 20, 40, 20, 12, 44, 1.92f, 2.4f, 116.4f, 51.84f, 12.96f, 38.88f, 25.92f, 10}},
      // Height fit by 150 / 232.8, no width fit.
      {{4, 4, 8},
       {61.856f, 25.773f, 51.546f, 25.773f, 15.464f, 56.701f, 2.474f, 3.093f, 232.8f, 66.804f,
        16.701f, 50.103f, 33.402f, 12.887f}},
      // A total height of exactly 150 is left alone.
      {{5, 0.5f, 0.4f}, {120, 5, 4, 50, 30, 65, 4.8f, 6, 150, 129.6f, 32.4f, 97.2f, 64.8f, 2.5f}},
      // Width fit by 600 / 1036.8, no height fit.
      {{40, -50, -50},
       {555.556f, -289.352f, -289.352f, 231.481f, 138.889f, -11.574f, 22.222f, 27.778f, 128,
        1036.8f, 150, 450, 300, -144.676f}},
  };
  // The total that triggers a fit keeps its value from before it: for 4, 4, 8 the bore shrinks
  // from 96 to 96 * 150 / 232.8 = 61.856, yet totalHeight stays 232.8. totalWidth follows the
  // reduced bore: 61.856 * 1.08 = 66.804.
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.entered.bore << ", " << c.entered.stroke << ", " << c.entered.rodLength);
    Program p;
    enter(p, c.entered);
    deriveEngineGeometry(p);
    const EngineGeometry& g = p.geometry;
    const EngineGeometry& e = c.expected;
    // The table is rounded to three decimals and may be off by 0.0005; the rest leaves room for
    // single-precision rounding.
    constexpr float kTolerance = 0.0006f;
    EXPECT_NEAR(f(g.bore), f(e.bore), kTolerance);
    EXPECT_NEAR(f(g.stroke), f(e.stroke), kTolerance);
    EXPECT_NEAR(f(g.rodLength), f(e.rodLength), kTolerance);
    EXPECT_NEAR(f(g.pistonHeight), f(e.pistonHeight), kTolerance);
    EXPECT_NEAR(f(g.headHeight), f(e.headHeight), kTolerance);
    EXPECT_NEAR(f(g.cylinderLength), f(e.cylinderLength), kTolerance);
    EXPECT_NEAR(f(g.wallThickness), f(e.wallThickness), kTolerance);
    EXPECT_NEAR(f(g.deckThickness), f(e.deckThickness), kTolerance);
    EXPECT_NEAR(f(g.totalHeight), f(e.totalHeight), kTolerance);
    EXPECT_NEAR(f(g.totalWidth), f(e.totalWidth), kTolerance);
    EXPECT_NEAR(f(g.intakePortX), f(e.intakePortX), kTolerance);
    EXPECT_NEAR(f(g.exhaustPortX), f(e.exhaustPortX), kTolerance);
    EXPECT_NEAR(f(g.cylinderCentreX), f(e.cylinderCentreX), kTolerance);
    EXPECT_NEAR(f(g.crankRadius), f(e.crankRadius), kTolerance);
  }
}

TEST(DeriveEngineGeometry, SizesBeyondSinglePrecisionOverflow) {
  // Each of the three entries overflows by itself while the other two are small. Stroke and rod
  // become 10 pixels per unit, so 1e38 would give 1e39, beyond the single-precision limit of about
  // 3.4e38.
  for (const Entered e : {Entered{1e37f, 1, 1}, Entered{1, 1e38f, 1}, Entered{1, 1, 1e38f}}) {
    Program p;
    enter(p, e);
    EXPECT_EQ(failureOf([&] { deriveEngineGeometry(p); }), kOverflow);
  }
}

// ---------------------------------------------------------------------------------------------
// Crank tables

void computeTables(Program& p, Entered e) {
  // The order matters: the tables are computed from the crank radius and the rod length in pixels,
  // which exist only after the derivation.
  enter(p, e);
  deriveEngineGeometry(p);
  computeCrankTables(p);
}

// The tables hold one entry for every 10 degrees, so 90 is entry 9 and 720 is entry 72. Other
// angles would be rounded down to the entry before.
int entry(int angle) {
  return angle / 10;
}

TEST(ComputeCrankTables, GivesThePinPositionsForBore4Stroke4Rod8) {
  Program p;
  computeTables(p, {4, 4, 8});
  struct Row {
    int angle;
    float pinDist, dx, dy;
  };
  // The crank radius is 12.887 and the rod 51.546. At 30 degrees dx is 12.887 * 0.5 * 12 / 5 =
  // 15.46, dy is -12.887 * 0.866 = -11.16 (negative is up), and pinDist is 11.16 plus the rod's
  // rise of 51.14, which gives 62.30.
  const Row rows[] = {
      {0, 64.43f, 0.00f, -12.89f},  {30, 62.30f, 15.46f, -11.16f}, {90, 49.91f, 30.93f, 0.00f},
      {180, 38.66f, 0.00f, 12.89f}, {270, 49.91f, -30.93f, 0.00f},
  };
  const CrankTables& t = p.crankTables;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.angle);
    EXPECT_NEAR(f(t.pinDistTable[entry(r.angle)]), r.pinDist, 0.006f);
    EXPECT_NEAR(f(t.crankPinDxTable[entry(r.angle)]), r.dx, 0.006f);
    EXPECT_NEAR(f(t.crankPinDyTable[entry(r.angle)]), r.dy, 0.006f);
  }
  // The second turn copies the first; the step for 360 writes 360 and 720, replacing the copy
  // of 0 in 360.
  for (int angle = 10; angle <= 360; angle += 10) {
    SCOPED_TRACE(angle);
    // Compared for exact equality: the second turn is a copy, and computing it anew from larger
    // angles could round differently.
    EXPECT_EQ(t.pinDistTable[entry(angle + 360)], t.pinDistTable[entry(angle)]);
    EXPECT_EQ(t.crankPinDxTable[entry(angle + 360)], t.crankPinDxTable[entry(angle)]);
    EXPECT_EQ(t.crankPinDyTable[entry(angle + 360)], t.crankPinDyTable[entry(angle)]);
  }
  // The line shows the last angle of the first turn, since the second one is filled in the same
  // steps. Afterwards the cursor stands on the row below.
  EXPECT_EQ(textRow(p.console.screen, 5).substr(19, 23), "COMPUTING  360  DEGREES");
  EXPECT_EQ(p.console.row, 6);
}

TEST(ComputeCrankTables, QuarterAnglesFollowTheCrankAndTheRod) {
  for (const Entered e : {Entered{2, 2, 4}, Entered{4, 4, 8}, Entered{3, 3, 9},
                          Entered{5, 0.5f, 0.4f}, Entered{1, 6, 4}}) {
    SCOPED_TRACE(::testing::Message() << e.bore << ", " << e.stroke << ", " << e.rodLength);
    Program p;
    computeTables(p, e);
    const float r = f(p.geometry.crankRadius);
    const float rod = f(p.geometry.rodLength);
    // At 90 and 270 degrees the crank pin is a full radius to the side, so the rod is the
    // hypotenuse and pinDist the remaining side. For 2, 2, 4 the radius is 10 and the rod 40: 50
    // at the top, 38.73 at the quarters and 30 at the bottom.
    const float side = std::sqrt(rod * rod - r * r);
    const CrankTables& t = p.crankTables;
    // Checks both turns against the formulas themselves, where the test above compares the turns
    // with each other.
    for (const int turn : {0, 360}) {
      EXPECT_NEAR(f(t.pinDistTable[entry(turn + 0)]), rod + r, 0.001f);
      EXPECT_NEAR(f(t.pinDistTable[entry(turn + 90)]), side, 0.001f);
      EXPECT_NEAR(f(t.pinDistTable[entry(turn + 180)]), rod - r, 0.001f);
      EXPECT_NEAR(f(t.pinDistTable[entry(turn + 270)]), side, 0.001f);
      EXPECT_NEAR(f(t.crankPinDxTable[entry(turn + 0)]), 0, 0.001f);
      // Sideways offsets are stretched by 12 / 5 to make up for the shape of the pixels; the
      // vertical ones are not. A radius of 10 thus becomes 24 columns but 10 rows.
      EXPECT_NEAR(f(t.crankPinDxTable[entry(turn + 90)]), r * 12 / 5, 0.001f);
      EXPECT_NEAR(f(t.crankPinDxTable[entry(turn + 270)]), -r * 12 / 5, 0.001f);
      EXPECT_NEAR(f(t.crankPinDyTable[entry(turn + 0)]), -r, 0.001f);
      EXPECT_NEAR(f(t.crankPinDyTable[entry(turn + 90)]), 0, 0.001f);
      EXPECT_NEAR(f(t.crankPinDyTable[entry(turn + 180)]), r, 0.001f);
    }
  }
}

TEST(ComputeCrankTables, ARodTooShortFailsAndTheProgressLineShowsTheLastAngleDone) {
  struct Case {
    Entered entered;
    const char* message;
    const char* progressLine;
  };
  // Before the fit the first case has radius 20 and rod 15, and the fit scales both alike. 20 *
  // sin 40 = 12.86 is still within the rod, 20 * sin 50 = 15.32 is not. The line still says 40, so
  // an angle is shown after its step has succeeded.
  const Case cases[] = {
      // The crank pin's sideways offset first exceeds the rod in the step for 50.
      {{4, 4, 1.5f}, kIllegalFunctionCall, "COMPUTING  40   DEGREES"},
      // A negative rod is squared: no failure.
      {{4, 4, -8}, "", "COMPUTING  360  DEGREES"},
      // Stroke and rod 0: the rod rise is 0 in the first step.
      {{2, 0, 0}, kDivisionByZero, "COMPUTING       DEGREES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progressLine);
    Program p;
    // An empty message stands for no failure, so one comparison covers the cases that fail and the
    // one that completes.
    EXPECT_EQ(failureOf([&] { computeTables(p, c.entered); }), c.message);
    EXPECT_EQ(textRow(p.console.screen, 5).substr(19, 23), c.progressLine);
  }
}

// ---------------------------------------------------------------------------------------------
// Sprites

bool spritePixel(const std::uint8_t* sprite, int x, int y) {
  // The width is read from the four header bytes alone, as a bare pointer does not tell how long
  // the sprite is. Nothing checks x and y, so callers have to stay inside the sprite.
  const int bytesPerRow = (spriteWidth({sprite, 4}) + 7) / 8;
  // Skips the header, then whole rows; the highest bit is the leftmost pixel. In a sprite 53 wide
  // a row has 7 bytes, so (10, 2) is bit 5 of byte 4 + 14 + 1 = 19.
  return (sprite[4 + y * bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

// Rows y0..y1 of a sprite as pictures: 'X' foreground, '.' background.
std::vector<std::string> spriteArt(const std::uint8_t* sprite, int y0, int y1) {
  std::vector<std::string> art;
  const int width = spriteWidth({sprite, 4});
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row += spritePixel(sprite, x, y) ? 'X' : '.';
    art.push_back(row);
  }
  return art;
}

// The sprites are drawn from pixel sizes, so the derivation has to run first. A failure in either
// step passes through to the caller, which the last test depends on.
Program& spritesFor(Program& p, Entered e) {
  enter(p, e);
  deriveEngineGeometry(p);
  buildEngineSprites(p);
  return p;
}

TEST(BuildEngineSprites, CapturesTheRectanglesOfTheEngine) {
  struct Case {
    Entered entered;
    int blockWidth, blockHeight, pistonWidth, pistonHeight, valveWidth, valveHeight;
  };
  // Sizes are rounded to the nearest pixel, and both edges count. A bore of 61.856 becomes 62 and
  // so 63 columns; the valve takes a fifth of the bore, so 48 / 5 = 9.6 becomes 10 and gives 11
  // columns.
  const Case cases[] = {
      {{4, 4, 8}, 68, 86, 63, 27, 13, 27},  // (0,0)-(67,85), (62,26), (12,26)
      {{2, 2, 4}, 53, 67, 49, 21, 11, 21},
      {{5, 0.5f, 0.4f}, 131, 113, 121, 51, 25, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockWidth);
    Program p;
    spritesFor(p, c.entered);
    EXPECT_EQ(spriteWidth(p.blockSprite), c.blockWidth);
    EXPECT_EQ(spriteHeight(p.blockSprite), c.blockHeight);
    EXPECT_EQ(spriteWidth(p.pistonSprite), c.pistonWidth);
    EXPECT_EQ(spriteHeight(p.pistonSprite), c.pistonHeight);
    EXPECT_EQ(spriteWidth(p.valveSprite), c.valveWidth);
    EXPECT_EQ(spriteHeight(p.valveSprite), c.valveHeight);
  }
}

TEST(BuildEngineSprites, DrawsTheBlockWithPortsSparkPlugAndWalls) {
  Program p;
  spritesFor(p, {2, 2, 4});
  // The gaps in the deck lie around the port positions: columns 9 to 17 around 12.96 and 35 to 43
  // around 38.88. The spark plug stands on column 26, from cylinderCentreX 25.92.
  const std::vector<std::string> head = {
      "........................XXXXX........................",  // terminal
      "........................X...X........................",
      "........................XXXXX........................",  // insulator
      "........................X...X........................",
      "........................X...X........................",
      "........................X...X........................",
      "........................X...X........................",
      "........................X...X........................",
      "........................X...X........................",
      "........................X...X........................",
      "......................XXXXXXXXX......................",  // hexagon
      "......................XXXXXXXXX......................",
      "XXXXXXXXX.........XXXXXXX...XXXXXXX.........XXXXXXXXX",  // deck, ports open
      "X.......X.........X.....X...X.....X.........X.......X",
      "XXXXXXXXX.........XXXXXXX...XXXXXXX.........XXXXXXXXX",
      "X.X.....................XXXXX.....................X.X",  // shank end, electrode
      "X.X.........................X.....................X.X",
      "X.X........................XX.....................X.X",  // the hook
      "X.X...............................................X.X",
  };
  EXPECT_EQ(spriteArt(p.blockSprite.data(), 0, 18), head);
  const std::string wall = "X.X...............................................X.X";
  for (const std::string& row : spriteArt(p.blockSprite.data(), 19, 57)) EXPECT_EQ(row, wall);
  // The row that closes the walls agrees with the derived sizes: headHeight 12 + deckThickness 2.4
  // + cylinderLength 44 = 58.4. The captured rectangle reaches further down, so the rows below it
  // must be blank.
  EXPECT_EQ(spriteArt(p.blockSprite.data(), 58, 58)[0],
            "XXX...............................................XXX");
  const std::string blank(53, '.');
  for (const std::string& row : spriteArt(p.blockSprite.data(), 59, 66)) EXPECT_EQ(row, blank);
}

TEST(BuildEngineSprites, DrawsThePistonWithRingGroovesAndWristPin) {
  Program p;
  spritesFor(p, {2, 2, 4});
  // The body takes columns 1 to 46 and the grooves stand out by one column on each side, so the
  // last column stays blank. The wrist pin is a circle around (24, 10), half the bore and half the
  // piston height, 11 columns wide but 5 rows high.
  const std::vector<std::string> piston = {
      ".XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX..",
      ".X............................................X..",
      ".X............................................X..",
      "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",  // two grooves, overlapping
      "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
      "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
      "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX.",
      ".X............................................X..",
      ".X...................XXXXXXX..................X..",  // wrist pin
      ".X.................XX.......XX................X..",
      ".X.................X.........X................X..",
      ".X.................XX.......XX................X..",
      ".X...................XXXXXXX..................X..",
      ".X............................................X..",
      ".X............................................X..",
      ".X....XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX....X..",  // hollow underside, open below
      ".X....X..................................X....X..",
      ".X....X..................................X....X..",
      ".X....X..................................X....X..",
      ".X....X..................................X....X..",
      ".XXXXX....................................XXXXX..",
  };
  EXPECT_EQ(spriteArt(p.pistonSprite.data(), 0, 20), piston);
}

TEST(BuildEngineSprites, DrawsTheValveAndLeavesItOnTheScreen) {
  Program p;
  spritesFor(p, {4, 4, 8});
  // The stem is two lines, closed at the top, and the last two rows are the solid head across the
  // full width of 13.
  std::vector<std::string> valve(27, ".....X.X.....");  // the stem
  valve[0] = ".....XXX.....";
  valve[25] = valve[26] = "XXXXXXXXXXXXX";  // the head
  EXPECT_EQ(spriteArt(p.valveSprite.data(), 0, 26), valve);

  // The screen shows the valve picture alone.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The bounds have to be tested before valve[y][x] is read, since the picture holds just 27
      // rows of 13. Everywhere else the screen must be dark, so what was drawn for the block and
      // the piston has to be gone by then.
      const bool inValve = x < 13 && y < 27 && valve[y][x] == 'X';
      ASSERT_EQ(p.console.screen.pixel(x, y), inValve) << x << ", " << y;
    }
  }
}

TEST(BuildEngineSprites, ACaptureBeyondItsBufferFails) {
  // A negative stroke and rod widen the engine to 600 pixels: the valve no longer fits its
  // buffer.
  Program p;
  // After the width fit the bore is 555.556 pixels, and at a fifth of that the valve is 112
  // columns wide, against 13 for a bore of 4. The derivation itself accepts these entries, as the
  // geometry table shows, so the failure comes from building the sprites.
  EXPECT_EQ(failureOf([&] { spritesFor(p, {40, -50, -50}); }), kIllegalFunctionCall);
}

}  // namespace
}  // namespace fourstroke
