// fourstroke — the desktop window: the 640 x 200 screen shown at 4:3, crisp, in a resizable,
//   letterboxed SDL2 window (Alt+Enter: fullscreen); its size, its events and the choice of
//   presenter (surface or texture path, presenter.h). Its X11 side is desktop_x11.cpp.
// Waits: never itself; the host waits and hands it each event and each frame.
// Limits: one window; the surface path needs 4 bytes a pixel (else SDL's software renderer).
// Needs: SDL2 with a video driver (X11 or Wayland); offscreen and dummy only when named in
//   SDL_VIDEODRIVER.
#include "hosts/desktop/desktop_window.h"

#include "hosts/desktop/surface_presenter.h"
#include "hosts/desktop/texture_presenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace fourstroke {

namespace {

constexpr WindowSize kSmallestWindow{320, 240};
constexpr Uint32 kFrameFitMs = 2'000;  // the window manager's frame is waited for this long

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
  if (x11_.gone()) {
    if (presenter_) presenter_->windowGone();
    return;
  }
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_Quit();
  x11_.release();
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
  x11_.catchErrors(&displayLost_);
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
  picture_.diagramWanted = options.diagram;
  if (options.glow) {
    glow_ = std::make_unique<Afterglow>();
    picture_.glow = glow_.get();
  }
  if (!openPresenter()) return false;
  // Only now: an OpenGL renderer replaces the window with a new one, and the destruction of the
  // first must not look like the window closed from outside.
  if (driver == "x11") x11_.watch(window_);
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

bool DesktopWindow::openSurfacePresenter() {
  std::unique_ptr<SurfaceTarget> target = x11_.openSharedImage(window_);
  if (target != nullptr) presenter_ = SurfacePresenter::open(std::move(target), picture_);
  if (presenter_ == nullptr) {
    presenter_ = SurfacePresenter::open(SurfacePresenter::windowSurface(window_), picture_);
  }
  return presenter_ != nullptr;
}

bool DesktopWindow::openPresenter() {
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);  // also SDL_RENDER_DRIVER
  const std::string_view renderDriver = named != nullptr ? named : "";
  redrawNeeded_ = true;
  if (renderDriver == "software" || (renderDriver.empty() && !x11_.offersGpu(window_))) {
    if (openSurfacePresenter()) return true;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, 0);
  if (renderer != nullptr && renderDriver.empty() && rendersOnCpu(renderer)) {
    // OpenGL on the CPU spends some 20 ms on each present of the whole window.
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (openSurfacePresenter()) return true;
    // No window surface (Wayland has none): SDL's software renderer, or OpenGL after all.
    renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer == nullptr) return false;
  presenter_ = TexturePresenter::open(renderer, picture_);
  return presenter_ != nullptr;
}

bool DesktopWindow::eventsWaiting() {
  return x11_.eventsWaiting();
}

bool DesktopWindow::destroyedBy(const SDL_Event& e) {
  return x11_.destroyedBy(e);
}

void DesktopWindow::showDiagram(const ProgramState& state) {
  diagramState_ = state;
  picture_.diagramState = &diagramState_;
  // A window about to be drawn whole (resized, exposed) draws the diagram with the rest.
  if (presenter_ && !redrawNeeded_) presenter_->drawDiagram();
}

void DesktopWindow::present(const ScreenBits& frame, PixelRect changed, Micros t) {
  // The rest of the fading waits for its next step.
  if (glow_) glow_->frameShown(picture_.frame, frame, changed, t);
  picture_.frame = frame;
  if (redrawNeeded_) {
    drawAll(t);
  } else {
    presenter_->draw(changed, t);
  }
  if (glow_ && glowDueAt_ == kNoDeadline && !glow_->fading().empty()) {
    glowDueAt_ = t + kGlowStepUs;
  }
  if (presented_) presented_(picture_.frame, t);
}

Micros DesktopWindow::update(Micros t, Micros sleepEnd) {
  if (redrawNeeded_) {
    drawAll(t);
    if (glow_) glowDueAt_ = glow_->drawnAt(t);
  } else if (glow_ && t >= glowDueAt_) {
    presenter_->drawFading(glow_->fading(), t);
    glowDueAt_ = glow_->drawnAt(t);
  }
  // A glow step owed just before the sleep ends is drawn after it.
  const Micros glowDueAt = sleepEnd - glowDueAt_ < kFramePeriodUs ? kNoDeadline : glowDueAt_;
  if (fitUntilMs_ == 0) return glowDueAt;
  // Still waiting for the frame: the fit settles when its time is up, frame or not.
  const Uint32 nowMs = SDL_GetTicks();
  if (SDL_TICKS_PASSED(nowMs, fitUntilMs_)) {
    fitToFrame();
    return glowDueAt;
  }
  return std::min(glowDueAt, t + static_cast<Micros>(fitUntilMs_ - nowMs) * 1'000);
}

void DesktopWindow::drawAll(Micros t) {
  redrawNeeded_ = false;
  presenter_->drawAll(t);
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
      presenter_->renderTargetsReset();
      redrawNeeded_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->renderDeviceReset();
      redrawNeeded_ = true;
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
