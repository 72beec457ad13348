// The desktop window host: the program in an SDL2 window, on the real clock, with the tone on
// the sound device.
//
// What it is for: `fourstroke` with no arguments. The host ties three parts together: the
// window and its presentation (desktop_window.cpp), the keyboard mapping (desktop_keyboard.cpp)
// and the tone (desktop_sound.cpp). It ends the program (status 0) when the window is closed,
// whatever screen is up.
//
// The screen is looked at only when the program waits: FrameView (view.h) decides whether a new
// phosphor frame is due, and only then does the window present it.
//
// Waiting: idle blocks in SDL_WaitEventTimeout for at most kIdleWaitUs; sleepUntil blocks there
// for long waits and sleeps the last kFineSleepUs on the steady clock. Nothing spins.
//
// Closing: the window's close button, SDL_QUIT (also SIGINT and SIGTERM) and, on X11, the
// window destroyed from outside end the program with status 0 on every screen.
//
// Limits: one window, one thread of program. What it needs: SDL2 with a video driver (X11 or
// Wayland); where there is no display, runDesktop prints one line and returns 2.
#include "console/host/desktop_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "console/failures.h"
#include "console/host/desktop_keyboard.h"
#include "console/host/desktop_sound.h"
#include "console/host/desktop_window.h"
#include "console/host/host.h"
#include "console/key_events.h"
#include "console/screen.h"
#include "console/text_console.h"
#include "console/view.h"
#include "program.h"

namespace fourstroke {
namespace {

constexpr Micros kIdleWaitUs = 40'000;  // the longest wait of a key-poll loop
constexpr Micros kFineSleepUs = 2'000;  // the end of a sleep is passed on the steady clock

class DesktopHost : public Host {
 public:
  explicit DesktopHost(const DesktopOptions& options)
      : options_(options), start_(std::chrono::steady_clock::now()) {}
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Opens the window (and sound unless muted). False: no display.
  bool open();

  Micros now() const override;
  void sleepUntil(Program& p, Micros deadline) override;
  void idle(Program& p) override;
  void startTone(Program& p, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void programEnded(Program& p, int status) override;

 private:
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
  void handleHostKey(HostKey key);
  // How long a wait may last: `limit`, or less when a present is owed at `owedAt`.
  static Micros waitLimit(Micros t, Micros owedAt, Micros limit);

  DesktopOptions options_;
  std::chrono::steady_clock::time_point start_;
  DesktopWindow window_;
  DesktopSound sound_;  // closed before the window ends video
  FrameView view_;
};

bool DesktopHost::open() {
  if (!window_.open(options_)) return false;
  SDL_StartTextInput();
  if (!options_.mute) sound_.open();
  return true;
}

Micros DesktopHost::showScreen(Program& p, Micros t) {
  if (view_.look(p.console.screen, t)) window_.present(view_.frame(), view_.changed());
  window_.redrawIfNeeded();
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
    sound_.pauseIfSilent(t);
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
  sound_.pauseIfSilent(t);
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
      if (window_.destroyedBy(e)) throw ProgramEnd{0};
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramEnd{0};
      window_.handleEvent(e);
      return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      window_.handleEvent(e);
      return false;
    case SDL_KEYDOWN:
      return handleKeyDown(p, e.key);
    case SDL_TEXTINPUT:
      return pushTypedText(p, e.text.text);
    default:
      return false;
  }
}

bool DesktopHost::handleKeyDown(Program& p, const SDL_KeyboardEvent& key) {
  const KeyPress press = mapKeyDown(key);
  switch (press.kind) {
    case KeyPress::Kind::kFunctionKey:
      pressFunctionKey(p, press.functionKey);
      return true;
    case KeyPress::Kind::kBreak:
      requestBreak(p);
      return true;
    case KeyPress::Kind::kText:
      pushKey(p, press.text);
      return true;
    case KeyPress::Kind::kHost:
      handleHostKey(press.hostKey);
      return false;
    case KeyPress::Kind::kNone:
      return false;
  }
  return false;
}

// The keys of the window itself, on every screen and after the end.
void DesktopHost::handleHostKey(HostKey key) {
  switch (key) {
    case HostKey::kToggleFullscreen:
      window_.toggleFullscreen();
      break;
    case HostKey::kPrintScreen:  // not acted on yet
    case HostKey::kNone:
      break;
  }
}

void DesktopHost::startTone(Program&, int hz, Micros length, float) {
  sound_.start(hz, length, now());
}

void DesktopHost::stopTone() {
  sound_.stop(now());
}

void DesktopHost::programEnded(Program& p, int status) {
  stopTone();
  if (status != 1) return;
  // Keep the final screen up until the window is closed or a key is pressed. Keys typed before
  // the end do not count.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  // The screen as the program left it, without the pixels that flashed before.
  window_.present(p.console.screen.bits, {0, 0, kScreenWidth, kScreenHeight});
  for (;;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 1'000) == 0) continue;
    if (e.type == SDL_QUIT || window_.destroyedBy(e)) return;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return;
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
      const KeyPress press = mapKeyDown(e.key);
      if (press.kind == KeyPress::Kind::kHost) {
        handleHostKey(press.hostKey);
      } else if (!isModifierKey(e.key.keysym.sym)) {
        return;
      }
    }
    window_.handleEvent(e);
    window_.redrawIfNeeded();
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
