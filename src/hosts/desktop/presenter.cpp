// What both presentation paths share: the picture's colours and its place in the window. See
// presenter.h.
#include "hosts/desktop/presenter.h"

#include <algorithm>

namespace fourstroke {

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
  if (width * 3 > height * 4) {
    r.w = height * 4 / 3;
  } else {
    r.h = width * 3 / 4;
  }
  r.w = std::max(r.w, 1);
  r.h = std::max(r.h, 1);
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

void ShownPicture::colourRow(int y, int x0, int x1, Micros t, const Palette& palette,
                             Uint32* line) const {
  const int rowStart = y * kBytesPerRow;
  const std::uint8_t* bytes = &frame[static_cast<std::size_t>(rowStart)];
  const Uint32 on = palette[255];
  const Uint32 off = palette[0];
  for (int x = x0; x < x1; ++x) {
    const unsigned mask = 0x80u >> (x & 7);
    if ((bytes[x >> 3] & mask) != 0) {
      line[x] = on;
    } else if (glow != nullptr && (glow->fadingBits(rowStart + (x >> 3)) & mask) != 0) {
      line[x] = palette[glow->level(x, y, t)];
    } else {
      line[x] = off;
    }
  }
}

}  // namespace fourstroke
