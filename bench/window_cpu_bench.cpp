// CPU, wake-ups and start-up of the desktop window: the real fourstroke binary, muted, on a
// private Xvfb of 1600 x 1200 (where OpenGL would be drawn on the CPU), measured from outside
// side by side with a yardstick: fourstroke_window_baseline, an ordinary SDL program presenting
// a 640 x 200 texture at 20 frames a second scaled to the same 1280 x 960 window, which runs
// alongside over the same seconds.
//
// Each case starts both programs, drives fourstroke with xdotool to its scene, lets it settle
// and reads both processes' CPU time over kMeasured of wall time. The counters:
//   cpu_percent        fourstroke's CPU time (all threads, /proc/PID/task/*/schedstat, in ns)
//                      as a percentage of one core
//   baseline_percent   the same for the baseline over the same seconds
//   vs_baseline        cpu_percent / baseline_percent
//   wakeups_per_s      voluntary context switches of fourstroke's main thread a second: how
//                      often it wakes; on a screen that waits for a key, every one is a timed
//                      wake-up, since no input arrives
// The start-up case times exec to the first frame visible in the window (a white pixel in its
// top rows, read back from the X server as fast as it answers), for fourstroke and the baseline
// in turn, kStarts times each: the medians and their ratio.
// Without Xvfb or xdotool a case is skipped.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fourstroke::testing::WindowPicture;
using fourstroke::testing::XServer;

constexpr auto kWindowTimeout = 10s;
constexpr auto kSettle = 1500ms;  // start-up, or the sprites and tables of a run
constexpr auto kMeasured = 5s;
constexpr int kStarts = 7;

bool installed(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The X server every case runs on, started once; nullptr without Xvfb or xdotool.
XServer* server() {
  static const std::unique_ptr<XServer> shared = [] {
    if (!installed("Xvfb") || !installed("xdotool")) return std::unique_ptr<XServer>();
    auto s = std::make_unique<XServer>(1600, 1200);
    if (!s->running()) return std::unique_ptr<XServer>();
    setenv("DISPLAY", s->name().c_str(), 1);
    return s;
  }();
  return shared.get();
}

// Runs a command to its end; true if it exited with status 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// CPU time of every thread of the process so far, in nanoseconds.
double cpuNanoseconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  double total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
    double onCpu = 0;
    if (stat >> onCpu) total += onCpu;
  }
  closedir(dir);
  return total;
}

// Voluntary context switches of the process's main thread so far.
long long wakeups(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return 0;
}

// A program of one case: started with `args` (and `env` entries put into the environment),
// ended (SIGTERM, on which the window ends cleanly) and reaped when the case is over.
class Process {
 public:
  Process(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    started_ = Clock::now();
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Process() {
    if (pid_ <= 0 || !running()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(20ms);
    if (running()) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }
  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  Clock::time_point started_;
};

Process startFourstroke(const std::vector<std::string>& options,
                        const std::vector<std::string>& env = {}) {
  std::vector<std::string> args{FOURSTROKE_BINARY, "--mute"};
  args.insert(args.end(), options.begin(), options.end());
  return Process(args, env);
}

// Types X key names (xdotool's) into the window, 120 ms apart.
void typeKeys(unsigned long window, const std::vector<std::string>& keys) {
  run({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  std::vector<std::string> args{"xdotool", "key", "--delay", "120"};
  args.insert(args.end(), keys.begin(), keys.end());
  run(args);
}

struct Scene {
  std::vector<std::string> options;  // fourstroke's
  std::vector<std::string> env;
  std::vector<std::string> keys;       // typed after start-up
  std::vector<std::string> laterKeys;  // typed kSettle after those
};

// Menu choice 1; bore 2, stroke 2, rod 4 and the valve-timing editor; any key starts the engine.
const std::vector<std::string> kToEditor{"1", "2", "Return", "2", "Return", "4", "Return"};
std::vector<std::string> keysThen(std::vector<std::string> keys,
                                  const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

void measureWindowCpu(benchmark::State& state, const Scene& scene) {
  if (server() == nullptr) {
    state.SkipWithError("no Xvfb or xdotool");
    return;
  }
  Process baseline({FOURSTROKE_WINDOW_BASELINE});
  Process app = startFourstroke(scene.options, scene.env);
  const unsigned long window = server()->waitForWindow("fourstroke", 10);
  if (app.pid() <= 0 || baseline.pid() <= 0 || window == 0 ||
      server()->waitForWindow("window baseline", 10) == 0) {
    state.SkipWithError("the windows did not appear");
    return;
  }
  if (!scene.keys.empty()) typeKeys(window, scene.keys);
  std::this_thread::sleep_for(kSettle);
  if (!scene.laterKeys.empty()) {
    typeKeys(window, scene.laterKeys);
    std::this_thread::sleep_for(kSettle);
  }

  double cpuPercent = 0;
  double baselinePercent = 0;
  double wakeupsPerSecond = 0;
  for (auto _ : state) {
    const double cpu0 = cpuNanoseconds(app.pid());
    const double base0 = cpuNanoseconds(baseline.pid());
    const long long wakeups0 = wakeups(app.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    const double cpu1 = cpuNanoseconds(app.pid());
    const double base1 = cpuNanoseconds(baseline.pid());
    const long long wakeups1 = wakeups(app.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    cpuPercent = 100.0 * (cpu1 - cpu0) * 1e-9 / wall;
    baselinePercent = 100.0 * (base1 - base0) * 1e-9 / wall;
    wakeupsPerSecond = static_cast<double>(wakeups1 - wakeups0) / wall;
  }
  if (!app.running() || !baseline.running()) {
    state.SkipWithError("a program ended during the measurement");
    return;
  }
  state.counters["cpu_percent"] = cpuPercent;
  state.counters["baseline_percent"] = baselinePercent;
  state.counters["vs_baseline"] = baselinePercent > 0 ? cpuPercent / baselinePercent : 0;
  state.counters["wakeups_per_s"] = wakeupsPerSecond;
}

// Milliseconds from exec to the first white pixel in the top rows of the window titled
// `title`; a negative value if none came within kWindowTimeout.
double firstFrameMs(Process& process, const char* title) {
  const auto deadline = process.started() + kWindowTimeout;
  unsigned long window = 0;
  WindowPicture top;
  while (Clock::now() < deadline && process.running()) {
    if (window == 0) window = server()->findWindow(title);
    if (window != 0 && server()->capture(window, top, 24) &&
        std::find(top.pixels.begin(), top.pixels.end(), 0xFFFFFFu) != top.pixels.end()) {
      return std::chrono::duration<double, std::milli>(Clock::now() - process.started()).count();
    }
  }
  return -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void measureStartUp(benchmark::State& state) {
  if (server() == nullptr) {
    state.SkipWithError("no Xvfb or xdotool");
    return;
  }
  std::vector<double> app;
  std::vector<double> baseline;
  for (auto _ : state) {
    for (int i = 0; i < kStarts; ++i) {
      {
        Process p = startFourstroke({});
        app.push_back(firstFrameMs(p, "fourstroke"));
      }
      {
        Process p({FOURSTROKE_WINDOW_BASELINE});
        baseline.push_back(firstFrameMs(p, "window baseline"));
      }
    }
  }
  if (*std::min_element(app.begin(), app.end()) < 0 ||
      *std::min_element(baseline.begin(), baseline.end()) < 0) {
    state.SkipWithError("a first frame did not come");
    return;
  }
  state.counters["first_frame_ms"] = median(app);
  state.counters["baseline_ms"] = median(baseline);
  state.counters["vs_baseline"] = median(app) / median(baseline);
}

#define WINDOW_CASE(name, ...)                                  \
  BENCHMARK_CAPTURE(measureWindowCpu, name, Scene{__VA_ARGS__}) \
      ->Iterations(1)                                           \
      ->UseManualTime()                                         \
      ->Unit(benchmark::kSecond)

WINDOW_CASE(menu_idle, {}, {}, {}, {});
WINDOW_CASE(waiting_number_prompt, {}, {}, {"1"}, {});
WINDOW_CASE(waiting_editor, {}, {}, kToEditor, {});
WINDOW_CASE(waiting_pause, {}, {}, keysThen(kToEditor, {"space"}), {"F9"});
WINDOW_CASE(animating_default_speed, {}, {}, keysThen(kToEditor, {"space"}), {});
WINDOW_CASE(animating_fastest, {}, {}, keysThen(kToEditor, {"space", "F2", "F2", "F2", "F2", "F2"}),
            {});
WINDOW_CASE(animating_default_renderer_software, {}, {"SDL_RENDER_DRIVER=software"},
            keysThen(kToEditor, {"space"}), {});
WINDOW_CASE(animating_default_glow, {"--glow"}, {}, keysThen(kToEditor, {"space"}), {});
WINDOW_CASE(animating_fastest_glow, {"--glow"}, {},
            keysThen(kToEditor, {"space", "F2", "F2", "F2", "F2", "F2"}), {});
BENCHMARK(measureStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
