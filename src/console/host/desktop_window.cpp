// The desktop window and its presentation: the 640 x 200 screen shown at 4:3, crisp.
//
// What it is for: the window of `fourstroke` with no arguments. It shows the screen at a 4:3
// aspect (a pixel 2.4 times as tall as wide, which makes the circles round), white on black, in
// a resizable window of 640 x 480 times the scale, letterboxed, with Alt+Enter toggling desktop
// fullscreen.
//
// The pipeline of a frame: the host hands over each new phosphor frame (view.h); it is
// converted to 32-bit pixels and uploaded into a 640 x 200 texture. On a GPU that texture is
// scaled by nearest neighbour to whole multiples of its size at least as large as the picture,
// and the result by linear filtering down to the picture: every screen pixel comes out the same
// size, with edges as sharp as the window's pixels allow. Where OpenGL is rasterised on the CPU
// (llvmpipe: Xvfb, virtual machines) SDL's software renderer is used instead, with nearest
// scaling, since a present then costs more than ten times as much CPU.
//
// Closing from outside: on X11 a window destroyed by another client (xdotool windowclose, a
// crashed window manager) is noticed through its DestroyNotify (destroyedBy); X errors about
// the vanished window are expected and ignored meanwhile.
//
// Limits: one window. What it needs: SDL2 with a video driver (X11 or Wayland). SDL's invisible
// drivers (offscreen, dummy) are used only when named in SDL_VIDEODRIVER, and SDL_RENDER_DRIVER,
// when set, picks the renderer.
#include "console/host/desktop_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Last: it brings in Xlib and its macros.
#include <SDL_syswm.h>

namespace fourstroke {
namespace {

constexpr Uint32 kForeground = 0xFFFFFFFFu;  // ARGB white
constexpr Uint32 kBackground = 0xFF000000u;  // ARGB black

// The picture's place on the window: the largest 4:3 rectangle that fits, centred.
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

#if defined(SDL_VIDEO_DRIVER_X11)
// X errors are asynchronous reports of requests that failed; Xlib's default handler ends the
// process on any of them. A window destroyed from outside (xdotool windowclose, a crashed
// window manager) makes every later request on it fail with BadWindow or BadDrawable until
// the host notices the DestroyNotify and ends the program, so those are expected; others are
// reported and the program goes on.
int onXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable ||
      error->error_code == BadMatch) {
    return 0;
  }
  std::fprintf(stderr, "fourstroke: X error %d (request %d)\n", error->error_code,
               error->request_code);
  return 0;
}
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
#endif

// Whether the renderer draws with OpenGL rasterised on the CPU. Its context is current.
bool glRendersInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
      std::string_view(info.name).substr(0, 6) != "opengl") {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
  if (name == nullptr) return false;
  const std::string_view glName(name);
  for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (glName.find(software) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

DesktopWindow::~DesktopWindow() {
  // Destroying a window that is already gone, SDL may wait for its unmapping, which never
  // comes. The process is about to end: the display connection closes with it.
  if (gone_) return;
  destroyTextures();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_Quit();
  setXErrorHandler(false);
  if (x11Library_ != nullptr) SDL_UnloadObject(x11Library_);
}

bool DesktopWindow::open(const DesktopOptions& options) {
  // Without a display server SDL would fall back to its invisible drivers (offscreen, dummy)
  // and run a window nobody sees; those count only when asked for by name (SDL_VIDEODRIVER).
  const bool driverNamed = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!driverNamed && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return false;
  }
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  setXErrorHandler(true);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  videoStarted_ = true;
  const char* driverName = SDL_GetCurrentVideoDriver();
  const std::string_view driver = driverName != nullptr ? driverName : "";
  if (!driverNamed && (driver == "offscreen" || driver == "dummy")) return false;
  const int scale = std::max(options.scale, 1);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("fourstroke", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             640 * scale, 480 * scale, flags);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr && std::getenv("SDL_RENDER_DRIVER") == nullptr &&
      glRendersInSoftware(renderer_)) {
    // OpenGL on the CPU (llvmpipe: a virtual machine, Xvfb) spends some 20 ms of CPU on each
    // present; SDL's own software renderer, blitting straight to the window, about 1.5 ms.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_ == nullptr) return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // Scaling on the CPU costs more than the sharp edges are worth: nearest all the way there.
    sharpScaling_ =
        (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    maxTextureWidth_ = info.max_texture_width;
    maxTextureHeight_ = info.max_texture_height;
  }
  if (!createTextures()) return false;
  if (driver == "x11") watchX11Window();
  return true;
}

void DesktopWindow::watchX11Window() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x11Window_ = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void DesktopWindow::setXErrorHandler(bool ours) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Before SDL starts: SDL keeps the handler it finds and hands every error on to it, also from
  // its own second connection, whose errors can surface as late as SDL_Quit.
  if (ours && x11Library_ == nullptr) {
    x11Library_ = SDL_LoadObject("libX11.so.6");  // the library SDL itself loads
    if (x11Library_ != nullptr) {
      xSetErrorHandler_ =
          reinterpret_cast<void (*)()>(SDL_LoadFunction(x11Library_, "XSetErrorHandler"));
    }
  }
  if (xSetErrorHandler_ == nullptr) return;
  const auto set = reinterpret_cast<SetErrorHandler>(xSetErrorHandler_);
  if (ours) {
    previousXErrorHandler_ = reinterpret_cast<void (*)()>(set(onXError));
  } else {
    set(reinterpret_cast<XErrorHandler>(previousXErrorHandler_));
  }
#else
  (void)ours;
#endif
}

bool DesktopWindow::destroyedBy(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (e.type != SDL_SYSWMEVENT || x11Window_ == 0 || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& xevent = e.syswm.msg->msg.x11.event;
  if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == x11Window_) gone_ = true;
  return gone_;
#else
  (void)e;
  return false;
#endif
}

bool DesktopWindow::createTextures() {
  screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (screenTexture_ == nullptr) return false;
  SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
  scaledWidth_ = 0;
  scaledHeight_ = 0;
  uploadFrame();
  redrawNeeded_ = true;
  return true;
}

void DesktopWindow::destroyTextures() {
  if (scaledTexture_ != nullptr) SDL_DestroyTexture(scaledTexture_);
  if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
  scaledTexture_ = nullptr;
  screenTexture_ = nullptr;
}

void DesktopWindow::uploadFrame() {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screenTexture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
    const std::uint8_t* bytes = &shown_[static_cast<std::size_t>(y * kBytesPerRow)];
    for (int b = 0; b < kBytesPerRow; ++b) {
      const unsigned bits = bytes[b];
      for (int bit = 0; bit < 8; ++bit) {
        row[b * 8 + bit] = ((bits >> (7 - bit)) & 1u) != 0 ? kForeground : kBackground;
      }
    }
  }
  SDL_UnlockTexture(screenTexture_);
}

void DesktopWindow::render() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
    return;
  }
  const SDL_Rect picture = letterbox(width, height);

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
  SDL_RenderPresent(renderer_);
}

void DesktopWindow::present(const ScreenBits& frame, PixelRect) {
  shown_ = frame;
  uploadFrame();
  redrawNeeded_ = false;
  render();
}

void DesktopWindow::redrawIfNeeded() {
  if (!redrawNeeded_) return;
  redrawNeeded_ = false;
  render();
}

void DesktopWindow::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          redrawNeeded_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      scaledWidth_ = 0;  // rebuilt on the next render
      scaledHeight_ = 0;
      redrawNeeded_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      destroyTextures();
      createTextures();
      break;
    default:
      break;
  }
}

void DesktopWindow::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  redrawNeeded_ = true;
}

}  // namespace fourstroke
