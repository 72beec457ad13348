// The surface path of the window's picture. See surface_presenter.cpp.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <vector>

#include "hosts/desktop/presenter.h"

namespace fourstroke {

class SurfacePresenter : public Presenter {
 public:
  // Sends rectangles of the window surface to the display; false when it could not, and SDL
  // should send them instead.
  using Send = std::function<bool(SDL_Surface* surface, const SDL_Rect* rects, int count)>;

  // A presenter drawing into `window`'s surface, or nullptr when the window has none with 4
  // bytes a pixel. `send` (may be empty) is tried before SDL_UpdateWindowSurfaceRects.
  static std::unique_ptr<SurfacePresenter> open(SDL_Window* window, const ShownPicture& picture,
                                                Send send);

  void draw(PixelRect area, Micros t) override;
  void drawAll(Micros t) override;
  void drawFading(PixelRect area, Micros t) override;

 private:
  SurfacePresenter(SDL_Window* window, const ShownPicture& picture, Send send);
  // Takes the window surface as it is now (a resize makes a new one) and fits the picture to it.
  bool layOut();
  // The part of the surface that shows screen area `area`.
  SDL_Rect pictureArea(PixelRect area) const;
  void paint(PixelRect area, Micros t);
  void paintFading(PixelRect area, Micros t);
  void send(const SDL_Rect* rects, int count);

  SDL_Window* window_;
  const ShownPicture& picture_;
  Send send_;
  SDL_Surface* surface_ = nullptr;  // owned by the window; 4 bytes a pixel
  SDL_Rect place_{};                // the picture's place on the surface
  NearestMap rows_;                 // screen rows onto the picture
  NearestMap columns_;
  std::vector<int> screenColumn_;            // of each picture column
  std::array<Uint32, kScreenWidth> line_{};  // one screen row's colours
  Palette palette_{};
  std::vector<SDL_Rect> fadingRects_;  // what an afterglow step sends
};

}  // namespace fourstroke
