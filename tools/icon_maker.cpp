// The program's icon, drawn by the program itself: a build-time tool, not part of fourstroke.
//
//   fourstroke_icon FILE.png
//
// What it is for: the icon that `cmake --install` puts beside the .desktop entry. The headless
// host runs the engine of the README's picture for a few steps; the engine's figure is cut out
// of the screen as a square of the 4:3 picture (a screen pixel 2.4 times as tall as wide) and
// scaled up to kIconSize by the same nearest mapping as the window, white on black.
//
// Limits: one fixed scene. Needs: the headless host and the PNG writer (exports/).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "console/view.h"
#include "exports/exports.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "program.h"
#include "run_program.h"

namespace {

using namespace fourstroke;

constexpr int kIconSize = 512;
// The engine's figure lies in these columns, above the key legend; the texts and the gauge lie
// outside and are left out.
constexpr int kFigureLeft = 220;
constexpr int kFigureRight = 380;
constexpr int kFigureBottom = 150;
constexpr int kMargin = 6;  // screen rows around the figure

constexpr const char* kScene =
    "type 1\n"
    "type 3<Enter>3<Enter>6<Enter>\n"
    "type <Space>\n"
    "steps 12\n"
    "shot engine.pbm\n";

// The headless host, keeping the screen of the scene's shot.
class SceneHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  ScreenBits shot{};

 protected:
  void outputTaken(const ScriptCommand&, const Screen& screen) override { shot = screen.bits; }
};

bool lit(const ScreenBits& bits, int x, int y) {
  return x >= kFigureLeft && x < kFigureRight && y >= 0 && y < kFigureBottom &&
         ((bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fourstroke_icon FILE.png\n");
    return 2;
  }
  SceneHost host(std::get<Script>(parseScript(kScene)), false);
  auto program = std::make_unique<Program>();
  program->host = &host;
  runProgram(*program);
  const ScreenBits& screen = host.shot;

  // The figure's rows, and a square around them in picture units: as many columns as the
  // rows are tall at 4:3.
  int top = kScreenHeight;
  int bottom = -1;
  for (int y = 0; y < kFigureBottom; ++y) {
    for (int x = kFigureLeft; x < kFigureRight; ++x) {
      if (lit(screen, x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (bottom < 0) return 1;
  top = std::max(top - kMargin, 0);
  bottom = std::min(bottom + kMargin, kScreenHeight - 1);
  const int rows = bottom - top + 1;
  const int columns = rows * kViewHeight * kScreenWidth / (kScreenHeight * kViewWidth);
  const int left = (kFigureLeft + kFigureRight - columns) / 2;

  const NearestMap rowMap{rows, kIconSize};
  const NearestMap columnMap{columns, kIconSize};
  std::vector<std::uint8_t> icon(static_cast<std::size_t>(kIconSize * kIconSize / 8), 0);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      if (lit(screen, left + columnMap.sourceOf(x), top + rowMap.sourceOf(y))) {
        icon[static_cast<std::size_t>((y * kIconSize + x) / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  const std::string png = encodeBitmapPng(icon, kIconSize, kIconSize);
  const std::string error = png.empty() ? std::strerror(ENOMEM) : writeFileBytes(argv[1], png);
  if (!error.empty()) {
    std::fprintf(stderr, "fourstroke_icon: cannot write %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
