// The desktop window and its presentation (SDL2). See desktop_window.cpp.
#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "console/host.h"
#include "console/screen.h"
#include "console/view.h"
#include "hosts/desktop/desktop_glow.h"
#include "hosts/desktop/desktop_options.h"

struct _XDisplay;  // Xlib's Display, kept out of this header

namespace fourstroke {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The frame a window manager puts around a window, in pixels.
struct FrameBorders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// The window's inside for `scale` (0: as large as fits) on a display whose usable area is
// `usable`, with `borders` around it: 640 x 480 times scale when that fits with its frame, else
// the largest 4:3 size that does (no smaller than 320 x 240).
WindowSize fitWindow(int scale, WindowSize usable, FrameBorders borders);

class DesktopWindow {
 public:
  // Told of every frame the window presents, with its time on the host's clock.
  using PresentCallback = std::function<void(const ScreenBits& frame, Micros t)>;

  DesktopWindow();
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  // Starts video and opens the window. False: no display.
  bool open(const DesktopOptions& options);

  // Shows a new frame at t; `changed` holds every pixel where it differs from the frame before.
  void present(const ScreenBits& frame, PixelRect changed, Micros t);
  // Draws what is owed at t: the whole window when it needs it (exposed, resized), the next
  // step of the afterglow. Returns when drawing is owed next; kNoDeadline when nothing is.
  Micros update(Micros t);
  // The place for whatever keeps the window's pictures (a recording): called after each present.
  void onPresent(PresentCallback callback) { presented_ = std::move(callback); }
  // Called when the X11 display connection breaks, just before the process ends (with status
  // 1, as Xlib ends it): the last chance to finish a file. Set before open.
  void onDisplayLost(std::function<void()> callback) { displayLost_ = std::move(callback); }

  // Acts on a window or renderer event (not the close request); other events are ignored.
  void handleEvent(const SDL_Event& e);
  // Whether `e` tells that the window was destroyed from outside; from then on it is gone.
  bool destroyedBy(const SDL_Event& e);
  void toggleFullscreen();
  void setTitle(const char* title);
  // The file descriptor of the X11 display connection, where events arrive; -1 elsewhere.
  int displayConnection() const { return displayConnection_; }

 private:
  bool chooseSize(const DesktopOptions& options, WindowSize& size) const;
  void fitToFrame();
  // Says on standard error, once the window's size is settled, that the scale asked for did
  // not fit, and the size the window has.
  void noteReduction();
  // The window's size is settled: the frame is known, or no frame came in time.
  void settleFit();
  // Xlib's last call when the display connection breaks (XSetIOErrorExitHandler).
  static void onDisplayLostExit(_XDisplay* display, void* window);
  bool openPresenter();
  bool openSurface();
  bool openRenderer(SDL_Renderer* renderer);
  bool x11OffersGpu() const;
  void watchX11Window();
  // Puts onXError in place (true) or restores the handler it replaced (false); likewise the
  // handler of a broken connection, when onDisplayLost is set.
  void setXErrorHandler(bool ours);
  void setPalette(const SDL_PixelFormat* format);
  // The colours of screen row y from column x0 to x1 - 1 at t, into line[x0] to line[x1 - 1].
  void colourRow(int y, int x0, int x1, Micros t, Uint32* line) const;
  // Draws `area` (screen pixels) of the frame on show, as it looks at t.
  void draw(PixelRect area, Micros t);
  void drawAll(Micros t);
  // Draws the next step of the afterglow.
  void drawFading(Micros t);
  void paintSurface(PixelRect area, Micros t);
  void paintFading(PixelRect area, Micros t);
  bool layOutSurface();
  bool createTextures();
  void destroyTextures();
  void uploadTexture(PixelRect area, Micros t);
  void render();

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  int fitScale_ = 0;            // as DesktopOptions::scale
  bool noteReduction_ = false;  // a scale given on the command line
  WindowSize noted_;
  Uint32 fitUntilMs_ = 0;  // until then (SDL ticks) the frame may still come; 0: settled

  // The surface path: the picture drawn into the window surface, only the changed rectangle.
  bool useSurface_ = false;
  SDL_Surface* surface_ = nullptr;  // owned by the window; 4 bytes a pixel
  SDL_Rect picture_{};              // the picture's place on the surface
  NearestMap pictureRows_;          // screen rows onto the picture
  NearestMap pictureColumns_;
  std::vector<int> screenColumn_;            // of each picture column
  std::array<Uint32, kScreenWidth> line_{};  // one screen row's colours

  // The texture path: a 640 x 200 texture scaled on the GPU.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screenTexture_ = nullptr;  // 640 x 200, nearest
  SDL_Texture* scaledTexture_ = nullptr;  // whole multiples of 640 x 200, linear; may be absent
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  int maxTextureWidth_ = 0;  // 0: no limit known
  int maxTextureHeight_ = 0;
  bool sharpScaling_ = false;  // through scaledTexture_; else nearest straight to the window

  std::array<Uint32, 256> palette_{};  // black to white, in the pixel format drawn into

  void* x11Library_ = nullptr;  // libX11, for its error handler
  // XSetErrorHandler and the handler it replaced, kept as plain function pointers so that
  // Xlib stays out of this header.
  void (*xSetErrorHandler_)() = nullptr;
  void (*previousXErrorHandler_)() = nullptr;
  void (*xSetIOErrorHandler_)() = nullptr;  // the same for a broken connection
  void (*previousXIOErrorHandler_)() = nullptr;
  unsigned long x11Window_ = 0;  // the window's X id; 0 when not on X11
  int displayConnection_ = -1;
  bool gone_ = false;  // destroyed from outside

  ScreenBits shown_{};  // the frame on show
  bool redrawNeeded_ = true;
  std::unique_ptr<Afterglow> glow_;  // with --glow
  Micros glowDueAt_ = kNoDeadline;
  PresentCallback presented_;
  std::function<void()> displayLost_;
};

}  // namespace fourstroke
