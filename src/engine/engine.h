// The engine model: geometry and its fit to the screen, the engine sprites, the crank tables.
#pragma once

namespace fourstroke {

struct Program;

// Turns the entered bore, stroke and rod length into EngineGeometry in pixels, shrunk to fit.
void deriveEngineGeometry(Program& p);
// Draws and captures blockSprite, pistonSprite and valveSprite.
void buildEngineSprites(Program& p);
// Fills CrankTables for every 10 degrees behind the "COMPUTING       DEGREES" progress line.
void computeCrankTables(Program& p);

}  // namespace fourstroke
