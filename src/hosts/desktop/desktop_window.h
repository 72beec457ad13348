// The desktop window (SDL2): its size, its events, its presenter. See desktop_window.cpp.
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
#include "hosts/desktop/desktop_x11.h"
#include "hosts/desktop/presenter.h"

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
  // step of the afterglow. Returns when drawing is owed next; kNoDeadline when nothing is, or
  // when the next glow step falls less than a frame period before `sleepEnd` (the end of the
  // sleep in progress), which draws it after the sleep.
  Micros update(Micros t, Micros sleepEnd = kNoDeadline);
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
  // With --diagram: the timing diagram now shows `state` (where the window has room for it).
  void showDiagram(const ProgramState& state);
  void setTitle(const char* title);
  // The file descriptor of the X11 display connection, where events arrive; -1 elsewhere.
  int displayConnection() const { return x11_.connection(); }
  // On X11: sends the requests made so far and tells whether events have come in that SDL has
  // not taken yet, reading what the connection holds without waiting. Elsewhere: true.
  bool eventsWaiting();

 private:
  bool chooseSize(const DesktopOptions& options, WindowSize& size) const;
  void fitToFrame();
  // Says on standard error, once the window's size is settled, that the scale asked for did
  // not fit, and the size the window has.
  void noteReduction();
  // The window's size is settled: the frame is known, or no frame came in time.
  void settleFit();
  // Chooses the presentation path and opens its presenter.
  bool openPresenter();
  void drawAll(Micros t);
  // The surface path, into an image shared with a local X server, else into SDL's surface.
  bool openSurfacePresenter();

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  int fitScale_ = 0;            // as DesktopOptions::scale
  bool noteReduction_ = false;  // a scale given on the command line
  WindowSize noted_;
  Uint32 fitUntilMs_ = 0;  // until then (SDL ticks) the frame may still come; 0: settled

  ShownPicture picture_;  // what the presenter draws
  ProgramState diagramState_;
  std::unique_ptr<Presenter> presenter_;

  DesktopX11 x11_;  // the X11 side: error handlers, connection, shared image

  bool redrawNeeded_ = true;
  std::unique_ptr<Afterglow> glow_;  // with --glow
  Micros glowDueAt_ = kNoDeadline;
  PresentCallback presented_;
  std::function<void()> displayLost_;
};

}  // namespace fourstroke
