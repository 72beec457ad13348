// CPU use of the desktop window: the real fourstroke binary, run muted under the X display of
// the environment (an Xvfb in CI, the developer's desktop otherwise), measured from outside.
//
// Each case starts the program, waits for its window, drives it with xdotool where it needs
// to, lets it settle and then reads the process's CPU time (utime + stime in /proc/PID/stat)
// over a few seconds of wall time. The counters:
//   cpu_percent     CPU time as a percentage of one core over the measured wall time
//   wakeups_per_s   voluntary context switches of the main thread a second: how often the
//                   program wakes up; a spinning loop shows here as well as in the CPU
// Without DISPLAY, or without xdotool for the cases that type, a case is skipped. Under Xvfb
// every present is drawn on the CPU, so the animating figure is an upper bound for a desktop
// with a GPU.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kWindowTimeout = 10s;
constexpr auto kSettle = 1500ms;  // start-up, or the sprites and tables of a run
constexpr auto kMeasured = 3s;

// Runs argv[0] (looked up on PATH) with the environment of this process; -1 if it cannot.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs a command to its end; true if it exited with status 0.
bool run(const std::vector<std::string>& args) {
  const pid_t pid = spawn(args);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first line a shell command prints.
std::string firstLine(const std::string& command) {
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "";
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  if (!got) return "";
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The fourstroke process of one case: started muted, ended (SIGTERM, which the window turns
// into a normal close) and reaped when the case is over.
class Fourstroke {
 public:
  Fourstroke() : pid_(spawn({FOURSTROKE_BINARY, "--mute"})) {}
  ~Fourstroke() {
    if (pid_ <= 0 || !running()) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && running(); ++i) std::this_thread::sleep_for(20ms);
    if (running()) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Fourstroke(const Fourstroke&) = delete;
  Fourstroke& operator=(const Fourstroke&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }

  // The X id of its window, once it is mapped; "" if none appeared in time.
  std::string waitForWindow() {
    const auto deadline = Clock::now() + kWindowTimeout;
    while (Clock::now() < deadline && running()) {
      const std::string id =
          firstLine("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " 2>/dev/null");
      if (!id.empty()) return id;
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }

 private:
  pid_t pid_;
  bool exited_ = false;
};

// utime + stime of the process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {  // field 3 is the state
    if (n == 14 || n == 15) ticks += std::stoll(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Voluntary context switches of the main thread so far.
long long wakeups(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string key = "voluntary_ctxt_switches:";
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return 0;
}

bool xdotoolAvailable() {
  return run({"sh", "-c", "command -v xdotool >/dev/null"});
}

// Gives the window the keyboard: activation through a window manager where there is one,
// otherwise the X input focus.
void focus(const std::string& window) {
  run({"sh", "-c", "xdotool windowactivate --sync " + window + " >/dev/null 2>&1"});
  run({"xdotool", "windowfocus", "--sync", window});
}

void typeKeys(std::initializer_list<const char*> keys) {
  std::vector<std::string> args{"xdotool", "key", "--delay", "120"};
  for (const char* k : keys) args.emplace_back(k);
  run(args);
}

enum class Scene { kMenu, kAnimation };

void measureWindowCpu(benchmark::State& state, Scene scene) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("DISPLAY is not set: no X display for the window");
    return;
  }
  if (!xdotoolAvailable()) {
    state.SkipWithError("xdotool is not installed: cannot find or drive the window");
    return;
  }
  Fourstroke app;
  if (app.pid() <= 0) {
    state.SkipWithError("cannot start " FOURSTROKE_BINARY);
    return;
  }
  const std::string window = app.waitForWindow();
  if (window.empty()) {
    state.SkipWithError("the fourstroke window did not appear");
    return;
  }
  if (scene == Scene::kAnimation) {
    // Menu choice 1; bore 2, stroke 2, rod 4; any key leaves the valve-timing editor.
    focus(window);
    typeKeys({"1", "2", "Return", "2", "Return", "4", "Return", "space"});
  }
  std::this_thread::sleep_for(kSettle);

  double cpuPercent = 0.0;
  double wakeupsPerSecond = 0.0;
  for (auto _ : state) {
    const double cpu0 = cpuSeconds(app.pid());
    const long long wakeups0 = wakeups(app.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(kMeasured);
    const double cpu1 = cpuSeconds(app.pid());
    const long long wakeups1 = wakeups(app.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    cpuPercent = 100.0 * (cpu1 - cpu0) / wall;
    wakeupsPerSecond = static_cast<double>(wakeups1 - wakeups0) / wall;
  }
  if (!app.running()) {
    state.SkipWithError("fourstroke ended during the measurement");
    return;
  }
  state.counters["cpu_percent"] = cpuPercent;
  state.counters["wakeups_per_s"] = wakeupsPerSecond;
}

BENCHMARK_CAPTURE(measureWindowCpu, menu_idle, Scene::kMenu)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(measureWindowCpu, animating_default_speed, Scene::kAnimation)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
