// fourstroke — the window's X11 side: libX11's error handlers, the exit when the display
//   connection breaks (onDisplayLost first), the connection and DestroyNotify, and the surface
//   path's image shared with a local X server (MIT-SHM), put without waiting.
// Waits: never: puts are flushed, and only the MIT-SHM probe makes one round trip.
// Limits: X11 only; elsewhere every call answers as if there were no X11.
// Needs: libX11 and libXext as SDL loads them (looked up at run time, not linked).
#include "hosts/desktop/desktop_x11.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hosts/desktop/surface_presenter.h"

// Last: they bring in Xlib and its macros.
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XShm.h>
#endif

namespace fourstroke {

namespace {

constexpr int kSendBufferBytes = 1 << 20;  // the display connection's, for the pixels it sends

// Loads a function of the library by name into `function`; false when it has none such.
template <typename Function>
bool load(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(SDL_LoadFunction(library, name));
  return function != nullptr;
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

#if defined(SDL_VIDEO_DRIVER_X11)
// The window's X11 information; false where it is not on X11.
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

// Xlib's last call when the display connection breaks (XSetIOErrorExitHandler).
void onDisplayLostExit(Display*, void* displayLost) {
  (*static_cast<std::function<void()>*>(displayLost))();
  std::fflush(nullptr);
  // As Xlib's own exit handler ends it; no destructor may talk to the display that is gone.
  _exit(1);
}
#endif

}  // namespace

void DesktopX11::catchErrors(std::function<void()>* displayLost) {
#if defined(SDL_VIDEO_DRIVER_X11)
  displayLost_ = displayLost != nullptr && *displayLost ? displayLost : nullptr;
  if (library_ == nullptr) {
    library_ = SDL_LoadObject("libX11.so.6");  // the library SDL itself loads
    if (library_ != nullptr) {
      setErrorHandler_ =
          reinterpret_cast<void (*)()>(SDL_LoadFunction(library_, "XSetErrorHandler"));
      setIOErrorHandler_ =
          reinterpret_cast<void (*)()>(SDL_LoadFunction(library_, "XSetIOErrorHandler"));
    }
  }
  if (setErrorHandler_ != nullptr) {
    const auto set = reinterpret_cast<SetErrorHandler>(setErrorHandler_);
    previousErrorHandler_ = reinterpret_cast<void (*)()>(set(onXError));
  }
  // Only where there is something to finish when the connection breaks.
  if (setIOErrorHandler_ != nullptr && displayLost_ != nullptr) {
    const auto set = reinterpret_cast<SetIOErrorHandler>(setIOErrorHandler_);
    previousIOErrorHandler_ = reinterpret_cast<void (*)()>(set(onXIOError));
  }
#else
  (void)displayLost;
#endif
}

void DesktopX11::release() {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (setErrorHandler_ != nullptr) {
    const auto set = reinterpret_cast<SetErrorHandler>(setErrorHandler_);
    set(reinterpret_cast<XErrorHandler>(previousErrorHandler_));
  }
  if (setIOErrorHandler_ != nullptr && displayLost_ != nullptr) {
    const auto set = reinterpret_cast<SetIOErrorHandler>(setIOErrorHandler_);
    set(reinterpret_cast<XIOErrorHandler>(previousIOErrorHandler_));
  }
#endif
  if (library_ != nullptr) SDL_UnloadObject(library_);
}

bool DesktopX11::offersGpu(SDL_Window* window) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (library_ == nullptr) return true;
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return true;
  const auto query =
      reinterpret_cast<QueryExtension>(SDL_LoadFunction(library_, "XQueryExtension"));
  if (query == nullptr) return true;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (query(info.info.x11.display, extension, &opcode, &event, &error)) return true;
  }
  return false;
#else
  (void)window;
  return true;
#endif
}

std::unique_ptr<SurfaceTarget> DesktopX11::openSharedImage(SDL_Window* window) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (library_ != nullptr && x11Info(window, info)) {
    return X11SharedImage::open(window, library_, info.info.x11.display, info.info.x11.window);
  }
#else
  (void)window;
#endif
  return nullptr;
}

void DesktopX11::watch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return;
  window_ = info.info.x11.window;
  connection_ = ConnectionNumber(info.info.x11.display);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Room in the connection for a few frames' pixels, so that sending one does not wait for the
  // server to read the one before (as far as the system allows: net.core.wmem_max).
  const int sendBufferBytes = kSendBufferBytes;
  setsockopt(connection_, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
  display_ = info.info.x11.display;
  if (library_ != nullptr) {
    int (*eventsQueued)(Display*, int) = nullptr;
    if (load(library_, "XEventsQueued", eventsQueued)) {
      eventsQueued_ = reinterpret_cast<void (*)()>(eventsQueued);
    }
  }
  // libX11 1.7 and later call an exit handler, with a pointer of ours, when the connection
  // breaks; older ones end the process at once.
  const auto setExitHandler = reinterpret_cast<SetIOErrorExitHandler>(
      library_ != nullptr ? SDL_LoadFunction(library_, "XSetIOErrorExitHandler") : nullptr);
  if (setExitHandler != nullptr && displayLost_ != nullptr) {
    setExitHandler(info.info.x11.display, onDisplayLostExit, displayLost_);
  }
#else
  (void)window;
#endif
}

bool DesktopX11::eventsWaiting() const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (eventsQueued_ != nullptr && !gone_) {
    const auto queued = reinterpret_cast<int (*)(Display*, int)>(eventsQueued_);
    return queued(static_cast<Display*>(display_), QueuedAfterFlush) > 0;
  }
#endif
  return true;
}

bool DesktopX11::destroyedBy(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (e.type != SDL_SYSWMEVENT || window_ == 0 || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& xevent = e.syswm.msg->msg.x11.event;
  if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == window_) gone_ = true;
  return gone_;
#else
  (void)e;
  return false;
#endif
}

}  // namespace fourstroke
