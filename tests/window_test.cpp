// The desktop window on a private X server (Xvfb), read back pixel by pixel: it shows the screen
// exactly, 4:3 and letterboxed at every size, two colours; it fits the display; after a break
// it keeps the report and says how to go on; with --glow switched-off pixels fade to black; it
// takes keys and ends cleanly; it plays a lesson's set-up. Skipped where Xvfb or xdotool is not
// installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "child_process.h"
#include "console/view.h"
#include "exports/exports.h"
#include "file_readers.h"
#include "headless_run.h"
#include "hosts/desktop/desktop_glow.h"
#include "hosts/desktop/desktop_window.h"
#include "hosts/desktop/presenter.h"
#include "lesson/lesson_setup.h"
#include "lesson/timing_diagram.h"
#include "test_support.h"
#include "x_server.h"

extern char** environ;

namespace fourstroke::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// OpenGL on the CPU (llvmpipe) compiles its shaders with LLVM, whose registering of unwind
// tables deadlocks against the sanitizer's full unwinding at each allocation, which the leak
// check needs: the OpenGL cases are left to the normal build.
#if defined(FOURSTROKE_SANITIZED)
constexpr bool kOpenGlRuns = false;
#else
constexpr bool kOpenGlRuns = true;
#endif

bool installed(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The environment of this process with `changes` ("NAME=value") put in.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : changes) {
      replaced = replaced || entry.rfind(change.substr(0, change.find('=') + 1), 0) == 0;
    }
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Runs a command on the server to its end, killed after 30 s; true if it exited with status 0.
bool runOn(const XServer& server, std::vector<std::string> args) {
  std::vector<std::string> env = environmentWith({"DISPLAY=" + server.name()});
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, pointers(args).data(),
                   pointers(env).data()) != 0) {
    return false;
  }
  const int status = waitForChild(pid, 30);
  if (status < 0) killChild(pid);
  return status == 0;
}

// fourstroke in its window on the server, muted, its standard error kept in a file. In a
// sanitizer build the leak check covers the program's own code; what the desktop-bus and
// OpenGL libraries behind SDL keep to the end is suppressed (tests/lsan_system_libraries.supp).
class WindowProgram {
 public:
  WindowProgram(const XServer& server, std::vector<std::string> options,
                std::vector<std::string> environment = {})
      : server_(server),
        errorFile_(fs::temp_directory_path() / ("fourstroke-window-" + std::to_string(getpid()) +
                                                "-" + std::to_string(++launches_) + ".err")) {
    std::vector<std::string> args{FOURSTROKE_BINARY, "--mute"};
    args.insert(args.end(), options.begin(), options.end());
    environment.push_back("DISPLAY=" + server.name());
    environment.push_back("ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0");
    environment.push_back("LSAN_OPTIONS=suppressions=" FOURSTROKE_LSAN_SUPPRESSIONS
                          ":print_suppressions=0");
    std::vector<std::string> env = environmentWith(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The signals that end a process at their default actions, whatever the runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (const auto& ending : fourstroke::testing::kEndingSignals) {
      sigaddset(&defaults, ending.number);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, pointers(args).data(),
                    pointers(env).data()) != 0) {
      pid_ = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ > 0) window = server.waitForWindow("fourstroke", 20);
  }
  ~WindowProgram() {
    if (pid_ > 0 && status_ < 0) endChild(pid_, 5);
    std::error_code ignored;
    fs::remove(errorFile_, ignored);
  }

  // Gives the window the keyboard and types X key names (xdotool's) into it.
  void keys(const std::vector<std::string>& names) const {
    runOn(server_, {"xdotool", "windowfocus", "--sync", std::to_string(window)});
    std::vector<std::string> args{"xdotool", "key", "--delay", "50"};
    args.insert(args.end(), names.begin(), names.end());
    runOn(server_, args);
  }
  // The exit status, once the program has ended within `seconds`; -1 if it has not.
  int waitFor(double seconds) {
    if (status_ < 0) status_ = waitForChild(pid_, seconds);
    return status_;
  }
  void terminate() const { kill(pid_, SIGTERM); }
  void signal(int number) const { kill(pid_, number); }
  std::string errors() const {
    std::ifstream in(errorFile_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  unsigned long window = 0;

 private:
  static inline int launches_ = 0;
  const XServer& server_;
  fs::path errorFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The picture the window must show for `bits` at width x height: the largest 4:3 rectangle that
// fits, centred on black, each screen pixel on the picture pixels whose centres it covers.
WindowPicture expectedPicture(const ScreenBits& bits, int width, int height) {
  int pictureWidth = width;
  int pictureHeight = height;
  if (width * 3 > height * 4) {
    pictureWidth = height * 4 / 3;
  } else {
    pictureHeight = width * 3 / 4;
  }
  const int left = (width - pictureWidth) / 2;
  const int top = (height - pictureHeight) / 2;
  const NearestMap rows{kScreenHeight, pictureHeight};
  const NearestMap columns{kScreenWidth, pictureWidth};
  WindowPicture picture{width, height,
                        std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0)};
  for (int y = top; y < top + pictureHeight; ++y) {
    for (int x = left; x < left + pictureWidth; ++x) {
      if (pixelAt(bits, columns.sourceOf(x - left), rows.sourceOf(y - top))) {
        picture.pixels[static_cast<std::size_t>(y) * width + x] = 0xFFFFFF;
      }
    }
  }
  return picture;
}

// Waits up to `seconds` for the window to show exactly `bits`; on failure writes the last
// picture seen and the one expected next to each other, and says where.
::testing::AssertionResult showsExactly(const XServer& server, unsigned long window,
                                        const ScreenBits& bits, double seconds = 10) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  WindowPicture actual;
  WindowPicture expected;
  for (;;) {
    if (!server.capture(window, actual)) return ::testing::AssertionFailure() << "window gone";
    expected = expectedPicture(bits, actual.width, actual.height);
    if (actual.pixels == expected.pixels) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string name =
      ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::to_string(getpid());
  const fs::path base = fs::temp_directory_path() / name;
  writePpm(base.string() + "-actual.ppm", actual);
  writePpm(base.string() + "-expected.ppm", expected);
  return ::testing::AssertionFailure()
         << actual.width << " x " << actual.height << " window differs from the screen; see "
         << base << "-actual.ppm and -expected.ppm";
}

// The menu, as the program shows it after start-up.
const ScreenBits& menuScreen() {
  static const ScreenBits menu = runHeadless("shot menu.pbm\n").shot("menu.pbm");
  return menu;
}

class Window : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (installed("Xvfb") && installed("xdotool")) server = new XServer(1600, 1200);
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (server == nullptr || !server->running()) GTEST_SKIP() << "no Xvfb or xdotool";
  }
  static inline XServer* server = nullptr;
};

// Both ways of drawing: the window surface, as everywhere under Xvfb, and the texture path of a
// GPU, here with OpenGL on the CPU, which replaces the first window with one of its own.
TEST_F(Window, OpensTakesKeysAndEndsOnTheMenuChoice) {
  for (const char* renderer : {"", "opengl"}) {
    if (!kOpenGlRuns && renderer[0] != '\0') continue;
    SCOPED_TRACE(renderer);
    WindowProgram program(*server, {}, {std::string("SDL_RENDER_DRIVER=") + renderer});
    ASSERT_NE(program.window, 0u) << program.errors();
    EXPECT_EQ(program.waitFor(0.5), -1) << program.errors();
    program.window = server->waitForWindow("fourstroke", 5);
    // F10 clears the screen and shows the menu; x asks again; 2 ends the program.
    program.keys({"F10", "x", "2"});
    EXPECT_EQ(program.waitFor(20), 0) << program.errors();
  }
}

// The texture path smooths the edges of the screen pixels where it scales down: at the centre
// of every screen pixel's patch the picture is still exactly white or black.
TEST_F(Window, TheTexturePathShowsTheScreenAtTheCentreOfEveryPixel) {
  if (!kOpenGlRuns) GTEST_SKIP() << "OpenGL on the CPU under the sanitizer";
  WindowProgram program(*server, {}, {"SDL_RENDER_DRIVER=opengl"});
  ASSERT_NE(program.window, 0u) << program.errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const unsigned long window = server->waitForWindow("fourstroke", 5);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  int wrong = -1;
  WindowPicture picture;
  while (wrong != 0 && Clock::now() < deadline && server->capture(window, picture)) {
    const WindowPicture expected = expectedPicture(menuScreen(), picture.width, picture.height);
    const NearestMap rows{kScreenHeight, picture.height};  // a 4:3 window: no bars
    const NearestMap columns{kScreenWidth, picture.width};
    wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      const int py = (rows.firstTargetOf(y) + rows.firstTargetOf(y + 1)) / 2;
      for (int x = 0; x < kScreenWidth; ++x) {
        const int px = (columns.firstTargetOf(x) + columns.firstTargetOf(x + 1)) / 2;
        if (picture.at(px, py) != expected.at(px, py)) ++wrong;
      }
    }
  }
  EXPECT_EQ(picture.width, 1280);
  EXPECT_EQ(picture.height, 960);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Window, ASignalEndsTheProgramCleanlyOnAnyScreenWithItsStatus) {
  WindowProgram program(*server, {});
  ASSERT_NE(program.window, 0u) << program.errors();
  // Into the parameter prompt, then SIGTERM: the status says the signal, and with nothing
  // recorded there is nothing more to say.
  program.keys({"1", "4"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.terminate();
  EXPECT_EQ(program.waitFor(20), 128 + SIGTERM) << program.errors();
  EXPECT_EQ(program.errors(), "");
}

// The picture at the sizes a window takes: whole scales, and resized to other shapes, which
// letterbox it. Under Xvfb OpenGL would be drawn on the CPU, so every way of choosing the
// renderer that is not a GPU draws through the window surface.
TEST_F(Window, ShowsTheScreenExactlyAt4By3AtEverySize) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    bool resize;  // to width x height; else opened at that size
    int width;
    int height;
  };
  const Case cases[] = {
      {{"--scale", "1"}, {}, false, 640, 480},
      {{}, {}, false, 1280, 960},
      {{"--scale", "fit"}, {}, false, 1600, 1200},
      {{}, {}, true, 1000, 600},
      {{}, {}, true, 700, 900},
      {{}, {}, true, 333, 250},
      {{}, {"SDL_RENDER_DRIVER=software"}, true, 800, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << " x " << c.height << ", " << (c.options.empty() ? "" : c.options[1])
                 << " " << (c.environment.empty() ? "" : c.environment[0]));
    WindowProgram program(*server, c.options, c.environment);
    ASSERT_NE(program.window, 0u) << program.errors();
    if (c.resize) {
      runOn(*server, {"xdotool", "windowsize", std::to_string(program.window),
                      std::to_string(c.width), std::to_string(c.height)});
    }
    EXPECT_TRUE(showsExactly(*server, program.window, menuScreen()));
    WindowPicture picture;
    ASSERT_TRUE(server->capture(program.window, picture));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(program.errors(), "");
  }
}

TEST_F(Window, AfterABreakKeepsTheReportAndSaysHowToGoOn) {
  WindowProgram program(*server, {});
  ASSERT_NE(program.window, 0u) << program.errors();
  // A break at the first number prompt ends the program.
  program.keys({"1", "ctrl+Pause"});
  const HeadlessRun expected = runHeadless("type 1\ntype <Ctrl-Break>\n");
  ASSERT_EQ(expected.status, 1);
  EXPECT_TRUE(showsExactly(*server, program.window, expected.program->console.screen.bits));
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (server->title(program.window) == "fourstroke" && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->title(program.window), "fourstroke - press a key or close the window");
  EXPECT_EQ(program.errors(), expected.program->endReport + "\n");
  EXPECT_EQ(program.waitFor(0.3), -1) << "the window must wait for a key";
  program.keys({"space"});
  EXPECT_EQ(program.waitFor(20), 1);
}

// --setup: the window plays a lesson's set-up; a key pressed meanwhile comes after it. F10 at
// once would, mixed into the set-up, leave the rest of its keys on the menu.
TEST_F(Window, PlaysASetUpAndKeepsKeysPressedMeanwhileForAfterIt) {
  const char* setup = "bore=4&stroke=4&rod=8&io=-10&spark=-180&speed=3";
  WindowProgram program(*server, {"--setup", setup});
  ASSERT_NE(program.window, 0u) << program.errors();
  program.keys({"F10"});
  const HeadlessRun expected = runHeadless("type <F10>\nwait 200ms\nshot menu.pbm\n", false,
                                           setupKeys(std::get<LessonSetup>(parseSetup(setup))));
  EXPECT_NE(expected.program->ignitionAngle, 360) << "the set-up did not reach the spark";
  EXPECT_TRUE(showsExactly(*server, program.window, expected.shot("menu.pbm")));
  // And it stays: no key of the set-up comes after the menu.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(showsExactly(*server, program.window, expected.shot("menu.pbm"), 0));
  program.keys({"2"});
  EXPECT_EQ(program.waitFor(20), 0) << program.errors();

  // An engine that cannot run ends the set-up with the program's report, kept in the window.
  const char* tooShort = "bore=4&stroke=4&rod=1";
  WindowProgram failing(*server, {"--setup", tooShort});
  ASSERT_NE(failing.window, 0u) << failing.errors();
  const HeadlessRun report =
      runHeadless("", false, setupKeys(std::get<LessonSetup>(parseSetup(tooShort))));
  ASSERT_EQ(report.status, 1);
  EXPECT_TRUE(showsExactly(*server, failing.window, report.program->console.screen.bits));
  failing.keys({"space"});
  EXPECT_EQ(failing.waitFor(20), 1) << failing.errors();
}

// F11 is Step: the paused engine runs one step a press and pauses again, showing exactly the
// screen of the engine that ran as many steps; F12 says the slow motion it goes to.
TEST_F(Window, StepRunsThePausedEngineOneStepAPressAndF12SlowsIt) {
  WindowProgram program(*server, {"--scale", "1", "--setup", "bore=4&stroke=4&rod=8"});
  ASSERT_NE(program.window, 0u) << program.errors();
  std::string script = "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype  \n";
  constexpr int kSteps = 200;
  for (int i = 1; i <= kSteps; ++i) script += "steps 1\nshot " + std::to_string(i) + ".pbm\n";
  const HeadlessRun ran = runHeadless(script);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  program.keys({"F9"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Which step the pause came after: the first that shows what the window shows.
  WindowPicture paused;
  ASSERT_TRUE(server->capture(program.window, paused));
  int at = 0;
  for (int i = 1; i <= kSteps - 3 && at == 0; ++i) {
    const ScreenBits& bits = ran.shot(std::to_string(i) + ".pbm");
    if (expectedPicture(bits, paused.width, paused.height).pixels == paused.pixels) at = i;
  }
  ASSERT_NE(at, 0) << "the paused window shows none of the first steps";
  program.keys({"F11"});
  EXPECT_TRUE(showsExactly(*server, program.window, ran.shot(std::to_string(at + 1) + ".pbm")));
  program.keys({"F11", "F11"});
  EXPECT_TRUE(showsExactly(*server, program.window, ran.shot(std::to_string(at + 3) + ".pbm")));
  // And it stays paused there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(showsExactly(*server, program.window, ran.shot(std::to_string(at + 3) + ".pbm"), 0));
  program.keys({"F12", "F12"});
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (server->title(program.window).find("x1/4") == std::string::npos &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->title(program.window), "fourstroke - slow motion x1/4");
  program.keys({"F10", "2"});
  EXPECT_EQ(program.waitFor(20), 0) << program.errors();
}

// --diagram, fullscreen on a 16:9 display: the picture 4:3 at the left, exactly the screen, and
// the timing diagram in the rest, exactly as the diagram's own drawing for the program's
// record. FOURSTROKE_WINDOW_PICTURE=FILE.png keeps the window's picture (for the docs).
TEST(WindowDiagram, FullscreenShowsThePicture4By3AndTheDiagramBesideIt) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  XServer server(1920, 1080);
  ASSERT_TRUE(server.running());
  const char* engine = "bore=4&stroke=4&rod=8&io=10&ic=40&eo=40&ec=10&spark=10";
  WindowProgram program(server, {"--diagram", "--setup", engine});
  ASSERT_NE(program.window, 0u) << program.errors();
  // With no window manager under Xvfb, the whole display is made the window's by hand.
  runOn(server, {"xdotool", "windowmove", std::to_string(program.window), "0", "0"});
  runOn(server, {"xdotool", "windowsize", std::to_string(program.window), "1920", "1080"});
  std::string script;
  constexpr int kSteps = 200;
  for (int i = 1; i <= kSteps; ++i) script += "steps 1\nshot " + std::to_string(i) + ".pbm\n";
  const HeadlessRun ran =
      runHeadless(script, false, setupKeys(std::get<LessonSetup>(parseSetup(engine))));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  program.keys({"F9"});
  const WindowPlaces places = placeIn(1920, 1080, true);
  ASSERT_EQ(places.picture.w, 1440);
  ASSERT_GT(places.diagram.w, 400);
  // Which step the pause came after: the picture shows it; then the diagram must show its
  // record.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  WindowPicture shown;
  std::string failure = "no capture";
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(server.capture(program.window, shown)) << program.errors();
    ASSERT_EQ(shown.width, 1920);
    ASSERT_EQ(shown.height, 1080);
    int at = 0;
    for (int i = 1; i <= kSteps && at == 0; ++i) {
      const WindowPicture expected =
          expectedPicture(ran.shot(std::to_string(i) + ".pbm"), places.picture.w, places.picture.h);
      bool same = true;
      for (int y = 0; y < shown.height && same; ++y) {
        for (int x = 0; x < places.picture.w && same; ++x)
          same = shown.at(x, y) == expected.at(x, y);
      }
      if (same) at = i;
    }
    if (at == 0) {
      failure = "the picture shows none of the first steps";
    } else {
      const SDL_Rect& d = places.diagram;
      const DiagramBitmap diagram =
          rasteriseDiagram(ran.host->shotStates.at(std::to_string(at) + ".pbm"),
                           static_cast<float>(d.w) / static_cast<float>(kDiagramWidth));
      int differing = 0;
      for (int y = 0; y < shown.height; ++y) {
        for (int x = places.picture.w; x < shown.width; ++x) {
          const bool inside = x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h;
          const int dx = x - d.x;
          const int dy = y - d.y;
          const bool on = inside && dx < diagram.width && dy < diagram.height && diagram.at(dx, dy);
          if (shown.at(x, y) != (on ? 0xFFFFFFu : 0u)) ++differing;
        }
      }
      if (differing == 0) {
        failure.clear();
        break;
      }
      failure = std::to_string(differing) + " pixels of the diagram differ, after step " +
                std::to_string(at);
    }
    if (Clock::now() >= deadline) break;
  }
  EXPECT_EQ(failure, "") << "see the picture in " << fs::temp_directory_path();
  if (!failure.empty())
    writePpm((fs::temp_directory_path() / "window-diagram.ppm").string(), shown);
  if (const char* keep = std::getenv("FOURSTROKE_WINDOW_PICTURE")) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>((shown.width + 7) / 8) * shown.height);
    for (int y = 0; y < shown.height; ++y) {
      for (int x = 0; x < shown.width; ++x) {
        if (shown.at(x, y) != 0)
          rows[static_cast<std::size_t>(y) * ((shown.width + 7) / 8) + x / 8] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    EXPECT_EQ(writeFileBytes(keep, encodeBitmapPng(rows, shown.width, shown.height)), "");
  }
  program.keys({"F10", "2"});
  EXPECT_EQ(program.waitFor(20), 0) << program.errors();
}

// With --glow, the pixels of the title that F10 clears away pass through greys before the
// menu stands alone, in exactly two colours again.
TEST_F(Window, GlowFadesSwitchedOffPixelsToBlack) {
  WindowProgram program(*server, {"--scale", "1", "--glow"});
  ASSERT_NE(program.window, 0u) << program.errors();
  ASSERT_TRUE(showsExactly(*server, program.window, menuScreen()));
  const ScreenBits afterF10 = runHeadless("type <F10>\nshot menu.pbm\n").shot("menu.pbm");
  bool greySeen = false;
  // The fading lasts 150 ms; a test machine busy for all of it gets another try.
  for (int attempt = 0; attempt < 3 && !greySeen; ++attempt) {
    program.keys({"F10"});
    const auto until = Clock::now() + std::chrono::milliseconds(400);
    WindowPicture picture;
    while (!greySeen && Clock::now() < until && server->capture(program.window, picture)) {
      for (const std::uint32_t pixel : picture.pixels) {
        const std::uint32_t r = pixel >> 16;
        if (pixel != 0 && pixel != 0xFFFFFF && r == (pixel & 0xFF) && r == ((pixel >> 8) & 0xFF)) {
          greySeen = true;
          break;
        }
      }
    }
  }
  EXPECT_TRUE(greySeen);
  EXPECT_TRUE(showsExactly(*server, program.window, afterF10));
}

// Print Screen saves the window's picture in the pictures folder the desktop names and says so
// in the title for a few seconds; the program never sees the key. --record keeps the session.
TEST_F(Window, PrintScreenSavesThePictureAndRecordKeepsTheSession) {
  const fs::path home = fs::temp_directory_path() / ("fourstroke-home-" + std::to_string(getpid()));
  fs::create_directories(home / "config");
  fs::create_directories(home / "Shots");
  fs::create_directories(home / "Pictures");
  std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Shots\"\n";
  // Without xdg-user-dir the pictures go to ~/Pictures.
  const fs::path folder = home / (installed("xdg-user-dir") ? "Shots" : "Pictures");
  {
    WindowProgram program(
        *server, {"--record", (home / "session.gif").string()},
        {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string()});
    ASSERT_NE(program.window, 0u) << program.errors();
    ASSERT_TRUE(showsExactly(*server, program.window, menuScreen()));
    program.keys({"Print"});
    // The title until `done` says it is what is awaited, or `seconds` have passed.
    const auto titleOnceDone = [&](auto done, double seconds) {
      const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
      std::string title = server->title(program.window);
      while (!done(title) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        title = server->title(program.window);
      }
      return title;
    };
    const std::string notice = "fourstroke - picture saved as " + folder.string() + "/fourstroke-";
    const auto isNotice = [&](const std::string& title) { return title.rfind(notice, 0) == 0; };
    EXPECT_TRUE(isNotice(titleOnceDone(isNotice, 10))) << program.errors();
    const auto noticeSeen = Clock::now();
    const auto isPlain = [](const std::string& title) { return title == "fourstroke"; };
    EXPECT_EQ(titleOnceDone(isPlain, 10), "fourstroke");
    EXPECT_GE(Clock::now() - noticeSeen, std::chrono::seconds(2)) << "the notice stays a while";
    // The menu did not take the key: it shows as before, and 2 still ends the program.
    EXPECT_TRUE(showsExactly(*server, program.window, menuScreen()));
    program.keys({"2"});
    EXPECT_EQ(program.waitFor(20), 0);
    EXPECT_EQ(program.errors(), "");
  }
  std::vector<fs::path> pictures;
  for (const auto& entry : fs::directory_iterator(folder)) pictures.push_back(entry.path());
  ASSERT_EQ(pictures.size(), 1u);
  const std::string name = pictures[0].filename().string();
  EXPECT_EQ(name.size(), std::string("fourstroke-YYYYMMDD-HHMMSS.png").size()) << name;
  const PngFile picture = readPng(pictures[0].string());
  ASSERT_EQ(picture.error, "");
  EXPECT_EQ(picture.picture, viewPicture(menuScreen()));

  const GifFile session = readGif((home / "session.gif").string());
  ASSERT_EQ(session.error, "");
  ASSERT_FALSE(session.frames.empty());
  EXPECT_EQ(session.frames.back(), viewPicture(menuScreen()));
  EXPECT_GT(session.totalDelayCs(), 100);  // the notice alone lasted 4 s
  fs::remove_all(home);
}

// The session runs on as if nothing were recorded, and ends with the status of a failed output,
// 2, as the headless host's does.
TEST_F(Window, ARecordingThatCannotBeWrittenIsSaidAndEndsWithTheStatusOfAFailedOutput) {
  WindowProgram program(*server, {"--record", "/nonexistent/session.gif"});
  ASSERT_NE(program.window, 0u) << program.errors();
  program.keys({"2"});
  EXPECT_EQ(program.waitFor(20), 2);
  EXPECT_EQ(program.errors(),
            "fourstroke: cannot write '/nonexistent/session.gif': No such file or directory\n");
}

// The names in `folder`, hidden ones (a temporary file left behind) included.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A recording cut short, by any signal that ends a process or by the X server going away, is
// finished as a whole, shorter GIF, and said; the status is the signal's, or 1 as Xlib ends a
// program whose display is gone; no temporary file stays.
TEST(WindowRecording, IsFinishedWholeWhenASignalOrALostDisplayEndsTheSession) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  const HeadlessRun broken = runHeadless("type 1\ntype <Ctrl-Break>\n");
  struct Case {
    std::string what;
    std::vector<std::string> keys;  // typed first
    int signal;                     // 0: the X server goes away instead
    int status;
    std::string cause;
    const ScreenBits* last;  // the recording's last frame
  };
  std::vector<Case> cases;
  for (const auto& [number, name] : fourstroke::testing::kEndingSignals) {
    cases.push_back({std::string(name) + " on the menu",
                     {},
                     number,
                     128 + number,
                     std::string("stopped by ") + name,
                     &menuScreen()});
  }
  cases.insert(
      cases.end(),
      {
          {"SIGTERM on the final screen after a break",
           {"1", "ctrl+Pause"},
           SIGTERM,
           128 + SIGTERM,
           "stopped by SIGTERM",
           &broken.program->console.screen.bits},
          {"the X server gone", {}, 0, 1, "the connection to the display was lost", &menuScreen()},
      });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir.path("session.gif");
    XServer display(1024, 768);
    ASSERT_TRUE(display.running());
    WindowProgram program(display, {"--record", file});
    ASSERT_NE(program.window, 0u) << program.errors();
    ASSERT_TRUE(showsExactly(display, program.window, menuScreen()));
    if (!c.keys.empty()) program.keys(c.keys);
    ASSERT_TRUE(showsExactly(display, program.window, *c.last));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (c.signal == 0) {
      display.stop();
    } else {
      program.signal(c.signal);
    }
    EXPECT_EQ(program.waitFor(20), c.status) << program.errors();
    const std::string said = "fourstroke: " + c.cause + "; '" + file + "' holds the ";
    EXPECT_NE(program.errors().find(said), std::string::npos) << program.errors();
    const GifFile session = readGif(file);
    ASSERT_EQ(session.error, "");
    ASSERT_FALSE(session.frames.empty());
    EXPECT_EQ(session.frames.back(), viewPicture(*c.last));
    EXPECT_GE(session.totalDelayCs(), 30);
    EXPECT_EQ(namesIn(dir.path("")), std::vector<std::string>{"session.gif"});
  }
}

// A second signal ends the window at once: the old file stays under the name, and no temporary
// file. The two come while the window is stopped, so both are there before it can act on the
// first; they differ, since two of one kind pending at once are one.
TEST(WindowRecording, ASecondSignalEndsAtOnceAndLeavesTheOldFileAndNoTemporaryOne) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  TempDir dir;
  const std::string file = dir.path("session.gif");
  std::ofstream(file) << "old";
  XServer display(1024, 768);
  ASSERT_TRUE(display.running());
  WindowProgram program(display, {"--record", file});
  ASSERT_NE(program.window, 0u) << program.errors();
  ASSERT_TRUE(showsExactly(display, program.window, menuScreen()));
  program.signal(SIGSTOP);
  program.signal(SIGHUP);
  program.signal(SIGTERM);
  program.signal(SIGCONT);
  const int status = program.waitFor(20);
  EXPECT_TRUE(status == 128 + SIGHUP || status == 128 + SIGTERM) << status << program.errors();
  EXPECT_EQ(readFileBytes(file), "old");
  EXPECT_EQ(namesIn(dir.path("")), std::vector<std::string>{"session.gif"});
}

// A display of a classroom projector: the default window would stick out, so it fits instead.
TEST(WindowOnASmallDisplay, FitsTheDisplayAndSaysSoWhenAScaleDoesNot) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  XServer small(1024, 768);
  ASSERT_TRUE(small.running());
  struct Case {
    std::vector<std::string> options;
    int width;
    int height;
    bool note;
  };
  for (const Case& c :
       {Case{{}, 1024, 768, false}, Case{{"--scale", "3"}, 1024, 768, true},
        Case{{"--scale", "1"}, 640, 480, false}, Case{{"--scale", "fit"}, 1024, 768, false}}) {
    WindowProgram program(small, c.options);
    ASSERT_NE(program.window, 0u) << program.errors();
    EXPECT_TRUE(showsExactly(small, program.window, menuScreen()));
    WindowPicture picture;
    ASSERT_TRUE(small.capture(program.window, picture));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    // One note, once the size has settled (here, with no window manager to give a frame, when
    // the time for one is up), with the window's real size.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (c.note && program.errors().empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string note = c.note ? "fourstroke: --scale " + c.options.back() +
                                          " does not fit the display; the window is " +
                                          std::to_string(c.width) + " x " +
                                          std::to_string(c.height) + "\n"
                                    : "";
    EXPECT_EQ(program.errors(), note);
  }
}

// The window's size for a scale on a display's usable area, with the window manager's frame.
TEST(WindowSize, FitsTheUsableAreaWithItsFrameAt4By3) {
  struct Case {
    int scale;
    WindowSize usable;
    FrameBorders frame;
    WindowSize expected;
  };
  const Case cases[] = {
      {2, {1920, 1050}, {30, 2, 2, 2}, {1280, 960}},   // fits as asked
      {2, {1024, 740}, {28, 1, 1, 1}, {948, 711}},     // a projector with a panel: 4:3, smaller
      {2, {1024, 768}, {}, {1024, 768}},               // no frame: the whole display
      {3, {1920, 1050}, {30, 2, 2, 2}, {1356, 1017}},  // too large: the largest that fits
      {0, {1600, 1200}, {}, {1600, 1200}},             // fit
      {0, {2560, 1080}, {40, 0, 0, 0}, {1384, 1038}},  // a wide display: the height decides
      {1, {300, 200}, {}, {320, 240}},                 // never below the smallest window
  };
  for (const Case& c : cases) {
    const WindowSize size = fitWindow(c.scale, c.usable, c.frame);
    EXPECT_EQ(size, c.expected) << "scale " << c.scale << " on " << c.usable.width << " x "
                                << c.usable.height << ": " << size.width << " x " << size.height;
    EXPECT_EQ(size.width * 3, size.height * 4);
  }
}

// The afterglow's levels: a pixel switched off at 0 fades linearly to black over 150 ms, the
// fading area is drawn 30 times a second until the fading is over, and then nothing is owed.
TEST(Afterglow, APixelSwitchedOffFadesToBlackIn150Ms) {
  Afterglow glow;
  ScreenBits lit{};
  lit[10 * kBytesPerRow + 1] = 0x80;  // pixel (8, 10)
  const ScreenBits dark{};
  const PixelRect pixel{8, 10, 1, 1};
  glow.frameShown(dark, lit, pixel, 0);
  EXPECT_TRUE(glow.fading().empty()) << "switching on does not fade";
  EXPECT_EQ(glow.drawnAt(0), kNoDeadline);
  glow.frameShown(lit, dark, pixel, 1'000'000);
  EXPECT_EQ(glow.fading(), pixel);
  struct Case {
    Micros age;
    int level;
  };
  for (const Case& c :
       {Case{0, 255}, Case{75'000, 127}, Case{149'000, 1}, Case{150'000, 0}, Case{400'000, 0}}) {
    EXPECT_EQ(glow.level(8, 10, 1'000'000 + c.age), c.level) << c.age;
  }
  EXPECT_EQ(glow.level(9, 10, 1'000'000), 0) << "a pixel that never switched off";
  Micros t = 1'000'000;
  int steps = 0;
  for (Micros next; (next = glow.drawnAt(t)) != kNoDeadline; t = next) ++steps;
  EXPECT_EQ(t, 1'150'000) << "the last step draws the end of the fading";
  EXPECT_EQ(steps, 5);  // every 33.3 ms
  EXPECT_TRUE(glow.fading().empty());
}

}  // namespace
}  // namespace fourstroke::testing
