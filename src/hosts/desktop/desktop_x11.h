// The window's X11 side (SDL's x11 video driver): libX11 loaded as SDL itself loads it, the X
// error handlers, the exit when the display connection breaks, the window's connection and its
// DestroyNotify, and the surface path's image shared with a local X server. See
// desktop_x11.cpp. Where the window is not on X11, or SDL is built without X11, every call
// answers as if there were no X11.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>

namespace fourstroke {

class SurfaceTarget;

class DesktopX11 {
 public:
  DesktopX11() = default;
  DesktopX11(const DesktopX11&) = delete;
  DesktopX11& operator=(const DesktopX11&) = delete;

  // Before SDL starts: loads libX11 and puts the program's X error handler in place (SDL keeps
  // the handler it finds and hands every error on to it), and, when `displayLost` is set, the
  // handler of a broken connection that lets Xlib call it (watch) before the process ends.
  // `displayLost` must outlive this.
  void catchErrors(std::function<void()>* displayLost);
  // Puts back the handlers that catchErrors replaced and lets libX11 go. Not called for a window
  // destroyed from outside: the process is about to end, and the connection closes with it.
  void release();

  // Whether OpenGL on the window's display may be drawn by a GPU: only through DRI (Mesa's
  // drivers) or NVIDIA's own GLX. Without them (Xvfb, a remote display) it is rasterised on the
  // CPU. One round trip; no OpenGL library is loaded. Elsewhere than on X11: true, the renderer
  // tells.
  bool offersGpu(SDL_Window* window) const;
  // The surface path's target in an image shared with a local X server (MIT-SHM); nullptr
  // where the display is not local, has no MIT-SHM that it can share with the program, or
  // the window is not on X11.
  std::unique_ptr<SurfaceTarget> openSharedImage(SDL_Window* window) const;

  // Watches the open window: its DestroyNotify (destroyedBy), its connection (connection,
  // eventsWaiting), and, where catchErrors was given a callback, the broken connection.
  void watch(SDL_Window* window);
  // The file descriptor of the display connection, where events arrive; -1 before watch or
  // elsewhere.
  int connection() const { return connection_; }
  // Sends the requests made so far and tells whether events have come in that SDL has not taken
  // yet, reading what the connection holds without waiting. Before watch, once the window is
  // gone, or elsewhere: true.
  bool eventsWaiting() const;
  // Whether `e`, an X event, tells that the watched window was destroyed from outside; from
  // then on it is gone.
  bool destroyedBy(const SDL_Event& e);
  bool gone() const { return gone_; }

 private:
  void* library_ = nullptr;  // libX11
  std::function<void()>* displayLost_ = nullptr;
  // XSetErrorHandler and the handler it replaced, kept as plain function pointers so that
  // Xlib stays out of this header.
  void (*setErrorHandler_)() = nullptr;
  void (*previousErrorHandler_)() = nullptr;
  void (*setIOErrorHandler_)() = nullptr;  // the same for a broken connection
  void (*previousIOErrorHandler_)() = nullptr;
  unsigned long window_ = 0;  // the window's X id; 0 when not watched
  int connection_ = -1;
  void* display_ = nullptr;           // Display*
  void (*eventsQueued_)() = nullptr;  // XEventsQueued
  bool gone_ = false;                 // destroyed from outside
};

}  // namespace fourstroke
