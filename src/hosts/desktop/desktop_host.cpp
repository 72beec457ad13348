// fourstroke — the desktop window host: the program in an SDL2 window on the real clock, the tone
//   on the sound device; `fourstroke` with no arguments. It ties the window
//   (desktop_window.cpp), the keyboard (desktop_keyboard.cpp) and the tone (desktop_sound.cpp).
// Waits: block until an event or something really owed (a frame, a glow step, the sound device
//   to pause); on X11 a ppoll on the display connection, elsewhere SDL_WaitEventTimeout. Nothing
//   spins.
// Keys of its own: Alt+Enter fullscreen, Print Screen a picture, F11 Step, F12 slow motion
//   (x1, x1/2, x1/4, x1/10 in turn, said in the title), the last two done by the lesson's port.
// Limits: one window, one thread of program; after a fatal failure or a break the window keeps
//   the last screen until a key or a close.
// Needs: SDL2 with a video driver (X11 or Wayland); with no display runDesktop says so and
//   returns 2.
#include "hosts/desktop/desktop_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include "console/failures.h"
#include "console/host.h"
#include "console/key_events.h"
#include "console/screen.h"
#include "console/text_console.h"
#include "console/view.h"
#include "hosts/common/interruption.h"
#include "hosts/desktop/desktop_exports.h"
#include "hosts/desktop/desktop_keyboard.h"
#include "hosts/desktop/desktop_sound.h"
#include "hosts/desktop/desktop_window.h"
#include "lesson/lesson_port.h"
#include "lesson/setup_player.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke {
namespace {

constexpr Micros kFineSleepUs = 2'000;   // the end of a sleep is passed on the steady clock
constexpr Micros kNoticeUs = 4'000'000;  // a notice stays in the title this long
constexpr Micros kForever = -1;          // a wait that only an event ends
// F12 goes through these in turn: the program's time runs this many times slower.
constexpr int kSlowMotions[] = {1, 2, 4, 10};

// SDL's timeout for a wait of `us`: whole milliseconds, rounded up so that the wait ends when
// its deadline has come; -1 for kForever.
int sdlTimeout(Micros us) {
  return us == kForever ? -1 : static_cast<int>((us + 999) / 1'000);
}

// Plain ASCII: X11 titles outside the C locale's characters are dropped.
constexpr const char* kEndedTitle = "fourstroke - press a key or close the window";

class DesktopHost : public Host {
 public:
  explicit DesktopHost(const DesktopOptions& options)
      : options_(options), start_(std::chrono::steady_clock::now()), setup_(options.setupKeys) {}
  ~DesktopHost() override { unblockSignals(); }
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Opens the window; the sound comes with the first tone. False: no display.
  bool open();

  Micros now() const override;
  void sleepUntil(Machine& m, Micros deadline) override;
  void idle(Machine& m) override;
  void startTone(Machine& m, int hz, Micros length, float ticks) override;
  void stopTone() override;
  void programEnded(Machine& m, int status) override;
  int slowMotion() override { return kSlowMotions[slowMotion_]; }
  void programStateChanged(Machine&, const ProgramState& state) override {
    if (options_.diagram) window_.showDiagram(state);
  }
  int takeStepPresses() override { return std::exchange(stepPresses_, 0); }
  // Whether the recording or a picture could not be written.
  bool writeFailed() const { return exports_.writeFailed(); }

 private:
  // Does what is due at t: looks at the screen and presents the frame if one is due, draws
  // what the window owes, pauses the silent sound device. Returns when something is owed next;
  // kNoDeadline when only an event can bring work. `programRan`: the program may have drawn
  // since the last look (false again within one wait, where only a frame owed is new).
  // `sleepEnd`: the end of the sleep in progress (kNoDeadline in idle): a frame or a glow step
  // owed less than a frame period before it waits for the look after the sleep, so that a step
  // of the running engine costs one wake-up.
  Micros attend(Machine& m, Micros t, bool programRan, Micros sleepEnd);
  // Blocks for up to `us` (kForever: no limit) waiting for an event, and takes it and every
  // other waiting event in. Returns whether a key reached the program.
  bool waitForEvents(Machine& m, Micros us);
  // Takes every waiting event in; returns whether a key reached the program.
  bool takeEvents(Machine& m);
  // Acts on one event; returns whether a key reached the program. Throws ProgramEnd{0} when
  // the window is closed.
  bool handleEvent(Machine& m, const SDL_Event& e);
  bool handleKeyDown(Machine& m, const SDL_KeyboardEvent& key);
  // After the end: the next event within `us` (kForever: no limit) into `e`; false when none
  // came. A signal ends the wait on X11.
  bool nextEvent(SDL_Event& e, Micros us);
  void handleHostKey(HostKey key);
  // How long to wait at t for something owed at dueAt: kForever when nothing is.
  static Micros waitFor(Micros t, Micros dueAt);
  // Puts `title` in the window's title, or behind a notice still showing.
  void setTitle(const char* title);
  // Shows "fourstroke - notice" in the title for kNoticeUs.
  void showNotice(const std::string& notice);
  // Takes a notice whose time is up away; returns when one is due to go.
  Micros updateTitle(Micros t);
  // Lets the signals that end a process in again outside ppoll, for SDL's own waits.
  void unblockSignals() {
    if (signalsBlocked_) pthread_sigmask(SIG_SETMASK, &waitSignalMask_, nullptr);
    signalsBlocked_ = false;
  }

  DesktopOptions options_;
  std::chrono::steady_clock::time_point start_;
  DesktopWindow window_;
  DesktopSound sound_;  // closed before the window ends video
  FrameView view_;
  WindowExports exports_;
  const char* title_ = "fourstroke";
  Micros noticeEndsAt_ = kNoDeadline;
  bool signalsBlocked_ = false;  // the signals that end a process, but in ppoll
  sigset_t waitSignalMask_{};    // the mask in ppoll: the one the program started with
  SetupPlayer setup_;
  std::size_t slowMotion_ = 0;  // in kSlowMotions
  int stepPresses_ = 0;
};

bool DesktopHost::open() {
  // The signals that end a process are the host's own, so that a recording is finished before
  // the end.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  catchInterruptions();
  window_.onDisplayLost([this] {
    const char* cause = "the connection to the display was lost";
    if (exports_.recording()) {
      exports_.finishRecording(now(), cause);
    } else {
      std::fprintf(stderr, "fourstroke: %s\n", cause);
    }
  });
  if (!window_.open(options_)) return false;
  if (window_.displayConnection() >= 0) {
    const sigset_t quitSignals = interruptionSignals();
    signalsBlocked_ = pthread_sigmask(SIG_BLOCK, &quitSignals, &waitSignalMask_) == 0;
  }
  window_.onPresent([this](const ScreenBits& frame, Micros t) { exports_.frameShown(frame, t); });
  if (!options_.recordFile.empty()) exports_.startRecording(options_.recordFile);
  SDL_StartTextInput();
  return true;
}

Micros DesktopHost::attend(Machine& m, Micros t, bool programRan, Micros sleepEnd) {
  if (const int signal = interruption(); signal != 0) throw ProgramEnd{128 + signal};
  if ((programRan || t >= view_.owedAt(sleepEnd)) && view_.look(m.console.screen, t)) {
    window_.present(view_.frame(), view_.changed(), t);
  }
  const Micros windowDueAt = window_.update(t, sleepEnd);
  sound_.pauseIfSilent(t);
  return std::min({view_.owedAt(sleepEnd), windowDueAt, sound_.pauseDueAt(), updateTitle(t)});
}

Micros DesktopHost::waitFor(Micros t, Micros dueAt) {
  return dueAt == kNoDeadline ? kForever : std::max<Micros>(dueAt - t, 0);
}

bool DesktopHost::waitForEvents(Machine& m, Micros us) {
  if (const int connection = window_.displayConnection(); connection >= 0) {
    // On X11 the wait is on the display connection itself, to the microsecond. First the
    // requests made so far are sent, and events already read from the connection (by a round
    // trip) or still in SDL's queue are taken in, so that the connection is quiet unless
    // something new comes. A wait that ends by its time limit takes nothing in: SDL's pumping,
    // with its reads that find nothing, is left for when an event has come.
    if (!window_.eventsWaiting() &&
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) {
      pollfd events{connection, POLLIN, 0};
      const timespec limit{static_cast<time_t>(us / 1'000'000),
                           static_cast<long>(us % 1'000'000 * 1'000)};
      // Ended by the time limit, the wait has brought nothing to take in; a signal ends it too.
      if (ppoll(&events, 1, us == kForever ? nullptr : &limit,
                signalsBlocked_ ? &waitSignalMask_ : nullptr) == 0) {
        return false;
      }
    }
    return takeEvents(m);
  }
  if (us >= 0 && us < 1'000) {
    // Under a millisecond: a plain sleep, SDL waits in whole milliseconds.
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    return takeEvents(m);
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, sdlTimeout(us)) == 0) return false;
  const bool keyArrived = handleEvent(m, e);
  return takeEvents(m) || keyArrived;
}

Micros DesktopHost::now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void DesktopHost::sleepUntil(Machine& m, Micros deadline) {
  // Waits end on time to the microsecond on X11; elsewhere SDL's, in whole milliseconds, stop
  // short and the end is slept on the steady clock.
  const Micros fineSleepUs = window_.displayConnection() >= 0 ? 0 : kFineSleepUs;
  bool eventsTaken = false;
  for (bool programRan = true;; programRan = false) {
    setup_.play(m, now(), false);
    const Micros dueAt = std::min(attend(m, now(), programRan, deadline), setup_.dueAt(m, false));
    const Micros t = now();
    const Micros remaining = deadline - t;
    if (remaining <= fineSleepUs) {
      // Input is taken in at least once in every sleep, however short.
      if (!eventsTaken) takeEvents(m);
      if (remaining > 0)
        std::this_thread::sleep_until(start_ + std::chrono::microseconds(deadline));
      break;
    }
    const Micros owed = waitFor(t, dueAt);
    const Micros limit = remaining - fineSleepUs;
    waitForEvents(m, owed == kForever ? limit : std::min(owed, limit));
    eventsTaken = true;
  }
}

void DesktopHost::idle(Machine& m) {
  bool keyArrived = takeEvents(m);
  for (bool programRan = true;; programRan = false) {
    keyArrived = setup_.play(m, now(), true) || keyArrived;
    const Micros dueAt = std::min(attend(m, now(), programRan, kNoDeadline), setup_.dueAt(m, true));
    if (keyArrived) return;
    keyArrived = waitForEvents(m, waitFor(now(), dueAt));
  }
}

bool DesktopHost::takeEvents(Machine& m) {
  // One pump for all of them: SDL_PollEvent would pump again for each.
  SDL_PumpEvents();
  bool keyArrived = false;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    keyArrived = handleEvent(m, e) || keyArrived;
  }
  return keyArrived;
}

bool DesktopHost::handleEvent(Machine& m, const SDL_Event& e) {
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
      return handleKeyDown(m, e.key);
    case SDL_TEXTINPUT:
      return deliverTypedText(e.text.text, [&](PcKey key) { return setup_.personKey(m, key); });
    default:
      return false;
  }
}

bool DesktopHost::handleKeyDown(Machine& m, const SDL_KeyboardEvent& key) {
  const KeyPress press = mapKeyDown(key);
  if (press.hostKey != HostKey::kNone) handleHostKey(press.hostKey);
  // A press of Step is for the program's port to act on: the wait ends as for a key.
  if (press.hostKey == HostKey::kStep) return true;
  return setup_.personKey(m, press.key);
}

// The keys of the window itself, on every screen and after the end.
void DesktopHost::handleHostKey(HostKey key) {
  switch (key) {
    case HostKey::kToggleFullscreen:
      window_.toggleFullscreen();
      break;
    case HostKey::kPrintScreen:
      showNotice(exports_.savePicture(std::time(nullptr)));
      break;
    case HostKey::kStep:
      ++stepPresses_;
      break;
    case HostKey::kSlowMotion: {
      slowMotion_ = (slowMotion_ + 1) % std::size(kSlowMotions);
      const int factor = kSlowMotions[slowMotion_];
      showNotice(factor == 1 ? "slow motion off (x1)" : "slow motion x1/" + std::to_string(factor));
      break;
    }
    case HostKey::kNone:
      break;
  }
}

void DesktopHost::startTone(Machine&, int hz, Micros length, float) {
  if (!options_.mute) sound_.start(hz, length, now());
}

void DesktopHost::stopTone() {
  sound_.stop(now());
}

void DesktopHost::setTitle(const char* title) {
  title_ = title;
  if (noticeEndsAt_ == kNoDeadline) window_.setTitle(title);
}

void DesktopHost::showNotice(const std::string& notice) {
  window_.setTitle(("fourstroke - " + notice).c_str());
  noticeEndsAt_ = now() + kNoticeUs;
}

Micros DesktopHost::updateTitle(Micros t) {
  if (t >= noticeEndsAt_) {
    noticeEndsAt_ = kNoDeadline;
    window_.setTitle(title_);
  }
  return noticeEndsAt_;
}

bool DesktopHost::nextEvent(SDL_Event& e, Micros us) {
  const int connection = window_.displayConnection();
  if (connection < 0) return SDL_WaitEventTimeout(&e, sdlTimeout(us)) != 0;
  if (SDL_PollEvent(&e) != 0) return true;
  pollfd events{connection, POLLIN, 0};
  const timespec limit{static_cast<time_t>(us / 1'000'000),
                       static_cast<long>(us % 1'000'000 * 1'000)};
  ppoll(&events, 1, us == kForever ? nullptr : &limit, nullptr);
  return SDL_PollEvent(&e) != 0;
}

void DesktopHost::programEnded(Machine& m, int status) {
  // From here on a signal is taken whenever it comes: a second one, while the recording is
  // finished, ends the process at once.
  unblockSignals();
  // The recording ends with the session, however it ends; cut short by a signal, it says so.
  struct EndOfSession {
    DesktopHost& host;
    ~EndOfSession() {
      const int signal = interruption();
      host.exports_.finishRecording(host.now(),
                                    signal != 0 ? "stopped by " + signalName(signal) : "");
    }
  } endOfSession{*this};
  stopTone();
  if (status != 1) return;
  std::fprintf(stderr, "%s\n", m.endReport.c_str());
  setTitle(kEndedTitle);
  // Keep the final screen up until the window is closed or a key is pressed. Keys typed before
  // the end do not count.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  // The screen as the program left it, without the pixels that flashed before.
  const ScreenBits& last = m.console.screen.bits;
  window_.present(last, changedRect(view_.frame(), last), now());
  for (;;) {
    SDL_Event e;
    const Micros t = now();
    const Micros dueAt = std::min(window_.update(t), updateTitle(t));
    if (interruption() != 0) return;
    if (!nextEvent(e, waitFor(t, dueAt))) continue;
    if (e.type == SDL_QUIT || window_.destroyedBy(e)) return;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return;
    if (e.type == SDL_KEYDOWN && e.key.repeat == 0) {
      const KeyPress press = mapKeyDown(e.key);
      if (press.hostKey != HostKey::kNone) {
        handleHostKey(press.hostKey);
      } else if (!isModifierKey(e.key.keysym.sym)) {
        return;
      }
    }
    window_.handleEvent(e);
  }
}

}  // namespace

int runDesktop(const DesktopOptions& options) {
  DesktopHost host(options);
  if (!host.open()) {
    std::fprintf(stderr, "fourstroke: no display available (try --headless SCRIPT)\n");
    return 2;
  }
  auto program = std::make_unique<Program>();
  int status = 0;
  try {
    status = runLesson(*program, host);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  // A signal, also one on the final screen, ends with its own status; a file not written with
  // 2, as in the headless host.
  if (const int signal = interruption(); signal != 0) return 128 + signal;
  if (host.writeFailed()) return 2;
  return status;
}

}  // namespace fourstroke
