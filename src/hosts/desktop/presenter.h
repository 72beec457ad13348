// How the window's picture reaches the display: one small interface, one class a presentation
// path, chosen by the window when it opens (desktop_window.cpp).
//
//  - SurfacePresenter (surface_presenter.cpp): wherever drawing happens on the CPU anyway. The
//    changed rectangle alone is scaled into the window surface and only it is sent.
//  - TexturePresenter (texture_presenter.cpp): on a GPU. A 640 x 200 texture, scaled by whole
//    multiples and then smoothly down to the window.
//
// Both draw the same picture (ShownPicture): the frame on show, white on black, and with --glow
// the greys of the pixels still fading. Call order: drawAll once before anything else and after
// every change of the window's size; draw after each new frame, with the area it changed;
// drawFading at each step of the afterglow.
#pragma once

#include <SDL.h>

#include <array>

#include "console/host.h"
#include "console/screen.h"
#include "console/view.h"
#include "hosts/desktop/desktop_glow.h"
#include "lesson/timing_diagram.h"

namespace fourstroke {

// A grey level (0 black to 255 white) as a pixel in the format drawn into.
using Palette = std::array<Uint32, 256>;
// The palette of `format`.
Palette paletteOf(const SDL_PixelFormat* format);
// The picture's place in a window of width x height: the largest 4:3 rectangle that fits,
// centred.
SDL_Rect letterbox(int width, int height);

// The places of the picture and of the timing diagram (--diagram): where the window is wide
// enough for both, the 4:3 picture at its left edge, as tall as the window, and the diagram in
// the rest, at its own shape, centred there; else the letterboxed picture and no diagram
// (an empty rectangle).
struct WindowPlaces {
  SDL_Rect picture{};
  SDL_Rect diagram{};
};
WindowPlaces placeIn(int width, int height, bool diagram);
// The diagram drawn for `place` by `raster` (an empty picture when there is nothing to draw).
struct ShownPicture;
const DiagramBitmap& diagramFor(const ShownPicture& picture, const SDL_Rect& place,
                                DiagramRaster& raster);

// What the window shows: the frame on show and, with --glow, the afterglow. The window owns it
// and brings it up to date before it asks a presenter to draw.
struct ShownPicture {
  ScreenBits frame{};
  const Afterglow* glow = nullptr;             // with --glow, else none
  bool diagramWanted = false;                  // --diagram
  const ProgramState* diagramState = nullptr;  // what the diagram shows; none before the first

  // The colours at t of screen row y from column x0 to x1 - 1, into line[x0] to line[x1 - 1].
  void colourRow(int y, int x0, int x1, Micros t, const Palette& palette, Uint32* line) const;
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  // Draws `area` (screen pixels) of the picture as it looks at t and sends it to the window.
  virtual void draw(PixelRect area, Micros t) = 0;
  // Draws the whole window at t: the picture fitted to the window's size as it is now,
  // letterboxed in black.
  virtual void drawAll(Micros t) = 0;
  // Draws the afterglow's step at t in `area`: only pixels off in the frame on show change.
  virtual void drawFading(PixelRect area, Micros t) = 0;
  // Draws the timing diagram anew (its state changed), where it has a place.
  virtual void drawDiagram() {}
  // The renderer lost its target textures; the window asks for drawAll next.
  virtual void renderTargetsReset() {}
  // The renderer lost its device and every texture with it; the window asks for drawAll next.
  virtual void renderDeviceReset() {}
  // The window was destroyed from outside: nothing made for it is released any more (the
  // process is about to end, and the display connection closes with it).
  virtual void windowGone() {}
};

}  // namespace fourstroke
