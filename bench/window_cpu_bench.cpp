// CPU, wake-ups and start-up of the desktop window: the real fourstroke binary on a private
// Xvfb of 1600 x 1200 (where OpenGL would be drawn on the CPU), measured from outside side by
// side with two yardsticks: fourstroke_window_baseline, an ordinary SDL program presenting a
// 640 x 200 texture scaled to the same 1280 x 960 window, at 20 and at 60 frames a second, which
// run alongside over the same seconds. Each program has an Xvfb of its own, so that what the
// X server spends drawing for it is its own too.
//
// Each case starts the programs, drives fourstroke with xdotool to its scene, lets it settle
// and reads every process's CPU time over kMeasured of wall time. The counters, each as a
// percentage of one core where it is CPU:
//   cpu_percent          fourstroke's CPU time (all threads, /proc/PID/task/*/schedstat, in ns)
//   x_percent            its X server's
//   total_percent        the two together
//   baseline_percent     the 20-a-second yardstick and its X server together, over the same
//                        seconds; baseline60_percent the same for the 60-a-second one
//   vs_baseline          total_percent / baseline_percent; vs_baseline60 against the other
//   wakeups_per_s        voluntary context switches of all of fourstroke's threads a second:
//                        how often it wakes; on a screen that waits for a key, every one is a
//                        timed wake-up, since no input arrives
//   main_wakeups_per_s   those of its main thread alone
//   other_cpu_percent, other_wakeups_per_s   what its other threads spend (with sound: the
//                        audio device's thread)
// The start-up case times exec to the first frame visible in the window (a white pixel in its
// top rows, read back from the X server as fast as it answers), for fourstroke and the baseline
// in turn, kStarts times each: the medians and their ratio.
// FOURSTROKE_WINDOW_BINARY names another fourstroke binary to measure (an older build, say).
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

#include "child_process.h"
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

// The X servers the cases run on, started once: fourstroke's (also the DISPLAY of this process,
// for xdotool) and one for each yardstick; nullptr without Xvfb or xdotool.
struct Servers {
  std::unique_ptr<XServer> app;
  std::unique_ptr<XServer> baseline20;
  std::unique_ptr<XServer> baseline60;
};
const Servers* servers() {
  static const std::unique_ptr<Servers> shared = [] {
    if (!installed("Xvfb") || !installed("xdotool")) return std::unique_ptr<Servers>();
    auto s = std::make_unique<Servers>();
    s->app = std::make_unique<XServer>(1600, 1200);
    s->baseline20 = std::make_unique<XServer>(1600, 1200);
    s->baseline60 = std::make_unique<XServer>(1600, 1200);
    if (!s->app->running() || !s->baseline20->running() || !s->baseline60->running()) {
      return std::unique_ptr<Servers>();
    }
    setenv("DISPLAY", s->app->name().c_str(), 1);
    return s;
  }();
  return shared.get();
}
XServer* server() {
  return servers() != nullptr ? servers()->app.get() : nullptr;
}

std::string fourstrokeBinary() {
  const char* other = std::getenv("FOURSTROKE_WINDOW_BINARY");
  return other != nullptr && *other != '\0' ? other : FOURSTROKE_BINARY;
}

// Runs a command to its end, killed after 30 s; true if it exited with status 0.
bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  const int status = fourstroke::testing::waitForChild(pid, 30);
  if (status < 0) fourstroke::testing::killChild(pid);
  return status == 0;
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

// Voluntary context switches so far of the process's main thread (allThreads false) or of all
// its threads.
long long wakeups(pid_t pid, bool allThreads) {
  const auto switches = [](const std::string& status) {
    std::ifstream file(status);
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(file, line)) {
      if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
    }
    return 0LL;
  };
  if (!allThreads) return switches("/proc/" + std::to_string(pid) + "/status");
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  long long total = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') total += switches(tasks + "/" + entry->d_name + "/status");
  }
  closedir(dir);
  return total;
}

// CPU time of the process's main thread so far, in nanoseconds.
double mainThreadCpuNanoseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                     "/schedstat");
  double onCpu = 0;
  stat >> onCpu;
  return onCpu;
}

// A program of one case: started with `args` (and `env` entries put into the environment),
// ended (SIGTERM, on which the window ends cleanly) and reaped when the case is over.
class Process {
 public:
  Process(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    // The entries of `env` replace those of the same name.
    std::vector<std::string> environment(env.begin(), env.end());
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('=') + 1);
      if (std::none_of(env.begin(), env.end(),
                       [&](const std::string& v) { return v.rfind(name, 0) == 0; })) {
        environment.push_back(entry);
      }
    }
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
    if (pid_ > 0 && running()) fourstroke::testing::endChild(pid_, 2);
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
                        const std::vector<std::string>& env = {}, bool sound = false) {
  std::vector<std::string> args{fourstrokeBinary()};
  if (!sound) args.push_back("--mute");
  args.insert(args.end(), options.begin(), options.end());
  return Process(args, env);
}

Process startBaseline(const XServer& on, int framesPerSecond) {
  return Process({FOURSTROKE_WINDOW_BASELINE, "2", std::to_string(framesPerSecond)},
                 {"DISPLAY=" + on.name()});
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
  std::vector<std::string> keys;                    // typed after start-up
  std::vector<std::string> laterKeys;               // typed kSettle after those
  bool sound = false;                               // not --mute
  std::chrono::milliseconds laterSettle = kSettle;  // after laterKeys, before the measurement
};

// Menu choice 1; bore 2, stroke 2, rod 4 and the valve-timing editor; any key starts the engine.
const std::vector<std::string> kToEditor{"1", "2", "Return", "2", "Return", "4", "Return"};
std::vector<std::string> keysThen(std::vector<std::string> keys,
                                  const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

void measureWindowCpu(benchmark::State& state, const Scene& scene) {
  const Servers* on = servers();
  if (on == nullptr) {
    state.SkipWithError("no Xvfb or xdotool");
    return;
  }
  Process baseline = startBaseline(*on->baseline20, 20);
  Process baseline60 = startBaseline(*on->baseline60, 60);
  Process app = startFourstroke(scene.options, scene.env, scene.sound);
  const unsigned long window = on->app->waitForWindow("fourstroke", 10);
  if (app.pid() <= 0 || baseline.pid() <= 0 || baseline60.pid() <= 0 || window == 0 ||
      on->baseline20->waitForWindow("window baseline", 10) == 0 ||
      on->baseline60->waitForWindow("window baseline", 10) == 0) {
    state.SkipWithError("the windows did not appear");
    return;
  }
  if (!scene.keys.empty()) typeKeys(window, scene.keys);
  std::this_thread::sleep_for(kSettle);
  if (!scene.laterKeys.empty()) {
    typeKeys(window, scene.laterKeys);
    std::this_thread::sleep_for(scene.laterSettle);
  }

  // CPU seconds of each process measured, at a moment.
  struct Reading {
    double app, appMain, x, baseline, baselineX, baseline60, baseline60X;
    long long wakeups, mainWakeups;
  };
  const auto read = [&] {
    return Reading{cpuNanoseconds(app.pid()),
                   mainThreadCpuNanoseconds(app.pid()),
                   cpuNanoseconds(on->app->pid()),
                   cpuNanoseconds(baseline.pid()),
                   cpuNanoseconds(on->baseline20->pid()),
                   cpuNanoseconds(baseline60.pid()),
                   cpuNanoseconds(on->baseline60->pid()),
                   wakeups(app.pid(), true),
                   wakeups(app.pid(), false)};
  };
  Reading before{};
  Reading after{};
  double wall = 1;
  for (auto _ : state) {
    before = read();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    after = read();
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
  }
  if (!app.running() || !baseline.running() || !baseline60.running()) {
    state.SkipWithError("a program ended during the measurement");
    return;
  }
  const auto percent = [&](double Reading::*field) {
    return 100.0 * (after.*field - before.*field) * 1e-9 / wall;
  };
  const double cpu = percent(&Reading::app);
  const double x = percent(&Reading::x);
  const double base = percent(&Reading::baseline) + percent(&Reading::baselineX);
  const double base60 = percent(&Reading::baseline60) + percent(&Reading::baseline60X);
  const double wakeupsPerSecond = static_cast<double>(after.wakeups - before.wakeups) / wall;
  const double mainWakeups = static_cast<double>(after.mainWakeups - before.mainWakeups) / wall;
  state.counters["cpu_percent"] = cpu;
  state.counters["x_percent"] = x;
  state.counters["total_percent"] = cpu + x;
  state.counters["baseline_percent"] = base;
  state.counters["baseline60_percent"] = base60;
  state.counters["vs_baseline"] = base > 0 ? (cpu + x) / base : 0;
  state.counters["vs_baseline60"] = base60 > 0 ? (cpu + x) / base60 : 0;
  state.counters["wakeups_per_s"] = wakeupsPerSecond;
  state.counters["main_wakeups_per_s"] = mainWakeups;
  state.counters["other_cpu_percent"] = cpu - percent(&Reading::appMain);
  state.counters["other_wakeups_per_s"] = wakeupsPerSecond - mainWakeups;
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
        Process p({FOURSTROKE_WINDOW_BASELINE}, {"DISPLAY=" + server()->name()});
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
// With sound, on SDL's dummy audio driver: the device open while the engine clicks, and a
// screen that has waited long enough for it to close.
WINDOW_CASE(animating_default_sound, {}, {"SDL_AUDIODRIVER=dummy"}, keysThen(kToEditor, {"space"}),
            {}, true);
WINDOW_CASE(waiting_pause_sound, {}, {"SDL_AUDIODRIVER=dummy"}, keysThen(kToEditor, {"space"}),
            {"F9"}, true, 11s);
BENCHMARK(measureStartUp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
