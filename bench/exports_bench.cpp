// What the exports cost: the real fourstroke binary, run headless on the default 4/4/8 engine,
// measured from outside (the kernel's accounting of the finished child, by wait4).
//
// Each case runs a script that records (or, for the tone log, runs long) and, in the same
// iteration, its baseline: the same script with the record replaced by a wait of the same
// length, or run for 1,000 steps. The counters:
//   cpu_s, base_cpu_s       CPU seconds (user + system) of the case and of its baseline
//   cpu_ratio               cpu_s / base_cpu_s
//   peak_kb, base_peak_kb   peak resident memory of each process
//   peak_extra_kb           peak_kb - base_peak_kb: what the recording or the long run adds
//   gif_bytes, gif_bytes_per_cycle   the recording's size, in all and per engine cycle
//
// The outputs cases write many files of distinct names (shots, screens, shots that fail) against
// a baseline script of the same size that writes nothing (comment lines as long): the host
// keeps nothing of a file once written, so peak_extra_kb stays a few hundred KB however many
// there are. Their counters: peak_kb, base_peak_kb, peak_extra_kb, script_kb, outputs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kEngine = "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\nsteps 1\n";
constexpr double kCycleSeconds = 73 * 0.05008;  // 73 steps of 10 ms + 501 passes of 80 us

struct Measured {
  bool ok = false;
  double cpuSeconds = 0;
  double peakKb = 0;
};

// Runs fourstroke --headless on `script`, its output thrown away; ok when it ends with
// `expectedStatus`.
Measured runHeadless(const fs::path& directory, const std::string& name, const std::string& script,
                     int expectedStatus = 0) {
  const fs::path file = directory / name;
  std::ofstream(file) << script;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string binary = FOURSTROKE_BINARY;
  std::string option = "--headless";
  std::string path = file.string();
  char* argv[] = {binary.data(), option.data(), path.data(), nullptr};
  pid_t pid = -1;
  Measured measured;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus;
      measured.cpuSeconds =
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      measured.peakKb = static_cast<double>(usage.ru_maxrss);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return measured;
}

class ScratchDirectory {
 public:
  // In `parent`, or the temporary folder.
  explicit ScratchDirectory(const fs::path& parent = fs::temp_directory_path()) {
    std::string pattern = (parent / "fourstroke-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One case against its baseline, both in every iteration; the counters are of the last pair.
// A record's file name in the script, replaced by a path in the scratch directory.
constexpr const char* kGifName = "@.gif";

void compare(benchmark::State& state, std::string script, const std::string& baseline,
             double cycles) {
  ScratchDirectory directory;
  const fs::path gif = directory.path() / "r.gif";
  if (const auto at = script.find(kGifName); at != std::string::npos) {
    script.replace(at, std::string_view(kGifName).size(), gif.string());
  }
  Measured run;
  Measured base;
  for (auto _ : state) {
    run = runHeadless(directory.path(), "case.script", script);
    base = runHeadless(directory.path(), "baseline.script", baseline);
    if (!run.ok || !base.ok) {
      state.SkipWithError("fourstroke --headless failed");
      return;
    }
  }
  state.counters["cpu_s"] = run.cpuSeconds;
  state.counters["base_cpu_s"] = base.cpuSeconds;
  state.counters["cpu_ratio"] = base.cpuSeconds > 0 ? run.cpuSeconds / base.cpuSeconds : 0;
  state.counters["peak_kb"] = run.peakKb;
  state.counters["base_peak_kb"] = base.peakKb;
  state.counters["peak_extra_kb"] = run.peakKb - base.peakKb;
  std::error_code error;
  if (cycles > 0 && fs::exists(gif, error)) {
    const auto bytes = static_cast<double>(fs::file_size(gif, error));
    state.counters["gif_bytes"] = bytes;
    state.counters["gif_bytes_per_cycle"] = bytes / cycles;
  }
}

// Recording `seconds` of the running engine, against waiting as long.
void recordEngine(benchmark::State& state, double seconds) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3fms", seconds * 1e3);
  compare(state, std::string(kEngine) + "record " + kGifName + " " + duration + "\n",
          std::string(kEngine) + "wait " + duration + "\n", seconds / kCycleSeconds);
}

void recordOneCycle(benchmark::State& state) {
  recordEngine(state, kCycleSeconds);
}
BENCHMARK(recordOneCycle)->Unit(benchmark::kMillisecond)->Iterations(5);

void recordTenMinutes(benchmark::State& state) {
  recordEngine(state, 600);
}
BENCHMARK(recordTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(2);

// The tone log of a long run (a click every 73 steps) against 1,000 steps: the peak must stay
// within 1 MB.
void toneLogOfTenMillionSteps(benchmark::State& state) {
  compare(state, std::string(kEngine) + "steps 10000000\n", std::string(kEngine) + "steps 1000\n",
          0);
}
BENCHMARK(toneLogOfTenMillionSteps)->Unit(benchmark::kSecond)->Iterations(1);

// Many outputs of distinct names against a script of the same size that writes none. The files
// go to /dev/shm where there is one, so that the disk's speed does not set the run's length.
void manyOutputs(benchmark::State& state, const std::string& line, int count, int status) {
  std::error_code error;
  const bool memoryDisk = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
  ScratchDirectory directory(memoryDisk ? fs::path("/dev/shm") : fs::temp_directory_path());
  std::string script;
  std::string baseline;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i);
    std::string output = line;
    output.replace(output.find('#'), 1, number);
    output = output.substr(0, output.find('@')) + directory.path().string() +
             output.substr(output.find('@') + 1) + "\n";
    script += output;
    baseline += "#" + std::string(output.size() - 2, ' ') + "\n";
  }
  Measured run;
  Measured base;
  for (auto _ : state) {
    run = runHeadless(directory.path(), "case.script", script, status);
    base = runHeadless(directory.path(), "baseline.script", baseline);
    if (!run.ok || !base.ok) {
      state.SkipWithError("fourstroke --headless failed");
      return;
    }
  }
  state.counters["outputs"] = count;
  state.counters["script_kb"] = static_cast<double>(script.size()) / 1024;
  state.counters["peak_kb"] = run.peakKb;
  state.counters["base_peak_kb"] = base.peakKb;
  state.counters["peak_extra_kb"] = run.peakKb - base.peakKb;
}

// 16 KB of screen each, kept by name before: 480 MB for 30,000.
void distinctShots(benchmark::State& state) {
  manyOutputs(state, "shot @/s#.png", 10'000, 0);
}
BENCHMARK(distinctShots)->Unit(benchmark::kSecond)->Iterations(1);

void distinctScreens(benchmark::State& state) {
  manyOutputs(state, "screen @/s#.txt", 30'000, 0);
}
BENCHMARK(distinctScreens)->Unit(benchmark::kSecond)->Iterations(1);

// Into a folder that is not there: each one said, none written.
void failingShots(benchmark::State& state) {
  manyOutputs(state, "shot @/none/s#.pbm", 100'000, 2);
}
BENCHMARK(failingShots)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
