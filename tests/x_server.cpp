// Test and benchmark support: a private Xvfb and the windows on it. See x_server.h.
#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace fourstroke::testing {
namespace {

Display* display(void* d) {
  return static_cast<Display*>(d);
}

// Reads what Xvfb writes on -displayfd: its display number and a newline.
std::string readDisplayNumber(int fd) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

// The file that runs `command` from the PATH; "" if there is none.
std::string onPath(const char* command) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string file =
        (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + command;
    if (access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return "";
}

// A window that vanishes while it is read makes the request fail; that is an answer, not a
// reason to end the process.
int ignoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

void writePpm(const std::string& path, const WindowPicture& picture) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (const std::uint32_t pixel : picture.pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

XServer::XServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  const std::string fd = std::to_string(fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                        screen.c_str(), "-nolisten",  "tcp",      "-noreset", nullptr};
  const std::string path = onPath("Xvfb");
  // The server never outlives this process, however it ends (a crash, an exit from a failed
  // check): it gets SIGTERM when this process is gone. Nor does it hold this process's standard
  // output, which ctest reads to its end. Only async-signal-safe calls between fork and exec.
  const pid_t parent = getpid();
  pid_ = path.empty() ? -1 : fork();
  if (pid_ == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent || null < 0 ||
        dup2(null, 1) < 0 || dup2(null, 2) < 0) {
      _exit(127);
    }
    if (null > 2) close(null);
    close(fds[0]);
    execve(path.c_str(), const_cast<char**>(argv), environ);
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    pid_ = -1;
    close(fds[0]);
    return;
  }
  const std::string number = readDisplayNumber(fds[0]);
  close(fds[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  XSetErrorHandler(ignoreXError);
}

XServer::~XServer() {
  stop();
}

void XServer::stop() {
  // Our own connection first, so that its breaking does not end this process.
  if (display_ != nullptr) XCloseDisplay(display(display_));
  display_ = nullptr;
  if (pid_ > 0) endServer(pid_, 10);
  pid_ = -1;
}

std::string XServer::title(unsigned long window) const {
  Display* d = display(display_);
  const Atom netWmName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(d, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

unsigned long XServer::findWindow(std::string_view title) const {
  if (display_ == nullptr) return 0;
  Display* d = display(display_);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 0;
  unsigned long found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(d, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    if (this->title(children[i]).rfind(title, 0) == 0) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

unsigned long XServer::waitForWindow(std::string_view title, double seconds) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (const unsigned long window = findWindow(title); window != 0) return window;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool XServer::capture(unsigned long window, WindowPicture& picture, int rows) const {
  if (display_ == nullptr) return false;
  Display* d = display(display_);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, window, &attributes) == 0) return false;
  const int height = std::min(attributes.height, rows);
  XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  picture.width = attributes.width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<std::size_t>(y * picture.width + x)] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace fourstroke::testing
