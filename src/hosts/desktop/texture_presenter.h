// The texture path of the window's picture. See texture_presenter.cpp.
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/desktop/presenter.h"

namespace fourstroke {

class TexturePresenter : public Presenter {
 public:
  // A presenter through `renderer`, which it takes over (and destroys), or nullptr when its
  // texture cannot be made (the renderer is destroyed then too).
  static std::unique_ptr<TexturePresenter> open(SDL_Renderer* renderer,
                                                const ShownPicture& picture);
  ~TexturePresenter() override;
  TexturePresenter(const TexturePresenter&) = delete;
  TexturePresenter& operator=(const TexturePresenter&) = delete;

  void draw(PixelRect area, Micros t) override;
  void drawAll(Micros t) override;
  void drawFading(PixelRect area, Micros t) override { draw(area, t); }
  void drawDiagram() override;
  void renderTargetsReset() override;
  void renderDeviceReset() override;
  void windowGone() override;

 private:
  TexturePresenter(SDL_Renderer* renderer, const ShownPicture& picture);
  bool createTextures();
  void destroyTextures();
  void upload(PixelRect area, Micros t);
  void render();
  void uploadDiagram();

  SDL_Renderer* renderer_;
  const ShownPicture& picture_;
  SDL_Texture* screenTexture_ = nullptr;   // 640 x 200, nearest
  SDL_Texture* scaledTexture_ = nullptr;   // whole multiples of 640 x 200, linear; may be absent
  SDL_Texture* diagramTexture_ = nullptr;  // the timing diagram at its place's size
  SDL_Rect diagramPlace_{};
  DiagramRaster diagramRaster_;
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  int maxTextureWidth_ = 0;  // 0: no limit known
  int maxTextureHeight_ = 0;
  bool sharpScaling_ = false;  // through scaledTexture_; else nearest straight to the window
  Palette palette_{};
};

}  // namespace fourstroke
