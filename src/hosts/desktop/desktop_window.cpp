// The desktop window and its presentation: the 640 x 200 screen shown at 4:3, crisp.
//
// What it is for: the window of `fourstroke` with no arguments. It shows the screen at a 4:3
// aspect (a pixel 2.4 times as tall as wide, which makes the circles round), white on black, in
// a resizable window, letterboxed, with Alt+Enter toggling desktop fullscreen. The window opens
// at 640 x 480 times the scale, or as large as fits the display's usable area with its frame.
//
// The pipeline of a frame: the host hands over each new phosphor frame (view.h) with the
// rectangle it changed, and the window has it drawn by one of two presenters (presenter.h): the
// surface path (surface_presenter.cpp), wherever drawing happens on the CPU anyway, or the
// texture path (texture_presenter.cpp), on a GPU. This file keeps the window itself: its size,
// its events, the choice of presenter and the X11 plumbing.
// Which presenter: SDL_RENDER_DRIVER=software, or on X11 a display that offers no DRI and no
// NVIDIA GLX (one round trip to ask), gives the surface path at once. Otherwise the first
// accelerated renderer is made, and if it turns out to be OpenGL on the CPU after all, it is
// dropped for the surface path. Another SDL_RENDER_DRIVER is used as named.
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

#include "hosts/desktop/surface_presenter.h"
#include "hosts/desktop/texture_presenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

// Last: they bring in Xlib and its macros.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XShm.h>
#endif

namespace fourstroke {

namespace {

constexpr WindowSize kSmallestWindow{320, 240};
constexpr Uint32 kFrameFitMs = 2'000;      // the window manager's frame is waited for this long
constexpr int kSendBufferBytes = 1 << 20;  // the display connection's, for the pixels it sends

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

// Loads a function of the library by name into `function`; false when it has none such.
template <typename Function>
bool load(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(SDL_LoadFunction(library, name));
  return function != nullptr;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The surface path's target on a local X server: an image of the window's size in memory shared
// with the server (MIT-SHM), put into the window with XShmPutImage. SDL's own window surface
// goes the same way but then waits for the server's answer to an XSync, a second wake-up for
// every frame; here the requests are flushed and nothing waits. The server may read a put
// after the next frame has been painted over it, but every rectangle painted is put again after
// its painting, so the window always ends as the last frame: what it shows is never older.
class X11SharedImage : public SurfaceTarget {
 public:
  // nullptr where the display is not local or has no MIT-SHM, or a function is missing.
  static std::unique_ptr<X11SharedImage> open(SDL_Window* sdlWindow, void* x11, Display* display,
                                              Window window) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || (name[0] != ':' && std::string_view(name).substr(0, 5) != "unix:")) {
      return nullptr;
    }
    void* xext = SDL_LoadObject("libXext.so.6");  // the library SDL itself loads
    if (xext == nullptr) return nullptr;
    std::unique_ptr<X11SharedImage> image(new X11SharedImage(sdlWindow, xext, display, window));
    Bool (*query)(Display*) = nullptr;
    if (!load(xext, "XShmQueryExtension", query) ||
        !load(xext, "XShmCreateImage", image->create_) ||
        !load(xext, "XShmAttach", image->attach_) || !load(xext, "XShmDetach", image->detach_) ||
        !load(xext, "XShmPutImage", image->put_) || !load(x11, "XSync", image->sync_) ||
        !load(x11, "XFlush", image->flush_) || !load(x11, "XCreateGC", image->createGc_) ||
        !load(x11, "XFreeGC", image->freeGc_) ||
        !load(x11, "XGetWindowAttributes", image->getAttributes_) || !query(display)) {
      return nullptr;
    }
    XWindowAttributes attributes;
    if (image->getAttributes_(display, window, &attributes) == 0) return nullptr;
    image->visual_ = attributes.visual;
    image->depth_ = static_cast<unsigned>(attributes.depth);
    image->format_ =
        SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(attributes.visual->red_mask),
                                   static_cast<Uint32>(attributes.visual->green_mask),
                                   static_cast<Uint32>(attributes.visual->blue_mask), 0);
    image->gc_ = image->createGc_(display, window, 0, nullptr);
    if (image->gc_ == nullptr || image->format_ == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
    if (!image->serverSharesMemory(x11, attributes.root)) return nullptr;
    return image;
  }
  ~X11SharedImage() override {
    release(false);
    if (gc_ != nullptr) freeGc_(display_, gc_);
    SDL_UnloadObject(xext_);
  }
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  SDL_Surface* surface() override {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (surface_ != nullptr && surface_->w == width && surface_->h == height) return surface_;
    release(true);
    if (width <= 0 || height <= 0) return nullptr;
    image_ = create_(display_, visual_, depth_, ZPixmap, nullptr, &segment_,
                     static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) return nullptr;
    if (image_->bits_per_pixel != 32) {
      release(false);
      return nullptr;
    }
    segment_.shmid =
        shmget(IPC_PRIVATE,
               static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height),
               IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      release(false);
      return nullptr;
    }
    void* memory = shmat(segment_.shmid, nullptr, 0);
    // Removed now, gone once both sides have let it go, however the program ends.
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1)) {
      release(false);
      return nullptr;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(memory);
    segment_.readOnly = False;
    attach_(display_, &segment_);
    attached_ = true;
    surface_ = SDL_CreateRGBSurfaceWithFormatFrom(image_->data, width, height, 32,
                                                  image_->bytes_per_line, format_);
    return surface_;
  }

  void send(const SDL_Rect* rects, int count) override {
    if (image_ == nullptr) return;
    for (int i = 0; i < count; ++i) {
      const SDL_Rect& r = rects[i];
      put_(display_, drawable_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
           static_cast<unsigned>(r.h), False);
    }
    flush_(display_);
  }

 private:
  X11SharedImage(SDL_Window* window, void* xext, Display* display, Window drawable)
      : window_(window), xext_(xext), display_(display), drawable_(drawable) {}

  // Whether the server can attach a segment of ours: it cannot where it runs in another IPC
  // namespace (a container with the display's socket passed in), though it says it has
  // MIT-SHM. A pixel of the root window read through a segment of one pixel tells, with X
  // errors kept quiet meanwhile; one round trip.
  bool serverSharesMemory(void* x11, Window root) {
    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    Bool (*getImage)(Display*, Drawable, XImage*, int, int, unsigned long) = nullptr;
    XWindowAttributes attributes;
    if (!load(x11, "XSetErrorHandler", setErrorHandler) || !load(xext_, "XShmGetImage", getImage) ||
        getAttributes_(display_, root, &attributes) == 0) {
      return false;
    }
    XShmSegmentInfo segment{};
    XImage* probe = create_(display_, attributes.visual, static_cast<unsigned>(attributes.depth),
                            ZPixmap, nullptr, &segment, 1, 1);
    if (probe == nullptr) return false;
    bool shared = false;
    segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(probe->bytes_per_line) + 16, IPC_CREAT | 0600);
    void* memory = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    if (memory != nullptr && memory != reinterpret_cast<void*>(-1)) {
      segment.shmaddr = probe->data = static_cast<char*>(memory);
      segment.readOnly = False;
      const XErrorHandler previous = setErrorHandler([](Display*, XErrorEvent*) { return 0; });
      const bool attached = attach_(display_, &segment) != 0;
      shared = attached && getImage(display_, root, probe, 0, 0, AllPlanes) != 0;
      if (attached) detach_(display_, &segment);
      sync_(display_, False);
      setErrorHandler(previous);
      shmdt(memory);
    }
    probe->data = nullptr;
    probe->f.destroy_image(probe);
    return shared;
  }

  // Lets the image go; `inUse`: puts may still be read from it, so the server is waited for.
  void release(bool inUse) {
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    if (attached_) {
      if (inUse) sync_(display_, False);
      detach_(display_, &segment_);
      attached_ = false;
    }
    if (image_ != nullptr) {
      if (image_->data != nullptr) shmdt(image_->data);
      image_->data = nullptr;
      image_->f.destroy_image(image_);
      image_ = nullptr;
    }
  }

  SDL_Window* window_;
  void* xext_;
  Display* display_;
  Window drawable_;
  XImage* (*create_)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*, unsigned,
                     unsigned) = nullptr;
  Bool (*attach_)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*detach_)(Display*, XShmSegmentInfo*) = nullptr;
  Bool (*put_)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned,
               Bool) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
  int (*flush_)(Display*) = nullptr;
  GC (*createGc_)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*freeGc_)(Display*, GC) = nullptr;
  Status (*getAttributes_)(Display*, Window, XWindowAttributes*) = nullptr;
  Visual* visual_ = nullptr;
  unsigned depth_ = 0;
  Uint32 format_ = SDL_PIXELFORMAT_UNKNOWN;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  SDL_Surface* surface_ = nullptr;  // over the image's memory
};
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
  if (gone_) {
    if (presenter_) presenter_->windowGone();
    return;
  }
  presenter_.reset();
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
  if (options.glow) {
    glow_ = std::make_unique<Afterglow>();
    picture_.glow = glow_.get();
  }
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

bool DesktopWindow::openSurfacePresenter() {
  std::unique_ptr<SurfaceTarget> target;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (x11Library_ != nullptr && SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    target =
        X11SharedImage::open(window_, x11Library_, info.info.x11.display, info.info.x11.window);
  }
#endif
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
  if (renderDriver == "software" || (renderDriver.empty() && !x11OffersGpu())) {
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
  // Room in the connection for a few frames' pixels, so that sending one does not wait for the
  // server to read the one before (as far as the system allows: net.core.wmem_max).
  const int sendBufferBytes = kSendBufferBytes;
  setsockopt(displayConnection_, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
  x11Display_ = info.info.x11.display;
  if (x11Library_ != nullptr) {
    int (*eventsQueued)(Display*, int) = nullptr;
    if (load(x11Library_, "XEventsQueued", eventsQueued)) {
      eventsQueued_ = reinterpret_cast<void (*)()>(eventsQueued);
    }
  }
  // libX11 1.7 and later call an exit handler, with a pointer of ours, when the connection
  // breaks; older ones end the process at once.
  const auto setExitHandler = reinterpret_cast<SetIOErrorExitHandler>(
      x11Library_ != nullptr ? SDL_LoadFunction(x11Library_, "XSetIOErrorExitHandler") : nullptr);
  if (setExitHandler != nullptr && displayLost_) {
    setExitHandler(info.info.x11.display, &DesktopWindow::onDisplayLostExit, this);
  }
#endif
}

bool DesktopWindow::eventsWaiting() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (eventsQueued_ != nullptr && !gone_) {
    const auto queued = reinterpret_cast<int (*)(Display*, int)>(eventsQueued_);
    return queued(static_cast<Display*>(x11Display_), QueuedAfterFlush) > 0;
  }
#endif
  return true;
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
