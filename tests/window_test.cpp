// The desktop window under a real X server (Xvfb): it opens, takes keys, and ends cleanly.
// Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool installed(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `body` in a shell on a fresh X server, with $BIN the program; returns what it printed.
std::string onXServer(const std::string& body) {
  const std::string command = "BIN='" FOURSTROKE_BINARY
                              "' timeout 60 xvfb-run -a -s '-screen 0 "
                              "1600x1200x24' sh -c '" +
                              body + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Starts the program and waits until its window is there and has the keyboard focus. In a
// sanitizer build the leak check covers the program's own code; what the desktop-bus and
// OpenGL libraries behind SDL keep to the end is suppressed (tests/lsan_system_libraries.supp).
const std::string kStart =
    "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 "
    "LSAN_OPTIONS=suppressions=" FOURSTROKE_LSAN_SUPPRESSIONS
    ":print_suppressions=0 "
    "\"$BIN\" --mute & pid=$!; "
    "timeout 20 xdotool search --sync --name \"^fourstroke$\" windowfocus --sync >/dev/null; "
    "sleep 0.5; ";

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("xvfb-run") || !installed("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
  }
};

TEST_F(Window, OpensTakesKeysAndEndsOnTheMenuChoice) {
  // F10 clears the screen and shows the menu; x asks again; 2 ends the program.
  const std::string output =
      onXServer(kStart + "xdotool key F10 x 2; wait $pid; echo \"status=$?\"");
  EXPECT_NE(output.find("status=0"), std::string::npos) << output;
}

TEST_F(Window, QuitEndsTheProgramCleanlyOnAnyScreen) {
  // Into the parameter prompt, then the quit request that closing the window sends.
  const std::string output = onXServer(
      kStart + "xdotool key 1 4; sleep 0.3; kill -TERM $pid; wait $pid; echo \"status=$?\"");
  EXPECT_NE(output.find("status=0"), std::string::npos) << output;
}

}  // namespace
