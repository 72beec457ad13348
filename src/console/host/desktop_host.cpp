// The desktop window host: the program in an SDL2 window, on the real clock, with the tone on
// the sound device.
//
// What it is for: `fourstroke` with no arguments. It shows the 640 x 200 screen at a 4:3 aspect
// (a pixel 2.4 times as tall as wide, which makes the circles round), white on black, in a
// resizable window of 640 x 480 times the scale, letterboxed, with Alt+Enter toggling desktop
// fullscreen. It maps the host keyboard to the PC keys, plays the tone as a square wave and
// ends the program (status 0) when the window is closed, whatever screen is up.
//
// The pipeline of a frame: at each look, FrameView (view.h) decides whether a new phosphor frame
// is due; only then is it converted to 32-bit pixels and uploaded into a 640 x 200 texture. On a
// GPU that texture is scaled by nearest neighbour to whole multiples of its size at least as large
// as the picture, and the result by linear filtering down to the picture: every screen pixel comes
// out the same size, with edges as sharp as the window's pixels allow. Where OpenGL is rasterised
// on the CPU (llvmpipe: Xvfb, virtual machines) SDL's software renderer is used instead, with
// nearest scaling, since a present then costs more than ten times as much CPU. An idle menu costs
// almost nothing.
//
// Waiting: idle blocks in SDL_WaitEventTimeout for at most kIdleWaitUs; sleepUntil blocks there
// for long waits and sleeps the last kFineSleepUs on the steady clock. Nothing spins.
//
// Keys: F1-F10 (any modifiers, every repeat) go to pressFunctionKey; printable characters come
// from SDL_TEXTINPUT, so the keyboard layout is respected (codes 32-126 only); Enter, Esc,
// Backspace, Tab, the cursor and editing keys (also the keypad's with Num Lock off) and
// Ctrl+letter come from SDL_KEYDOWN, which produces no text for them; Ctrl+Break (Ctrl+Pause,
// or SDL's Cancel key) requests a break.
//
// Closing: the window's close button, SDL_QUIT (also SIGINT and SIGTERM) and, on X11, the
// window destroyed from outside end the program with status 0 on every screen.
//
// Tone: a square wave from an SDL audio callback, quiet. The callback's data is shared under
// SDL_LockAudioDevice; the device is paused while silent. Without a sound device, or with
// `--mute`, the program runs silently.
//
// Limits: one window, one thread of program; the screen is only looked at when the program
// waits. What it needs: SDL2 with a video driver (X11 or Wayland); where there is no
// display, runDesktop prints one line and returns 2. SDL's invisible drivers (offscreen, dummy)
// are used only when named in SDL_VIDEODRIVER, and SDL_RENDER_DRIVER, when set, picks the
// renderer.
#include "console/host/desktop_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "console/failures.h"
#include "console/host/host.h"
#include "console/key_events.h"
#include "console/screen.h"
#include "console/text_console.h"
#include "console/tone.h"
#include "console/view.h"
#include "program.h"

// Last: it brings in Xlib and its macros.
#include <SDL_syswm.h>

namespace fourstroke {
namespace {

constexpr Micros kIdleWaitUs = 40'000;          // the longest wait of a key-poll loop
constexpr Micros kFineSleepUs = 2'000;          // the end of a sleep is passed on the steady clock
constexpr Micros kAudioPauseDelayUs = 250'000;  // silent this long: pause the sound device

constexpr int kAudioRate = 48'000;
constexpr Uint16 kAudioBufferSamples = 512;
constexpr Sint16 kToneHigh = 2'500;  // of 32767: quiet
constexpr Sint16 kToneLow = -2'500;

constexpr Uint32 kForeground = 0xFFFFFFFFu;  // ARGB white
constexpr Uint32 kBackground = 0xFF000000u;  // ARGB black

// The tone as the audio callback plays it. The host changes it only under SDL_LockAudioDevice,
// which the callback runs under.
struct ToneGenerator {
  std::int64_t halfPeriodUnits = 0;  // divisor * sample rate; a sample is 2 * kPitClockHz units
  std::int64_t samplesLeft = 0;      // 0: silent
  std::int64_t phaseUnits = 0;
  bool high = false;
};

void SDLCALL fillAudio(void* userdata, Uint8* stream, int len) {
  auto& tone = *static_cast<ToneGenerator*>(userdata);
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int count = len / static_cast<int>(sizeof(Sint16));
  constexpr std::int64_t kUnitsPerSample = 2 * static_cast<std::int64_t>(kPitClockHz);
  for (int i = 0; i < count; ++i) {
    if (tone.samplesLeft <= 0 || tone.halfPeriodUnits <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = tone.high ? kToneHigh : kToneLow;
    --tone.samplesLeft;
    tone.phaseUnits += kUnitsPerSample;
    while (tone.phaseUnits >= tone.halfPeriodUnits) {
      tone.phaseUnits -= tone.halfPeriodUnits;
      tone.high = !tone.high;
    }
  }
}

// Whether the kernel knows a sound card (elsewhere than on Linux: assumed).
bool localSoundCard() {
#if defined(__linux__)
  std::FILE* cards = std::fopen("/proc/asound/cards", "r");
  if (cards == nullptr) return false;
  char line[128] = {};
  const bool any = std::fgets(line, sizeof line, cards) != nullptr &&
                   std::string_view(line).find("no soundcards") == std::string_view::npos;
  std::fclose(cards);
  return any;
#else
  return true;
#endif
}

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

class DesktopHost : public Host {
 public:
  explicit DesktopHost(const DesktopOptions& options)
      : options_(options), start_(std::chrono::steady_clock::now()) {}
  ~DesktopHost() override;
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Starts video, the window and the renderer (and sound unless muted). False: no display.
  bool open();

  Micros now() const override;
  void sleepUntil(Program& p, Micros deadline) override;
  void idle(Program& p) override;
  void startTone(Program& p, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void programEnded(Program& p, int status) override;

 private:
  void openAudio();
  void watchX11Window();
  // Puts onXError in place (true) or restores the handler it replaced (false).
  void setXErrorHandler(bool ours);
  bool windowDestroyed(const SDL_Event& e) const;
  bool createTextures();
  void destroyTextures();
  void uploadFrame();
  void render();
  // Looks at the screen, and presents the frame if it changed (or the window needs a redraw)
  // and a present is due. Returns when the present still owed is due; kNoDeadline if none is.
  Micros showScreen(Program& p, Micros t);
  // Blocks for up to `us` waiting for an event, and takes it and every other waiting event in.
  // Returns whether a key reached the program.
  bool waitForEvents(Program& p, Micros us);
  // Takes every waiting event in; returns whether a key reached the program.
  bool takeEvents(Program& p);
  // Acts on one event; returns whether a key reached the program. Throws ProgramEnd{0} when
  // the window is closed.
  bool handleEvent(Program& p, const SDL_Event& e);
  bool handleKeyDown(Program& p, const SDL_KeyboardEvent& key);
  bool handleWindowEvent(const SDL_Event& e);
  void toggleFullscreen();
  void pauseAudioIfSilent(Micros t);
  // How long a wait may last: `limit`, or less when a present is owed at `owedAt`.
  static Micros waitLimit(Micros t, Micros owedAt, Micros limit);

  DesktopOptions options_;
  std::chrono::steady_clock::time_point start_;
  bool videoStarted_ = false;
  bool audioStarted_ = false;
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
#if defined(SDL_VIDEO_DRIVER_X11)
  XErrorHandler (*xSetErrorHandler_)(XErrorHandler) = nullptr;
  XErrorHandler previousXErrorHandler_ = nullptr;
#endif
  unsigned long x11Window_ = 0;  // the window's X id; 0 when not on X11
  bool windowGone_ = false;      // destroyed from outside

  FrameView view_;
  ScreenBits uploaded_{};  // the frame in screenTexture_
  bool redrawNeeded_ = true;

  SDL_AudioDeviceID audio_ = 0;  // 0: mute
  ToneGenerator tone_;
  bool audioRunning_ = false;
  Micros toneEndsAt_ = 0;
};

DesktopHost::~DesktopHost() {
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
  if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Destroying a window that is already gone, SDL may wait for its unmapping, which never
  // comes. The process is about to end: the display connection closes with it.
  if (windowGone_) return;
  destroyTextures();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_Quit();
  setXErrorHandler(false);
  if (x11Library_ != nullptr) SDL_UnloadObject(x11Library_);
}

bool DesktopHost::open() {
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
  const int scale = std::max(options_.scale, 1);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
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
  SDL_StartTextInput();
  if (!options_.mute) openAudio();
  return true;
}

void DesktopHost::watchX11Window() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  x11Window_ = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void DesktopHost::setXErrorHandler(bool ours) {
#if defined(SDL_VIDEO_DRIVER_X11)
  // Before SDL starts: SDL keeps the handler it finds and hands every error on to it, also from
  // its own second connection, whose errors can surface as late as SDL_Quit.
  if (ours && x11Library_ == nullptr) {
    x11Library_ = SDL_LoadObject("libX11.so.6");  // the library SDL itself loads
    if (x11Library_ != nullptr) {
      xSetErrorHandler_ = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(
          SDL_LoadFunction(x11Library_, "XSetErrorHandler"));
    }
  }
  if (xSetErrorHandler_ == nullptr) return;
  if (ours) {
    previousXErrorHandler_ = xSetErrorHandler_(onXError);
  } else {
    xSetErrorHandler_(previousXErrorHandler_);
  }
#else
  (void)ours;
#endif
}

bool DesktopHost::windowDestroyed(const SDL_Event& e) const {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (e.type != SDL_SYSWMEVENT || x11Window_ == 0 || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  const XEvent& xevent = e.syswm.msg->msg.x11.event;
  return xevent.type == DestroyNotify && xevent.xdestroywindow.window == x11Window_;
#else
  (void)e;
  return false;
#endif
}

void DesktopHost::openAudio() {
  // Without a local sound card ALSA can only fail, and libasound prints its failure on
  // standard error; the sound servers are still worth a try.
  if (std::getenv("SDL_AUDIODRIVER") == nullptr && !localSoundCard()) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  audioStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioBufferSamples;
  want.callback = fillAudio;
  want.userdata = &tone_;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

bool DesktopHost::createTextures() {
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

void DesktopHost::destroyTextures() {
  if (scaledTexture_ != nullptr) SDL_DestroyTexture(scaledTexture_);
  if (screenTexture_ != nullptr) SDL_DestroyTexture(screenTexture_);
  scaledTexture_ = nullptr;
  screenTexture_ = nullptr;
}

void DesktopHost::uploadFrame() {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screenTexture_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
    const std::uint8_t* bytes = &uploaded_[static_cast<std::size_t>(y * kBytesPerRow)];
    for (int b = 0; b < kBytesPerRow; ++b) {
      const unsigned bits = bytes[b];
      for (int bit = 0; bit < 8; ++bit) {
        row[b * 8 + bit] = ((bits >> (7 - bit)) & 1u) != 0 ? kForeground : kBackground;
      }
    }
  }
  SDL_UnlockTexture(screenTexture_);
}

void DesktopHost::render() {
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

Micros DesktopHost::showScreen(Program& p, Micros t) {
  if (view_.look(p.console.screen, t)) {
    uploaded_ = view_.frame();
    uploadFrame();
    redrawNeeded_ = true;
  }
  if (redrawNeeded_) {
    redrawNeeded_ = false;
    render();
  }
  return view_.owedAt();
}

Micros DesktopHost::waitLimit(Micros t, Micros owedAt, Micros limit) {
  return std::min(limit, std::max<Micros>(owedAt - t, 0));
}

bool DesktopHost::waitForEvents(Program& p, Micros us) {
  if (us < 1'000) {
    // Under a millisecond: a plain sleep, SDL waits in whole milliseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return takeEvents(p);
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(us / 1'000)) == 0) return false;
  const bool keyArrived = handleEvent(p, e);
  return takeEvents(p) || keyArrived;
}

Micros DesktopHost::now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void DesktopHost::sleepUntil(Program& p, Micros deadline) {
  takeEvents(p);
  for (;;) {
    Micros t = now();
    const Micros owedAt = showScreen(p, t);
    pauseAudioIfSilent(t);
    t = now();
    const Micros remaining = deadline - t;
    if (remaining <= 0) break;
    if (remaining <= kFineSleepUs) {
      std::this_thread::sleep_until(start_ + std::chrono::microseconds(deadline));
      break;
    }
    waitForEvents(p, waitLimit(t, owedAt, remaining - kFineSleepUs));
  }
}

void DesktopHost::idle(Program& p) {
  bool keyArrived = takeEvents(p);
  Micros t = now();
  const Micros owedAt = showScreen(p, t);
  pauseAudioIfSilent(t);
  if (!keyArrived) {
    keyArrived = waitForEvents(p, waitLimit(t, owedAt, kIdleWaitUs));
    t = now();
    showScreen(p, t);
  }
}

bool DesktopHost::takeEvents(Program& p) {
  bool keyArrived = false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) keyArrived = handleEvent(p, e) || keyArrived;
  return keyArrived;
}

bool DesktopHost::handleEvent(Program& p, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_SYSWMEVENT:
      if (windowDestroyed(e)) {
        windowGone_ = true;
        throw ProgramEnd{0};
      }
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramEnd{0};
      handleWindowEvent(e);
      return false;
    case SDL_RENDER_TARGETS_RESET:
      scaledWidth_ = 0;  // rebuilt on the next render
      scaledHeight_ = 0;
      redrawNeeded_ = true;
      return false;
    case SDL_RENDER_DEVICE_RESET:
      destroyTextures();
      createTextures();
      return false;
    case SDL_KEYDOWN:
      return handleKeyDown(p, e.key);
    case SDL_TEXTINPUT: {
      bool any = false;
      for (const char c : std::string_view(e.text.text)) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code <= 126) {
          pushKey(p, std::string_view(&c, 1));
          any = true;
        }
      }
      return any;
    }
    default:
      return false;
  }
}

bool DesktopHost::handleWindowEvent(const SDL_Event& e) {
  switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      redrawNeeded_ = true;
      return true;
    default:
      return false;
  }
}

void DesktopHost::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
  redrawNeeded_ = true;
}

bool DesktopHost::handleKeyDown(Program& p, const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;

  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    pressFunctionKey(p, static_cast<int>(scancode - SDL_SCANCODE_F1) + 1);
    return true;
  }
  if (sym == SDLK_CANCEL || (ctrl && (sym == SDLK_PAUSE || scancode == SDL_SCANCODE_PAUSE))) {
    requestBreak(p);
    return true;
  }
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    if (key.repeat == 0) toggleFullscreen();
    return false;
  }

  // The keypad's editing keys when Num Lock is off (with it on, they type digits as text).
  const bool keypadEditing = (mod & KMOD_NUM) == 0;
  std::string_view text;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      text = "\r";
      break;
    case SDLK_ESCAPE:
      text = "\x1b";
      break;
    case SDLK_BACKSPACE:
      text = "\b";
      break;
    case SDLK_TAB:
      text = "\t";
      break;
    case SDLK_UP:
      text = kKeyUp;
      break;
    case SDLK_DOWN:
      text = kKeyDown;
      break;
    case SDLK_LEFT:
      text = kKeyLeft;
      break;
    case SDLK_RIGHT:
      text = kKeyRight;
      break;
    case SDLK_HOME:
      text = kKeyHome;
      break;
    case SDLK_END:
      text = kKeyEnd;
      break;
    case SDLK_PAGEUP:
      text = kKeyPageUp;
      break;
    case SDLK_PAGEDOWN:
      text = kKeyPageDown;
      break;
    case SDLK_INSERT:
      text = kKeyInsert;
      break;
    case SDLK_DELETE:
      text = kKeyDelete;
      break;
    case SDLK_KP_8:
      if (keypadEditing) text = kKeyUp;
      break;
    case SDLK_KP_2:
      if (keypadEditing) text = kKeyDown;
      break;
    case SDLK_KP_4:
      if (keypadEditing) text = kKeyLeft;
      break;
    case SDLK_KP_6:
      if (keypadEditing) text = kKeyRight;
      break;
    case SDLK_KP_7:
      if (keypadEditing) text = kKeyHome;
      break;
    case SDLK_KP_1:
      if (keypadEditing) text = kKeyEnd;
      break;
    case SDLK_KP_9:
      if (keypadEditing) text = kKeyPageUp;
      break;
    case SDLK_KP_3:
      if (keypadEditing) text = kKeyPageDown;
      break;
    case SDLK_KP_0:
      if (keypadEditing) text = kKeyInsert;
      break;
    case SDLK_KP_PERIOD:
      if (keypadEditing) text = kKeyDelete;
      break;
    default:
      break;
  }
  if (!text.empty()) {
    pushKey(p, text);
    return true;
  }
  // Ctrl+letter: the control codes 1-26 (Ctrl-C is 3). Such presses produce no text input.
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    const char code = static_cast<char>(sym - SDLK_a + 1);
    pushKey(p, std::string_view(&code, 1));
    return true;
  }
  return false;  // a printable key arrives as SDL_TEXTINPUT; anything else is not a PC key
}

void DesktopHost::startTone(Program&, int hz, Micros length, float) {
  if (audio_ == 0 || hz <= 0 || length <= 0) return;
  const std::int64_t divisor = std::max(kPitClockHz / hz, 1);
  SDL_LockAudioDevice(audio_);
  tone_.halfPeriodUnits = divisor * kAudioRate;
  tone_.samplesLeft = length * kAudioRate / 1'000'000;
  tone_.phaseUnits = 0;
  tone_.high = true;
  SDL_UnlockAudioDevice(audio_);
  toneEndsAt_ = now() + length;
  if (!audioRunning_) {
    SDL_PauseAudioDevice(audio_, 0);
    audioRunning_ = true;
  }
}

void DesktopHost::stopTone() {
  if (audio_ == 0) return;
  SDL_LockAudioDevice(audio_);
  tone_.samplesLeft = 0;
  SDL_UnlockAudioDevice(audio_);
  toneEndsAt_ = std::min(toneEndsAt_, now());
}

void DesktopHost::pauseAudioIfSilent(Micros t) {
  if (audioRunning_ && t >= toneEndsAt_ + kAudioPauseDelayUs) {
    SDL_PauseAudioDevice(audio_, 1);
    audioRunning_ = false;
  }
}

void DesktopHost::programEnded(Program& p, int status) {
  stopTone();
  if (status != 1) return;
  // Keep the final screen up until the window is closed or a key is pressed. Keys typed before
  // the end do not count.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  // The screen as the program left it, without the pixels that flashed before.
  uploaded_ = p.console.screen.bits;
  uploadFrame();
  render();
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 1'000) == 0) continue;
    if (e.type == SDL_QUIT) return;
    if (windowDestroyed(e)) {
      windowGone_ = true;
      return;
    }
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return;
      handleWindowEvent(e);
    } else if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
      const SDL_Keycode sym = e.key.keysym.sym;
      if ((e.key.keysym.mod & KMOD_ALT) != 0 && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
        toggleFullscreen();
      } else if (sym != SDLK_LCTRL && sym != SDLK_RCTRL && sym != SDLK_LSHIFT &&
                 sym != SDLK_RSHIFT && sym != SDLK_LALT && sym != SDLK_RALT && sym != SDLK_LGUI &&
                 sym != SDLK_RGUI && sym != SDLK_CAPSLOCK && sym != SDLK_NUMLOCKCLEAR &&
                 sym != SDLK_MODE) {
        return;
      }
    } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
      if (e.type == SDL_RENDER_DEVICE_RESET) {
        destroyTextures();
        createTextures();
      }
      scaledWidth_ = 0;
      scaledHeight_ = 0;
      redrawNeeded_ = true;
    }
    if (redrawNeeded_) {
      redrawNeeded_ = false;
      render();
    }
  }
}

}  // namespace

int runDesktop(const DesktopOptions& options) {
  DesktopHost host(options);
  if (!host.open()) {
    std::fprintf(stderr, "fourstroke: no display available (try --headless SCRIPT)\n");
    return 2;
  }
  auto p = std::make_unique<Program>();
  p->host = &host;
  try {
    return runProgram(*p);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace fourstroke
