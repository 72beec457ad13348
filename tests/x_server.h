// Test and benchmark support: a private X server (Xvfb) for the window, and the window's title
// and pixels read back from it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fourstroke::testing {

// The pixels of a window, 0xRRGGBB, row by row.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Writes a picture as a binary PPM (P6), for looking at when a comparison fails.
void writePpm(const std::string& path, const WindowPicture& picture);

class XServer {
 public:
  // Starts Xvfb with one screen of width x height pixels at 24 bits, no window manager;
  // running() tells whether it came up (Xvfb may not be installed).
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool running() const { return display_ != nullptr; }
  // Ends the server, as a crash or a logout would: every client's connection breaks.
  void stop();
  // The DISPLAY value for programs run on it, such as ":3".
  const std::string& name() const { return name_; }

  // A viewable top-level window whose title starts with `title`; 0 if there is none.
  unsigned long findWindow(std::string_view title) const;
  // Waits up to `seconds` for such a window.
  unsigned long waitForWindow(std::string_view title, double seconds) const;
  // The window's title (UTF-8), "" if it is gone.
  std::string title(unsigned long window) const;
  // The window's pixels, or those of its top `rows` rows; false if it is gone.
  bool capture(unsigned long window, WindowPicture& picture, int rows = 1 << 20) const;

 private:
  pid_t pid_ = -1;
  void* display_ = nullptr;  // Display*
  std::string name_;
};

}  // namespace fourstroke::testing
