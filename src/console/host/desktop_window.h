// The desktop window and its presentation (SDL2). See desktop_window.cpp.
#pragma once

#include <SDL.h>

#include "console/host/desktop_host.h"
#include "console/screen.h"
#include "console/view.h"

namespace fourstroke {

class DesktopWindow {
 public:
  DesktopWindow() = default;
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Starts video and opens the window. False: no display.
  bool open(const DesktopOptions& options);

  // Shows a new frame; `changed` is where it differs from the frame shown before.
  void present(const ScreenBits& frame, PixelRect changed);
  // Draws the window again if it needs it (exposed, resized, fullscreen toggled).
  void redrawIfNeeded();

  // Acts on a window or renderer event (not the close request); other events are ignored.
  void handleEvent(const SDL_Event& e);
  // Whether `e` tells that the window was destroyed from outside; from then on it is gone.
  bool destroyedBy(const SDL_Event& e);
  void toggleFullscreen();

 private:
  void watchX11Window();
  // Puts onXError in place (true) or restores the handler it replaced (false).
  void setXErrorHandler(bool ours);
  bool createTextures();
  void destroyTextures();
  void uploadFrame();
  void render();

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screenTexture_ = nullptr;  // 640 x 200, nearest
  SDL_Texture* scaledTexture_ = nullptr;  // whole multiples of 640 x 200, linear; may be absent
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  int maxTextureWidth_ = 0;  // 0: no limit known
  int maxTextureHeight_ = 0;
  bool sharpScaling_ = false;   // through scaledTexture_; else nearest straight to the window
  void* x11Library_ = nullptr;  // libX11, for its error handler
  // XSetErrorHandler and the handler it replaced, kept as plain function pointers so that
  // Xlib stays out of this header.
  void (*xSetErrorHandler_)() = nullptr;
  void (*previousXErrorHandler_)() = nullptr;
  unsigned long x11Window_ = 0;  // the window's X id; 0 when not on X11
  bool gone_ = false;            // destroyed from outside

  ScreenBits shown_{};  // the frame in screenTexture_
  bool redrawNeeded_ = true;
};

}  // namespace fourstroke
