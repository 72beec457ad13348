// The surface path of the window's picture. See surface_presenter.cpp.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "hosts/desktop/presenter.h"

namespace fourstroke {

// Where the surface path paints and how the painted rectangles reach the window: SDL's window
// surface, or on X11 an image shared with the X server (desktop_x11.cpp).
class SurfaceTarget {
 public:
  virtual ~SurfaceTarget() = default;
  // The surface to paint into at the window's size as it is now (a resize makes a new one),
  // 4 bytes a pixel; nullptr when there is none.
  virtual SDL_Surface* surface() = 0;
  // Sends rectangles of that surface to the window.
  virtual void send(const SDL_Rect* rects, int count) = 0;
};

class SurfacePresenter : public Presenter {
 public:
  // A presenter painting into `target`, which it takes over, or nullptr when the target has no
  // surface.
  static std::unique_ptr<SurfacePresenter> open(std::unique_ptr<SurfaceTarget> target,
                                                const ShownPicture& picture);
  // The target of SDL's own window surface, sent by SDL_UpdateWindowSurfaceRects.
  static std::unique_ptr<SurfaceTarget> windowSurface(SDL_Window* window);

  void draw(PixelRect area, Micros t) override;
  void drawAll(Micros t) override;
  void drawFading(PixelRect area, Micros t) override;
  void drawDiagram() override;

 private:
  void paintDiagram();
  SurfacePresenter(std::unique_ptr<SurfaceTarget> target, const ShownPicture& picture);
  // Takes the target's surface as it is now and fits the picture to it.
  bool layOut();
  // The part of the surface that shows screen area `area`.
  SDL_Rect pictureArea(PixelRect area) const;
  void paint(PixelRect area, Micros t);
  void paintFading(PixelRect area, Micros t);

  std::unique_ptr<SurfaceTarget> target_;
  const ShownPicture& picture_;
  SDL_Surface* surface_ = nullptr;  // the target's; 4 bytes a pixel
  SDL_Rect place_{};                // the picture's place on the surface
  SDL_Rect diagramPlace_{};         // the timing diagram's; empty when none
  DiagramRaster diagramRaster_;
  NearestMap rows_;  // screen rows onto the picture
  NearestMap columns_;
  std::vector<int> screenColumn_;            // of each picture column
  std::array<Uint32, kScreenWidth> line_{};  // one screen row's colours
  Palette palette_{};
  std::vector<SDL_Rect> fadingRects_;  // what an afterglow step sends
};

}  // namespace fourstroke
