// What each zlib level costs and saves on the program's own pictures, to choose the level every
// PNG is written at (kPngCompressionLevel, exports/exports.h).
//
// The pictures are the real program's: the title screen, the parameter prompts, the valve-timing
// editor and eight steps of the running default engine (a 4/4/8 engine over a cycle), shot by
// fourstroke --headless as PBM and read back. Each iteration encodes every one of them at the
// level of the case and at level 9 (the smallest files, the baseline), both as the 640 x 200
// screen (shot) and as the 640 x 480 picture a viewer sees (picture, Print Screen); the time of
// the case's encodings alone is the benchmark's time. The counters:
//   bytes, base_bytes      the files' sizes together, at the level and at level 9
//   bytes_ratio            bytes / base_bytes: how much larger the files are
//   us, base_us            microseconds to encode them all, at the level and at level 9, the
//                          mean over the iterations
//   time_ratio             us / base_us: how much of level 9's time the level takes
//   is_chosen              1 for kPngCompressionLevel
//
//   build/fourstroke_bench --benchmark_filter=pngLevel
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "exports/exports.h"

namespace {

namespace fs = std::filesystem;

// Shots of every screen a lesson shows, in one run.
constexpr const char* kShotsScript =
    "wait 1s\nshot title.pbm\n"
    "type 1\nwait 200ms\nshot prompts.pbm\n"
    "type 4<Enter>4<Enter>8<Enter>\nwait 200ms\nshot editor.pbm\n"
    "type <Space>\nsteps 1\nshot run0.pbm\nsteps 9\nshot run1.pbm\nsteps 9\nshot run2.pbm\n"
    "steps 9\nshot run3.pbm\nsteps 9\nshot run4.pbm\nsteps 9\nshot run5.pbm\n"
    "steps 9\nshot run6.pbm\nsteps 9\nshot run7.pbm\n";
constexpr const char* kShots[] = {"title", "prompts", "editor", "run0", "run1", "run2",
                                  "run3",  "run4",    "run5",   "run6", "run7"};

// A P4 file of the 640 x 200 screen back into the screen's bits (a PBM's 1 is black).
bool readPbm(const fs::path& file, fourstroke::ScreenBits& bits) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "P4\n640 200\n";
  if (bytes.size() != header.size() + bits.size() || bytes.compare(0, header.size(), header) != 0)
    return false;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    bits[i] = static_cast<std::uint8_t>(~static_cast<unsigned char>(bytes[header.size() + i]));
  }
  return true;
}

// The program's pictures, shot once for all the cases; empty if fourstroke failed.
const std::vector<fourstroke::ScreenBits>& programPictures() {
  static const std::vector<fourstroke::ScreenBits> pictures = [] {
    std::vector<fourstroke::ScreenBits> shots;
    std::string pattern = (fs::temp_directory_path() / "fourstroke-png-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return shots;
    const fs::path directory = pattern;
    std::ofstream(directory / "shots.script") << kShotsScript;
    const std::string command = "cd '" + directory.string() +
                                "' && '" FOURSTROKE_BINARY
                                "' --headless shots.script >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) {
      for (const std::string name : kShots) {
        fourstroke::ScreenBits bits{};
        if (!readPbm(directory / (name + ".pbm"), bits))
          return std::vector<fourstroke::ScreenBits>{};
        shots.push_back(bits);
      }
    }
    std::error_code error;
    fs::remove_all(directory, error);
    return shots;
  }();
  return pictures;
}

struct Encoded {
  double bytes = 0;
  double us = 0;
};

// Every picture as a shot and as a picture at `level`.
Encoded encodeAll(const std::vector<fourstroke::ScreenBits>& pictures, int level) {
  Encoded encoded;
  const auto start = std::chrono::steady_clock::now();
  for (const fourstroke::ScreenBits& bits : pictures) {
    const std::string shot = fourstroke::encodePng(bits, level);
    const std::string picture = fourstroke::encodePicturePng(bits, level);
    benchmark::DoNotOptimize(shot.data());
    benchmark::DoNotOptimize(picture.data());
    encoded.bytes += static_cast<double>(shot.size() + picture.size());
  }
  encoded.us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  return encoded;
}

void pngLevel(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const auto& pictures = programPictures();
  if (pictures.empty()) {
    state.SkipWithError("fourstroke --headless could not shoot the pictures");
    return;
  }
  Encoded run;
  Encoded base;
  double runUs = 0;
  double baseUs = 0;
  double iterations = 0;
  for (auto _ : state) {
    run = encodeAll(pictures, level);
    base = encodeAll(pictures, 9);
    state.SetIterationTime(run.us / 1e6);
    runUs += run.us;
    baseUs += base.us;
    ++iterations;
  }
  state.counters["bytes"] = run.bytes;
  state.counters["base_bytes"] = base.bytes;
  state.counters["bytes_ratio"] = run.bytes / base.bytes;
  state.counters["us"] = runUs / iterations;
  state.counters["base_us"] = baseUs / iterations;
  state.counters["time_ratio"] = runUs / baseUs;
  state.counters["is_chosen"] = level == fourstroke::kPngCompressionLevel ? 1 : 0;
}
BENCHMARK(pngLevel)->DenseRange(1, 9)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
