// The desktop window and its presentation: the 640 x 200 screen shown at 4:3, crisp.
//
// What it is for: the window of `fourstroke` with no arguments. It shows the screen at a 4:3
// aspect (a pixel 2.4 times as tall as wide, which makes the circles round), white on black, in
// a resizable window, letterboxed, with Alt+Enter toggling desktop fullscreen. The window opens
// at 640 x 480 times the scale, or as large as fits the display's usable area with its frame.
//
// The pipeline of a frame: the host hands over each new phosphor frame (view.h) with the
// rectangle it changed, and the window draws it one of two ways.
//  - The surface path, wherever drawing happens on the CPU anyway (OpenGL rasterised by
//    llvmpipe: Xvfb, virtual machines, remote displays; SDL_RENDER_DRIVER=software): the
//    changed rectangle alone is scaled into the window surface, each screen row onto its rows of
//    the picture and each column onto its columns by the nearest mapping (NearestMap), and only
//    that rectangle is sent (SDL_UpdateWindowSurfaceRects). No OpenGL library is loaded.
//  - The texture path, on a GPU: the changed rectangle is uploaded into a 640 x 200 texture,
//    which is scaled by nearest neighbour to whole multiples of its size at least as large as
//    the picture, and the result by linear filtering down to the picture: every screen pixel
//    comes out the same size, with edges as sharp as the window's pixels allow.
// Which one: SDL_RENDER_DRIVER=software, or on X11 a display that offers no DRI and no NVIDIA
// GLX (one round trip to ask), gives the surface path at once. Otherwise the first accelerated
// renderer is made, and if it turns out to be OpenGL on the CPU after all, it is dropped for the
// surface path. Another SDL_RENDER_DRIVER is used as named.
//
// With --glow (desktop_glow.cpp) pixels that switch off fade to black through greys; the fading
// area is drawn again every kGlowStepUs until it is dark.
//
// Closing from outside: on X11 a window destroyed by another client (xdotool windowclose, a
// crashed window manager) is noticed through its DestroyNotify (destroyedBy); X errors about
// the vanished window are expected and ignored meanwhile. When the display connection itself
// breaks (the X server gone), Xlib ends the process; its exit handler calls onDisplayLost first.
//
// Limits: one window; the surface path needs 4 bytes a pixel (else SDL's software renderer
// draws). What it needs: SDL2 with a video driver (X11 or Wayland). SDL's invisible drivers
// (offscreen, dummy) are used only when named in SDL_VIDEODRIVER.
#include "hosts/desktop/desktop_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

// Last: it brings in Xlib and its macros.
#include <SDL_syswm.h>

namespace fourstroke {
namespace {

constexpr WindowSize kSmallestWindow{320, 240};
constexpr Uint32 kFrameFitMs = 2'000;  // the window manager's frame is waited for this long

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

// Sets an environment variable for as long as it lives, then puts back what was there.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const char* value) : name_(name) {
    const char* previous = std::getenv(name);
    if (previous != nullptr) previous_ = previous;
    hadValue_ = previous != nullptr;
    setenv(name, value, 1);
  }
  ~EnvironmentSetting() {
    if (hadValue_) {
      setenv(name_, previous_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::string previous_;
  bool hadValue_ = false;
};

// The part of the picture (at `picture`'s size, on its surface) that shows screen area `area`.
SDL_Rect pictureArea(const SDL_Rect& picture, const NearestMap& rows, const NearestMap& columns,
                     PixelRect area) {
  const int x0 = columns.firstTargetOf(area.x);
  const int x1 = columns.firstTargetOf(area.x + area.width);
  const int y0 = rows.firstTargetOf(area.y);
  const int y1 = rows.firstTargetOf(area.y + area.height);
  return {picture.x + x0, picture.y + y0, x1 - x0, y1 - y0};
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
// A broken display connection: Xlib's own handler ends the process at once. This one returns,
// so that Xlib calls the display's exit handler (onDisplayLostExit), which can still finish a
// recording before it ends the process.
int onXIOError(Display*) {
  return 0;
}
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);
using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
#endif

// Whether the renderer draws on the CPU: SDL's software renderer, or OpenGL rasterised by
// Mesa's software drivers. Its context is current.
bool rendersOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (info.name == nullptr || std::string_view(info.name).substr(0, 6) != "opengl") return false;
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

WindowSize fitWindow(int scale, WindowSize usable, FrameBorders borders) {
  const int width = usable.width - borders.left - borders.right;
  const int height = usable.height - borders.top - borders.bottom;
  if (scale > 0 && kViewWidth * scale <= width && kViewHeight * scale <= height) {
    return {kViewWidth * scale, kViewHeight * scale};
  }
  int fitHeight = std::min(height, width * 3 / 4);
  fitHeight -= fitHeight % 3;  // exactly 4:3
  fitHeight = std::max(fitHeight, kSmallestWindow.height);
  return {fitHeight / 3 * 4, fitHeight};
}

DesktopWindow::DesktopWindow() = default;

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
  // The window surface is SDL's own memory sent to the window, not a texture behind its back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  setXErrorHandler(true);
  {
    // SDL opens the X input method in the user's locale, and in a UTF-8 locale Xlib then
    // reads that locale's whole compose table, a third of the start-up. The program takes
    // only printable ASCII, whose dead-key and compose sequences the C locale's table holds
    // too: the input method is opened in the C locale.
    const EnvironmentSetting cLocale("LC_ALL", "C");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  }
  videoStarted_ = true;
  const char* driverName = SDL_GetCurrentVideoDriver();
  const std::string_view driver = driverName != nullptr ? driverName : "";
  if (!driverNamed && (driver == "offscreen" || driver == "dummy")) return false;

  WindowSize size;
  chooseSize(options, size);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("fourstroke", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (window_ == nullptr) return false;
  SDL_SetWindowMinimumSize(window_, kSmallestWindow.width, kSmallestWindow.height);
  fitScale_ = std::max(options.scale, 0);
  noteReduction_ = options.scaleGiven && fitScale_ > 0;
  if (!options.fullscreen) {
    // The window manager's frame, where it has come already; else at the first window events.
    // The note on a reduced size waits for the size to settle, so that it says the real one.
    SDL_PumpEvents();
    fitUntilMs_ = SDL_GetTicks() + kFrameFitMs;
    fitToFrame();
  }
  if (options.glow) glow_ = std::make_unique<Afterglow>();
  if (!openPresenter()) return false;
  // Only now: an OpenGL renderer replaces the window with a new one, and the destruction of the
  // first must not look like the window closed from outside.
  if (driver == "x11") watchX11Window();
  return true;
}

// The window's size before it is open, when its frame is not known yet. Returns whether that is
// less than the scale asks for.
bool DesktopWindow::chooseSize(const DesktopOptions& options, WindowSize& size) const {
  const int scale = std::max(options.scale, 0);
  size = {kViewWidth * std::max(scale, 1), kViewHeight * std::max(scale, 1)};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return false;
  size = fitWindow(scale, {usable.w, usable.h}, {});
  return scale > 0 && size.width < kViewWidth * scale;
}

void DesktopWindow::noteReduction() {
  if (!noteReduction_) return;
  WindowSize size;
  SDL_GetWindowSize(window_, &size.width, &size.height);
  if (size == noted_ || size.width >= kViewWidth * fitScale_) return;
  noted_ = size;
  std::fprintf(stderr, "fourstroke: --scale %d does not fit the display; the window is %d x %d\n",
               fitScale_, size.width, size.height);
}

// Once the window manager has framed the window: smaller if the frame makes it stick out.
void DesktopWindow::fitToFrame() {
  if (fitUntilMs_ == 0) return;
  if (SDL_TICKS_PASSED(SDL_GetTicks(), fitUntilMs_)) {
    settleFit();  // no frame came: none is wanted, or the user has the window in hand
    return;
  }
  FrameBorders frame;
  SDL_Rect usable;
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) !=
          0 ||
      SDL_GetDisplayUsableBounds(display, &usable) != 0) {
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width + frame.left + frame.right > usable.w || height + frame.top + frame.bottom > usable.h) {
    const WindowSize size = fitWindow(fitScale_, {usable.w, usable.h}, frame);
    SDL_SetWindowSize(window_, size.width, size.height);
    SDL_SetWindowPosition(window_, usable.x + frame.left, usable.y + frame.top);
  }
  if (frame.top + frame.left + frame.bottom + frame.right > 0) settleFit();
}

void DesktopWindow::settleFit() {
  fitUntilMs_ = 0;
  noteReduction();
}

bool DesktopWindow::openPresenter() {
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);  // also SDL_RENDER_DRIVER
  const std::string_view renderDriver = named != nullptr ? named : "";
  if (renderDriver == "software" || (renderDriver.empty() && !x11OffersGpu())) {
    if (openSurface()) return true;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, 0);
  if (renderer != nullptr && renderDriver.empty() && rendersOnCpu(renderer)) {
    // OpenGL on the CPU spends some 20 ms on each present of the whole window.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (openSurface()) return true;
    // No window surface (Wayland has none): SDL's software renderer, or OpenGL after all.
    renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window_, -1, 0);
  }
  return renderer != nullptr && openRenderer(renderer);
}

bool DesktopWindow::openSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
  useSurface_ = true;
  redrawNeeded_ = true;
  return true;
}

bool DesktopWindow::openRenderer(SDL_Renderer* renderer) {
  renderer_ = renderer;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // Scaling on the CPU costs more than the sharp edges are worth: nearest all the way there.
    sharpScaling_ =
        (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
    maxTextureWidth_ = info.max_texture_width;
    maxTextureHeight_ = info.max_texture_height;
  }
  SDL_PixelFormat* argb = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
  if (argb == nullptr) return false;
  setPalette(argb);
  SDL_FreeFormat(argb);
  return createTextures();
}

// Whether OpenGL on this X display may be drawn by a GPU: only through DRI (Mesa's drivers) or
// NVIDIA's own GLX. Without them (Xvfb, a remote display) it is rasterised on the CPU. One
// round trip; no OpenGL library is loaded. Elsewhere than on X11: true, the renderer tells.
bool DesktopWindow::x11OffersGpu() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (x11Library_ == nullptr) return true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return true;
  }
  const auto query =
      reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11Library_, "XQueryExtension"));
  if (query == nullptr) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (query(info.info.x11.display, extension, &opcode, &event, &error)) return true;
  }
  return false;
#else
  return true;
#endif
}

void DesktopWindow::watchX11Window() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x11Window_ = info.info.x11.window;
  displayConnection_ = ConnectionNumber(info.info.x11.display);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // libX11 1.7 and later call an exit handler, with a pointer of ours, when the connection
  // breaks; older ones end the process at once.
  const auto setExitHandler = reinterpret_cast<SetIOErrorExitHandler>(
      x11Library_ != nullptr ? SDL_LoadFunction(x11Library_, "XSetIOErrorExitHandler") : nullptr);
  if (setExitHandler != nullptr && displayLost_) {
    setExitHandler(info.info.x11.display, &DesktopWindow::onDisplayLostExit, this);
  }
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
void DesktopWindow::onDisplayLostExit(Display*, void* window) {
  static_cast<DesktopWindow*>(window)->displayLost_();
  std::fflush(nullptr);
  // As Xlib's own exit handler ends it; no destructor may talk to the display that is gone.
  _exit(1);
}
#endif

void DesktopWindow::setXErrorHandler(bool ours) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Before SDL starts: SDL keeps the handler it finds and hands every error on to it, also from
  // its own second connection, whose errors can surface as late as SDL_Quit.
  if (ours && x11Library_ == nullptr) {
    x11Library_ = SDL_LoadObject("libX11.so.6");  // the library SDL itself loads
    if (x11Library_ != nullptr) {
      xSetErrorHandler_ =
          reinterpret_cast<void (*)()>(SDL_LoadFunction(x11Library_, "XSetErrorHandler"));
      xSetIOErrorHandler_ =
          reinterpret_cast<void (*)()>(SDL_LoadFunction(x11Library_, "XSetIOErrorHandler"));
    }
  }
  if (xSetErrorHandler_ != nullptr) {
    const auto set = reinterpret_cast<SetErrorHandler>(xSetErrorHandler_);
    if (ours) {
      previousXErrorHandler_ = reinterpret_cast<void (*)()>(set(onXError));
    } else {
      set(reinterpret_cast<XErrorHandler>(previousXErrorHandler_));
    }
  }
  // Only where there is something to finish when the connection breaks.
  if (xSetIOErrorHandler_ != nullptr && displayLost_) {
    const auto set = reinterpret_cast<SetIOErrorHandler>(xSetIOErrorHandler_);
    if (ours) {
      previousXIOErrorHandler_ = reinterpret_cast<void (*)()>(set(onXIOError));
    } else {
      set(reinterpret_cast<XIOErrorHandler>(previousXIOErrorHandler_));
    }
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

void DesktopWindow::setPalette(const SDL_PixelFormat* format) {
  for (int v = 0; v < 256; ++v) {
    const auto level = static_cast<Uint8>(v);
    palette_[static_cast<std::size_t>(v)] = SDL_MapRGB(format, level, level, level);
  }
}

void DesktopWindow::colourRow(int y, int x0, int x1, Micros t, Uint32* line) const {
  const int rowStart = y * kBytesPerRow;
  const std::uint8_t* bytes = &shown_[static_cast<std::size_t>(rowStart)];
  const Uint32 on = palette_[255];
  const Uint32 off = palette_[0];
  for (int x = x0; x < x1; ++x) {
    const unsigned mask = 0x80u >> (x & 7);
    if ((bytes[x >> 3] & mask) != 0) {
      line[x] = on;
    } else if (glow_ && (glow_->fadingBits(rowStart + (x >> 3)) & mask) != 0) {
      line[x] = palette_[glow_->level(x, y, t)];
    } else {
      line[x] = off;
    }
  }
}

void DesktopWindow::present(const ScreenBits& frame, PixelRect changed, Micros t) {
  // The rest of the fading waits for its next step.
  if (glow_) glow_->frameShown(shown_, frame, changed, t);
  shown_ = frame;
  if (redrawNeeded_) {
    drawAll(t);
  } else {
    draw(changed, t);
  }
  if (glow_ && glowDueAt_ == kNoDeadline && !glow_->fading().empty()) {
    glowDueAt_ = t + kGlowStepUs;
  }
  if (presented_) presented_(shown_, t);
}

Micros DesktopWindow::update(Micros t) {
  if (redrawNeeded_) {
    drawAll(t);
    if (glow_) glowDueAt_ = glow_->drawnAt(t);
  } else if (glow_ && t >= glowDueAt_) {
    drawFading(t);
    glowDueAt_ = glow_->drawnAt(t);
  }
  if (fitUntilMs_ == 0) return glowDueAt_;
  // Still waiting for the frame: the fit settles when its time is up, frame or not.
  const Uint32 nowMs = SDL_GetTicks();
  if (SDL_TICKS_PASSED(nowMs, fitUntilMs_)) {
    fitToFrame();
    return glowDueAt_;
  }
  return std::min(glowDueAt_, t + static_cast<Micros>(fitUntilMs_ - nowMs) * 1'000);
}

void DesktopWindow::draw(PixelRect area, Micros t) {
  if (area.empty()) return;
  if (useSurface_) {
    paintSurface(area, t);
    const SDL_Rect sent = pictureArea(picture_, pictureRows_, pictureColumns_, area);
    if (sent.w > 0 && sent.h > 0) SDL_UpdateWindowSurfaceRects(window_, &sent, 1);
  } else {
    uploadTexture(area, t);
    render();
  }
}

void DesktopWindow::drawFading(Micros t) {
  const PixelRect area = glow_->fading();
  if (area.empty()) return;
  if (!useSurface_) {
    draw(area, t);
    return;
  }
  paintFading(area, t);
  const SDL_Rect sent = pictureArea(picture_, pictureRows_, pictureColumns_, area);
  if (sent.w > 0 && sent.h > 0) SDL_UpdateWindowSurfaceRects(window_, &sent, 1);
}

void DesktopWindow::drawAll(Micros t) {
  redrawNeeded_ = false;
  const PixelRect all{0, 0, kScreenWidth, kScreenHeight};
  if (useSurface_) {
    if (!layOutSurface()) return;
    // The bars beside or above and below the picture; the picture paints the rest.
    const SDL_Rect& p = picture_;
    const SDL_Rect bars[] = {{0, 0, surface_->w, p.y},
                             {0, p.y + p.h, surface_->w, surface_->h - p.y - p.h},
                             {0, p.y, p.x, p.h},
                             {p.x + p.w, p.y, surface_->w - p.x - p.w, p.h}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface_, &bar, palette_[0]);
    }
    paintSurface(all, t);
    SDL_UpdateWindowSurface(window_);
  } else {
    uploadTexture(all, t);
    render();
  }
}

// Takes the window surface as it is now (a resize makes a new one) and fits the picture to it.
bool DesktopWindow::layOutSurface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) {
    surface_ = nullptr;
    return false;
  }
  setPalette(surface_->format);
  picture_ = letterbox(surface_->w, surface_->h);
  pictureRows_ = {kScreenHeight, picture_.h};
  pictureColumns_ = {kScreenWidth, picture_.w};
  screenColumn_.resize(static_cast<std::size_t>(picture_.w));
  for (int x = 0; x < picture_.w; ++x) {
    screenColumn_[static_cast<std::size_t>(x)] = pictureColumns_.sourceOf(x);
  }
  return true;
}

void DesktopWindow::paintSurface(PixelRect area, Micros t) {
  if (surface_ == nullptr) return;
  const SDL_Rect target = pictureArea(picture_, pictureRows_, pictureColumns_, area);
  if (target.w <= 0 || target.h <= 0) return;
  const int x0 = target.x - picture_.x;
  const int x1 = x0 + target.w;
  const int* column = screenColumn_.data();
  auto* const pixels = static_cast<Uint8*>(surface_->pixels);
  int colouredRow = -1;
  const Uint32* previous = nullptr;
  for (int y = target.y; y < target.y + target.h; ++y) {
    auto* out = reinterpret_cast<Uint32*>(pixels + y * surface_->pitch) + picture_.x;
    const int screenRow = pictureRows_.sourceOf(y - picture_.y);
    if (screenRow == colouredRow) {
      std::memcpy(out + x0, previous + x0, static_cast<std::size_t>(target.w) * sizeof(Uint32));
      continue;
    }
    colourRow(screenRow, area.x, area.x + area.width, t, line_.data());
    for (int x = x0; x < x1; ++x) out[x] = line_[static_cast<std::size_t>(column[x])];
    colouredRow = screenRow;
    previous = out;
  }
}

// Only the glowing pixels change between frames: each is painted on its own picture pixels.
void DesktopWindow::paintFading(PixelRect area, Micros t) {
  if (surface_ == nullptr) return;
  auto* const pixels = static_cast<Uint8*>(surface_->pixels);
  const int firstByte = area.x / 8;
  const int endByte = (area.x + area.width + 7) / 8;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const int rowStart = y * kBytesPerRow;
    const int y0 = picture_.y + pictureRows_.firstTargetOf(y);
    const int y1 = picture_.y + pictureRows_.firstTargetOf(y + 1);
    for (int b = firstByte; b < endByte; ++b) {
      const unsigned glowing =
          glow_->fadingBits(rowStart + b) & ~shown_[static_cast<std::size_t>(rowStart + b)] & 0xFFu;
      if (glowing == 0) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (((glowing >> (7 - bit)) & 1u) == 0) continue;
        const int x = b * 8 + bit;
        const Uint32 colour = palette_[glow_->level(x, y, t)];
        const int x0 = picture_.x + pictureColumns_.firstTargetOf(x);
        const int x1 = picture_.x + pictureColumns_.firstTargetOf(x + 1);
        for (int py = y0; py < y1; ++py) {
          auto* out = reinterpret_cast<Uint32*>(pixels + py * surface_->pitch);
          std::fill(out + x0, out + x1, colour);
        }
      }
    }
  }
}

bool DesktopWindow::createTextures() {
  screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (screenTexture_ == nullptr) return false;
  SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
  scaledWidth_ = 0;
  scaledHeight_ = 0;
  redrawNeeded_ = true;
  return true;
}

void DesktopWindow::destroyTextures() {
  if (scaledTexture_ != nullptr) SDL_DestroyTexture(scaledTexture_);
  if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
  scaledTexture_ = nullptr;
  screenTexture_ = nullptr;
}

void DesktopWindow::uploadTexture(PixelRect area, Micros t) {
  const SDL_Rect rect{area.x, area.y, area.width, area.height};
  void* pixels = nullptr;
  int pitch = 0;
  if (screenTexture_ == nullptr || SDL_LockTexture(screenTexture_, &rect, &pixels, &pitch) != 0) {
    return;
  }
  for (int y = 0; y < area.height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
    colourRow(area.y + y, area.x, area.x + area.width, t, row - area.x);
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

void DesktopWindow::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      fitToFrame();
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
      if (renderer_ == nullptr) break;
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

void DesktopWindow::setTitle(const char* title) {
  SDL_SetWindowTitle(window_, title);
}

}  // namespace fourstroke
