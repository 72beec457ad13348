// The texture path of the window's picture: on a GPU (or where SDL_RENDER_DRIVER names a
// renderer).
//
// The changed rectangle is uploaded into a 640 x 200 texture, which is scaled by nearest
// neighbour to whole multiples of its size at least as large as the picture, and the result by
// linear filtering down to the picture: every screen pixel comes out the same size, with edges
// as sharp as the window's pixels allow. Where the renderer has no target textures, or draws on
// the CPU, the texture is scaled by nearest neighbour straight to the picture.
//
// Limits: the multiples stay within the renderer's largest texture. What it needs: an SDL
// renderer.
#include "hosts/desktop/texture_presenter.h"

#include <algorithm>

namespace fourstroke {

std::unique_ptr<TexturePresenter> TexturePresenter::open(SDL_Renderer* renderer,
                                                         const ShownPicture& picture) {
  std::unique_ptr<TexturePresenter> presenter(new TexturePresenter(renderer, picture));
  if (!presenter->createTextures()) return nullptr;
  return presenter;
}

TexturePresenter::TexturePresenter(SDL_Renderer* renderer, const ShownPicture& picture)
    : renderer_(renderer), picture_(picture) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // Scaling on the CPU costs more than the sharp edges are worth: nearest all the way there.
    sharpScaling_ =
        (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    maxTextureWidth_ = info.max_texture_width;
    maxTextureHeight_ = info.max_texture_height;
  }
  if (SDL_PixelFormat* argb = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888); argb != nullptr) {
    palette_ = paletteOf(argb);
    SDL_FreeFormat(argb);
  }
}

TexturePresenter::~TexturePresenter() {
  if (renderer_ == nullptr) return;
  destroyTextures();
  SDL_DestroyRenderer(renderer_);
}

void TexturePresenter::windowGone() {
  renderer_ = nullptr;
  screenTexture_ = nullptr;
  scaledTexture_ = nullptr;
}

bool TexturePresenter::createTextures() {
  screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (screenTexture_ == nullptr) return false;
  SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
  scaledWidth_ = 0;
  scaledHeight_ = 0;
  return true;
}

void TexturePresenter::destroyTextures() {
  if (scaledTexture_ != nullptr) SDL_DestroyTexture(scaledTexture_);
  if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
  if (diagramTexture_ != nullptr) SDL_DestroyTexture(diagramTexture_);
  diagramTexture_ = nullptr;
  diagramPlace_ = {};
  scaledTexture_ = nullptr;
  screenTexture_ = nullptr;
}

void TexturePresenter::renderTargetsReset() {
  scaledWidth_ = 0;  // rebuilt on the next render
  scaledHeight_ = 0;
}

void TexturePresenter::renderDeviceReset() {
  destroyTextures();
  createTextures();
}

void TexturePresenter::draw(PixelRect area, Micros t) {
  if (area.empty()) return;
  upload(area, t);
  render();
}

void TexturePresenter::drawAll(Micros t) {
  upload({0, 0, kScreenWidth, kScreenHeight}, t);
  render();
}

void TexturePresenter::upload(PixelRect area, Micros t) {
  const SDL_Rect rect{area.x, area.y, area.width, area.height};
  void* pixels = nullptr;
  int pitch = 0;
  if (screenTexture_ == nullptr || SDL_LockTexture(screenTexture_, &rect, &pixels, &pitch) != 0) {
    return;
  }
  for (int y = 0; y < area.height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
    picture_.colourRow(area.y + y, area.x, area.x + area.width, t, palette_, row - area.x);
  }
  SDL_UnlockTexture(screenTexture_);
}

void TexturePresenter::render() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
    return;
  }
  const WindowPlaces places = placeIn(width, height, picture_.diagramWanted);
  const SDL_Rect picture = places.picture;
  if (places.diagram.w != diagramPlace_.w || places.diagram.h != diagramPlace_.h ||
      places.diagram.x != diagramPlace_.x || places.diagram.y != diagramPlace_.y) {
    diagramPlace_ = places.diagram;
    uploadDiagram();
  }

  // Whole multiples of the screen at least as large as the picture, within the renderer's limit.
  int multipleX = (picture.w + kScreenWidth - 1) / kScreenWidth;
  int multipleY = (picture.h + kScreenHeight - 1) / kScreenHeight;
  if (maxTextureWidth_ > 0) multipleX = std::min(multipleX, maxTextureWidth_ / kScreenWidth);
  if (maxTextureHeight_ > 0) multipleY = std::min(multipleY, maxTextureHeight_ / kScreenHeight);
  multipleX = std::max(multipleX, 1);
  multipleY = std::max(multipleY, 1);
  const int wantWidth = kScreenWidth * multipleX;
  const int wantHeight = kScreenHeight * multipleY;
  if (sharpScaling_ && (wantWidth != scaledWidth_ || wantHeight != scaledHeight_)) {
    if (scaledTexture_ != nullptr) SDL_DestroyTexture(scaledTexture_);
    scaledTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_TARGET, wantWidth, wantHeight);
    if (scaledTexture_ != nullptr) SDL_SetTextureScaleMode(scaledTexture_, SDL_ScaleModeLinear);
    scaledWidth_ = wantWidth;
    scaledHeight_ = wantHeight;
  }

  SDL_Texture* shownTexture = screenTexture_;  // without a target: nearest all the way
  if (scaledTexture_ != nullptr && SDL_SetRenderTarget(renderer_, scaledTexture_) == 0) {
    SDL_RenderCopy(renderer_, screenTexture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shownTexture = scaledTexture_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, shownTexture, nullptr, &picture);
  if (diagramTexture_ != nullptr)
    SDL_RenderCopy(renderer_, diagramTexture_, nullptr, &diagramPlace_);
  SDL_RenderPresent(renderer_);
}

void TexturePresenter::drawDiagram() {
  if (diagramPlace_.w <= 0 || diagramPlace_.h <= 0) return;
  uploadDiagram();
  render();
}

void TexturePresenter::uploadDiagram() {
  const DiagramBitmap& diagram = diagramFor(picture_, diagramPlace_, diagramRaster_);
  if (diagram.width <= 0 || diagram.height <= 0) {
    if (diagramTexture_ != nullptr) SDL_DestroyTexture(diagramTexture_);
    diagramTexture_ = nullptr;
    return;
  }
  int w = 0;
  int h = 0;
  if (diagramTexture_ != nullptr &&
      (SDL_QueryTexture(diagramTexture_, nullptr, nullptr, &w, &h) != 0 || w != diagram.width ||
       h != diagram.height)) {
    SDL_DestroyTexture(diagramTexture_);
    diagramTexture_ = nullptr;
  }
  if (diagramTexture_ == nullptr) {
    diagramTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, diagram.width, diagram.height);
    if (diagramTexture_ == nullptr) return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(diagramTexture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < diagram.height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
    for (int x = 0; x < diagram.width; ++x) row[x] = palette_[diagram.at(x, y) ? 255 : 0];
  }
  SDL_UnlockTexture(diagramTexture_);
}

}  // namespace fourstroke
