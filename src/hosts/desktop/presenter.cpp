// What both presentation paths share: the picture's colours and its place in the window. See
// presenter.h.
#include "hosts/desktop/presenter.h"

#include <algorithm>

namespace fourstroke {

// Turns a window size and pixel format into rectangles and ready-made pixel values, then uses
// those values to colour the frame row by row. A presenter gets the palette and places first,
// since colourRow and diagramFor take them as input. Both must be made again when the surface
// changes.
Palette paletteOf(const SDL_PixelFormat* format) {
  Palette palette{};
  for (int v = 0; v < 256; ++v) {
    const auto level = static_cast<Uint8>(v);
    palette[static_cast<std::size_t>(v)] = SDL_MapRGB(format, level, level, level);
  }
  return palette;
}

SDL_Rect letterbox(int width, int height) {
  SDL_Rect r{0, 0, width, height};
  // Cross-multiplying compares the shapes without fractions: 1000 x 600 gives 3000 > 2400, so the
  // picture is 800 wide with 100 left on each side.
  if (width * 3 > height * 4) {
    r.w = height * 4 / 3;
  } else {
    r.h = width * 3 / 4;
  }
  // Integer division can reach 0 in a tiny window (1 x 1 gives height 0).
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

WindowPlaces placeIn(int width, int height, bool diagram) {
  WindowPlaces places;
  places.picture = letterbox(width, height);
  if (!diagram) return places;
  // Room for the diagram at a third of its height at least.
  const int pictureWidth = std::max(height * 4 / 3, 1);
  const int rest = width - pictureWidth;
  // A window narrower than 4:3 makes rest negative and also leaves here, keeping the letterboxed
  // place.
  if (rest * kDiagramHeight < height * kDiagramWidth / 3) return places;
  places.picture = {0, 0, pictureWidth, std::max(height, 1)};
  const float scale = std::min(static_cast<float>(rest) / kDiagramWidth,
                               static_cast<float>(height) / kDiagramHeight);
  const int w = static_cast<int>(kDiagramWidth * scale);
  const int h = static_cast<int>(kDiagramHeight * scale);
  places.diagram = {pictureWidth + (rest - w) / 2, (height - h) / 2, w, h};
  return places;
}

const DiagramBitmap& diagramFor(const ShownPicture& picture, const SDL_Rect& place,
                                DiagramRaster& raster) {
  // Static, because the caller receives a reference that must outlive this call.
  static const DiagramBitmap kNone;
  if (picture.diagramState == nullptr || place.w <= 0 || place.h <= 0) return kNone;
  return raster.draw(*picture.diagramState,
                     static_cast<float>(place.w) / static_cast<float>(kDiagramWidth));
}

void ShownPicture::colourRow(int y, int x0, int x1, Micros t, const Palette& palette,
                             Uint32* line) const {
  const int rowStart = y * kBytesPerRow;
  const std::uint8_t* bytes = &frame[static_cast<std::size_t>(rowStart)];
  const Uint32 on = palette[255];
  const Uint32 off = palette[0];
  for (int x = x0; x < x1; ++x) {
    // The leftmost pixel is the high bit: x = 10 tests 0x20 in byte 1.
    const unsigned mask = 0x80u >> (x & 7);
    if ((bytes[x >> 3] & mask) != 0) {
      // A lit pixel wins over its own afterglow, so glow is consulted only for pixels that are
      // off.
      line[x] = on;
    } else if (glow != nullptr && (glow->fadingBits(rowStart + (x >> 3)) & mask) != 0) {
      line[x] = palette[glow->level(x, y, t)];
    } else {
      line[x] = off;
    }
  }
}

}  // namespace fourstroke
