// What encoding a recording costs: the frames of one minute of the default 4/4/8 engine
// (1,200 frames, taken in this process from the headless host as a viewer of the window sees
// them) written as an animated GIF by GifRecorder, against a yardstick in the same run: the same
// images written through giflib's own encoder (EGifPutLine, a row of indices at a time), as the
// recorder wrote them before it compressed the images itself.
//
// Counters:
//   frames            frames written
//   gif_bytes         the recorder's file
//   yardstick_bytes   giflib's file of the same images: the same size (byte for byte the same)
//   vs_yardstick      CPU time of the recorder over that of the yardstick, in this run
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "console/view.h"
#include "exports/exports.h"
#include "hosts/headless/headless_host.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke {
namespace {

namespace fs = std::filesystem;

// The headless host, keeping every frame a viewer of the window is shown, looked at where the
// window looks (as the tests' ViewingHost does).
class ViewingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  struct Shown {
    Micros at;
    ScreenBits frame;
  };
  void sleepUntil(Machine& p, Micros deadline) override {
    lookAt(p, now());
    view.lookAtOwedFrames(
        p.console.screen, 0, deadline,
        [&](Micros t) {
          shown.push_back({t, view.frame()});
        },
        deadline);
    HeadlessHost::sleepUntil(p, deadline);
  }
  void idle(Machine& p) override {
    lookAt(p, now());
    HeadlessHost::idle(p);
    view.lookAtOwedFrames(p.console.screen, 0, now(), [&](Micros t) {
      shown.push_back({t, view.frame()});
    });
  }
  FrameView view;
  std::vector<Shown> shown;

 private:
  void lookAt(Machine& p, Micros t) {
    if (view.look(p.console.screen, t)) shown.push_back({t, view.frame()});
  }
};

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frames a viewer of the window sees over a minute of the running engine.
const std::vector<ViewingHost::Shown>& oneMinute() {
  static const std::vector<ViewingHost::Shown> frames = [] {
    auto parsed = parseScript(
        "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\nsteps 1\n"
        "wait 60s\n");
    ViewingHost host(std::get<Script>(std::move(parsed)), false);
    auto p = std::make_unique<Program>();
    p->host = &host;
    runProgram(*p);
    std::vector<ViewingHost::Shown> shown = std::move(host.shown);
    // From the first step on, each on show from its own time.
    const Micros start = shown.size() > 1 ? shown[1].at : 0;
    std::vector<ViewingHost::Shown> kept;
    for (const auto& frame : shown) {
      if (frame.at >= start) kept.push_back({frame.at - start, frame.frame});
    }
    return kept;
  }();
  return frames;
}

// The images as the recorder writes them (changed rectangle, the rest transparent), through
// giflib's encoder, each delay the time to the next frame.
bool writeThroughGiflib(const std::vector<ViewingHost::Shown>& frames, const std::string& file) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
  if (gif == nullptr) return false;
  const GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, kViewWidth, kViewHeight, 2, 0, map) != GIF_ERROR;
  GifFreeMapObject(map);
  const GifByteType loop[3] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
       EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
       EGifPutExtensionTrailer(gif) != GIF_ERROR;
  ScreenBits written{};
  std::vector<GifPixelType> line(kScreenWidth);
  const auto pixel = [](const ScreenBits& bits, int x, int y) {
    return (bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1;
  };
  for (std::size_t i = 0; ok && i < frames.size(); ++i) {
    const ScreenBits& bits = frames[i].frame;
    const bool first = i == 0;
    const PixelRect rect =
        first ? PixelRect{0, 0, kScreenWidth, kScreenHeight} : changedRect(written, bits);
    if (rect.empty()) continue;
    const Micros next = i + 1 < frames.size() ? frames[i + 1].at : frames[i].at + 50'000;
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>((next + 5'000) / 10'000 - (frames[i].at + 5'000) / 10'000);
    control.TransparentColor = first ? NO_TRANSPARENT_COLOR : 2;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    const int top = firstViewRowOf(rect.y);
    const int bottom = endViewRowOf(rect.y + rect.height - 1);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
             GIF_ERROR &&
         EGifPutImageDesc(gif, rect.x, top, rect.width, bottom - top, false, nullptr) != GIF_ERROR;
    for (int viewY = top; ok && viewY < bottom; ++viewY) {
      const int y = screenRowOfViewRow(viewY);
      for (int k = 0; k < rect.width; ++k) {
        const int x = rect.x + k;
        const int now = pixel(bits, x, y);
        line[static_cast<std::size_t>(k)] =
            static_cast<GifPixelType>(!first && now == pixel(written, x, y) ? 2 : now);
      }
      ok = EGifPutLine(gif, line.data(), rect.width) != GIF_ERROR;
    }
    written = bits;
  }
  return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

bool writeThroughRecorder(const std::vector<ViewingHost::Shown>& frames, const std::string& file) {
  GifRecorder recorder;
  if (!recorder.open(file).empty()) return false;
  for (const auto& frame : frames) recorder.add(frame.frame, frame.at);
  return recorder.finish(frames.back().at + 50'000).empty();
}

void encodeOneMinute(benchmark::State& state) {
  const auto& frames = oneMinute();
  char pattern[] = "/tmp/fourstroke-gif-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const fs::path directory = pattern;
  const std::string ours = (directory / "recorder.gif").string();
  const std::string theirs = (directory / "giflib.gif").string();
  double oursSeconds = 0;
  double theirsSeconds = 0;
  for (auto _ : state) {
    const double t0 = cpuSeconds();
    const bool a = writeThroughRecorder(frames, ours);
    const double t1 = cpuSeconds();
    const bool b = writeThroughGiflib(frames, theirs);
    const double t2 = cpuSeconds();
    if (!a || !b) {
      state.SkipWithError("a GIF could not be written");
      break;
    }
    oursSeconds += t1 - t0;
    theirsSeconds += t2 - t1;
  }
  std::error_code error;
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["gif_bytes"] = static_cast<double>(fs::file_size(ours, error));
  state.counters["yardstick_bytes"] = static_cast<double>(fs::file_size(theirs, error));
  state.counters["vs_yardstick"] = theirsSeconds > 0 ? oursSeconds / theirsSeconds : 0;
  fs::remove_all(directory, error);
}
BENCHMARK(encodeOneMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace fourstroke
