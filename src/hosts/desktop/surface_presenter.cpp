// The surface path of the window's picture: wherever drawing happens on the CPU anyway (OpenGL
// rasterised by llvmpipe: Xvfb, virtual machines, remote displays; SDL_RENDER_DRIVER=software).
//
// The changed rectangle alone is scaled into the window surface, each screen row onto its rows
// of the picture and each column onto its columns by the nearest mapping (NearestMap), a row
// coloured once and copied to the picture rows that show it; only that rectangle is sent. An
// afterglow step paints only the glowing pixels and sends only the spans of the rows where
// they are. No OpenGL library is loaded.
//
// Limits: the window surface must have 4 bytes a pixel (open says so). What it needs: a video
// driver with window surfaces (X11; not Wayland).
#include "hosts/desktop/surface_presenter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fourstroke {

namespace {

class WindowSurface : public SurfaceTarget {
 public:
  explicit WindowSurface(SDL_Window* window) : window_(window) {}
  SDL_Surface* surface() override { return SDL_GetWindowSurface(window_); }
  void send(const SDL_Rect* rects, int count) override {
    SDL_UpdateWindowSurfaceRects(window_, rects, count);
  }

 private:
  SDL_Window* window_;
};

}  // namespace

std::unique_ptr<SurfaceTarget> SurfacePresenter::windowSurface(SDL_Window* window) {
  return std::make_unique<WindowSurface>(window);
}

std::unique_ptr<SurfacePresenter> SurfacePresenter::open(std::unique_ptr<SurfaceTarget> target,
                                                         const ShownPicture& picture) {
  SDL_Surface* surface = target != nullptr ? target->surface() : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return nullptr;
  return std::unique_ptr<SurfacePresenter>(new SurfacePresenter(std::move(target), picture));
}

SurfacePresenter::SurfacePresenter(std::unique_ptr<SurfaceTarget> target,
                                   const ShownPicture& picture)
    : target_(std::move(target)), picture_(picture) {}

bool SurfacePresenter::layOut() {
  surface_ = target_->surface();
  if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) {
    surface_ = nullptr;
    return false;
  }
  palette_ = paletteOf(surface_->format);
  const WindowPlaces places = placeIn(surface_->w, surface_->h, picture_.diagramWanted);
  place_ = places.picture;
  diagramPlace_ = places.diagram;
  rows_ = {kScreenHeight, place_.h};
  columns_ = {kScreenWidth, place_.w};
  screenColumn_.resize(static_cast<std::size_t>(place_.w));
  for (int x = 0; x < place_.w; ++x) {
    screenColumn_[static_cast<std::size_t>(x)] = columns_.sourceOf(x);
  }
  return true;
}

SDL_Rect SurfacePresenter::pictureArea(PixelRect area) const {
  const int x0 = columns_.firstTargetOf(area.x);
  const int x1 = columns_.firstTargetOf(area.x + area.width);
  const int y0 = rows_.firstTargetOf(area.y);
  const int y1 = rows_.firstTargetOf(area.y + area.height);
  return {place_.x + x0, place_.y + y0, x1 - x0, y1 - y0};
}

void SurfacePresenter::draw(PixelRect area, Micros t) {
  if (area.empty() || surface_ == nullptr) return;
  paint(area, t);
  const SDL_Rect sent = pictureArea(area);
  if (sent.w > 0 && sent.h > 0) target_->send(&sent, 1);
}

void SurfacePresenter::drawFading(PixelRect area, Micros t) {
  if (area.empty() || surface_ == nullptr) return;
  paintFading(area, t);
  // Only the glowing pixels are sent: for each row the span from its first to its last, and
  // rows with the same span together.
  const Afterglow* glow = picture_.glow;
  fadingRects_.clear();
  PixelRect run;
  const auto endRun = [&] {
    if (run.empty()) return;
    fadingRects_.push_back(pictureArea(run));
    if (fadingRects_.back().w <= 0 || fadingRects_.back().h <= 0) fadingRects_.pop_back();
    run = {};
  };
  const int firstByte = area.x / 8;
  const int endByte = (area.x + area.width + 7) / 8;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const int rowStart = y * kBytesPerRow;
    int left = -1;
    int right = -1;
    for (int b = firstByte; b < endByte; ++b) {
      const unsigned glowing = glow->fadingBits(rowStart + b) &
                               ~picture_.frame[static_cast<std::size_t>(rowStart + b)] & 0xFFu;
      if (glowing == 0) continue;
      if (left < 0) left = b * 8 + std::countl_zero(static_cast<std::uint8_t>(glowing));
      right = b * 8 + 7 - std::countr_zero(static_cast<std::uint8_t>(glowing));
    }
    if (left < 0) {
      endRun();
      continue;
    }
    const PixelRect span{left, y, right - left + 1, 1};
    if (!run.empty() && run.x == span.x && run.width == span.width) {
      ++run.height;
    } else {
      endRun();
      run = span;
    }
  }
  endRun();
  if (!fadingRects_.empty()) {
    target_->send(fadingRects_.data(), static_cast<int>(fadingRects_.size()));
  }
}

void SurfacePresenter::drawAll(Micros t) {
  if (!layOut()) return;
  // The bars beside or above and below the picture; the picture paints the rest.
  const SDL_Rect& p = place_;
  const SDL_Rect bars[] = {{0, 0, surface_->w, p.y},
                           {0, p.y + p.h, surface_->w, surface_->h - p.y - p.h},
                           {0, p.y, p.x, p.h},
                           {p.x + p.w, p.y, surface_->w - p.x - p.w, p.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface_, &bar, palette_[0]);
  }
  paint({0, 0, kScreenWidth, kScreenHeight}, t);
  paintDiagram();
  const SDL_Rect whole{0, 0, surface_->w, surface_->h};
  target_->send(&whole, 1);
}

void SurfacePresenter::drawDiagram() {
  if (surface_ == nullptr || diagramPlace_.w <= 0 || diagramPlace_.h <= 0) return;
  paintDiagram();
  target_->send(&diagramPlace_, 1);
}

void SurfacePresenter::paintDiagram() {
  const SDL_Rect& place = diagramPlace_;
  if (place.w <= 0 || place.h <= 0) return;
  const DiagramBitmap& diagram = diagramFor(picture_, place, diagramRaster_);
  auto* const pixels = static_cast<Uint8*>(surface_->pixels);
  for (int y = 0; y < place.h; ++y) {
    auto* out = reinterpret_cast<Uint32*>(pixels + (place.y + y) * surface_->pitch) + place.x;
    for (int x = 0; x < place.w; ++x) {
      const bool on = y < diagram.height && x < diagram.width && diagram.at(x, y);
      out[x] = palette_[on ? 255 : 0];
    }
  }
}

void SurfacePresenter::paint(PixelRect area, Micros t) {
  const SDL_Rect target = pictureArea(area);
  if (target.w <= 0 || target.h <= 0) return;
  const int x0 = target.x - place_.x;
  const int x1 = x0 + target.w;
  const int* column = screenColumn_.data();
  auto* const pixels = static_cast<Uint8*>(surface_->pixels);
  int colouredRow = -1;
  const Uint32* previous = nullptr;
  for (int y = target.y; y < target.y + target.h; ++y) {
    auto* out = reinterpret_cast<Uint32*>(pixels + y * surface_->pitch) + place_.x;
    const int screenRow = rows_.sourceOf(y - place_.y);
    if (screenRow == colouredRow) {
      std::memcpy(out + x0, previous + x0, static_cast<std::size_t>(target.w) * sizeof(Uint32));
      continue;
    }
    picture_.colourRow(screenRow, area.x, area.x + area.width, t, palette_, line_.data());
    for (int x = x0; x < x1; ++x) out[x] = line_[static_cast<std::size_t>(column[x])];
    colouredRow = screenRow;
    previous = out;
  }
}

// Only the glowing pixels change between frames: each is painted on its own picture pixels.
void SurfacePresenter::paintFading(PixelRect area, Micros t) {
  const Afterglow* glow = picture_.glow;
  if (glow == nullptr) return;
  auto* const pixels = static_cast<Uint8*>(surface_->pixels);
  const int firstByte = area.x / 8;
  const int endByte = (area.x + area.width + 7) / 8;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const int rowStart = y * kBytesPerRow;
    const int y0 = place_.y + rows_.firstTargetOf(y);
    const int y1 = place_.y + rows_.firstTargetOf(y + 1);
    for (int b = firstByte; b < endByte; ++b) {
      const unsigned glowing = glow->fadingBits(rowStart + b) &
                               ~picture_.frame[static_cast<std::size_t>(rowStart + b)] & 0xFFu;
      if (glowing == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (((glowing >> (7 - bit)) & 1u) == 0) continue;
        const int x = b * 8 + bit;
        const Uint32 colour = palette_[glow->level(x, y, t)];
        const int x0 = place_.x + columns_.firstTargetOf(x);
        const int x1 = place_.x + columns_.firstTargetOf(x + 1);
        for (int py = y0; py < y1; ++py) {
          auto* out = reinterpret_cast<Uint32*>(pixels + py * surface_->pitch);
          std::fill(out + x0, out + x1, colour);
        }
      }
    }
  }
}

}  // namespace fourstroke
