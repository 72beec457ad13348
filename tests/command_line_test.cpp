// The fourstroke command line and the headless script, through the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command in `directory` and collects what it prints.
Outcome runCommand(const fs::path& directory, const std::string& command) {
  const std::string full = "cd '" + directory.string() + "' && " + command + " 2>&1";
  Outcome outcome;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  const int raw = pclose(pipe);
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return outcome;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() /
                ("fourstroke-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(::getpid()));
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }
  Outcome headless(const std::string& script) {
    std::ofstream(directory / "script.txt") << script;
    return runCommand(directory, std::string("'") + FOURSTROKE_BINARY + "' --headless script.txt");
  }
  fs::path directory;
};

TEST_F(CommandLine, ShotScreenAndTonesFiles) {
  const Outcome outcome = headless(
      "# the title\nshot title.png\n\nshot title.pbm\nscreen title.txt\n"
      "tones tones.txt\n");
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  const std::string png = readFile(directory / "title.png");
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const std::string pbm = readFile(directory / "title.pbm");
  ASSERT_EQ(pbm.size(), 11u + 16000u);
  EXPECT_EQ(pbm.substr(0, 11), "P4\n640 200\n");
  EXPECT_EQ(static_cast<unsigned char>(pbm[11 + 79]), 0xFF);  // top right: background
  const std::string text = readFile(directory / "title.txt");
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_EQ(line.size(), 80u);  // the title screen has no "▒" cells
  }
  EXPECT_EQ(count, 25);
  EXPECT_EQ(text.substr(0, 24), "ENGINE ANIMATION PROGRAM");
  EXPECT_EQ(readFile(directory / "tones.txt"), "");
}

TEST_F(CommandLine, ScriptFromStandardInput) {
  std::ofstream(directory / "script.txt") << "type 2\n";
  EXPECT_EQ(
      runCommand(directory, std::string("'") + FOURSTROKE_BINARY + "' --headless - < script.txt")
          .status,
      0);
}

TEST_F(CommandLine, BadScriptLinesAreRefusedBeforeAnythingRuns) {
  const struct {
    std::string script;
    std::string message;
  } cases[] = {
      {"shot a.png\njump 3\n", "script line 2: unknown command 'jump'"},
      {"type <F11>\n", "script line 1: unknown key <F11>"},
      {"type <Enter\n", "script line 1: '<' without '>'"},
      {"\n\nwait 3 minutes\n", "script line 3: wait needs a duration"},
      {"wait 2\n", "script line 1: wait needs a duration"},
      {"steps many\n", "script line 1: steps needs a whole number"},
      {"shot a.jpg\n", "script line 1: shot writes a .png or a .pbm file"},
      {"screen\n", "script line 1: screen needs a file name"},
      {"type\n", "script line 1: type needs the keys"},
      // Nothing runs for days, and a file name is not cut short at a NUL.
      {"wait 1e15ms\n", "script line 1: wait lasts at most 24 hours of virtual time"},
      {"steps 9223372036854775807\n", "script line 1: steps asks for at most 1000000000 steps"},
      {std::string("screen a\0.txt\n", 14),
       "script line 1: screen: a file name cannot hold control characters, not 'a\\x00.txt'"},
      {"record cycle.gif 0s\n", "script line 1: record needs a duration above zero"},
      {"record cycle.gif -2s\n", "script line 1: record needs a duration above zero"},
      {"record cycle.gif\n", "script line 1: record needs a file name and a duration"},
      {"record cycle.png 2s\n", "script line 1: record writes a .gif file"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = headless("screen ran.txt\n" + c.script);
    EXPECT_EQ(outcome.status, 2) << c.script;
    // Line numbers count the extra first line.
    std::string message = c.message;
    message.replace(12, 1, std::to_string(std::stoi(message.substr(12, 1)) + 1));
    EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
    EXPECT_FALSE(fs::exists(directory / "ran.txt")) << c.script;
    EXPECT_FALSE(fs::exists(directory / "a")) << c.script;
  }
}

TEST_F(CommandLine, AnErrorLineIsOneShortLineWithControlBytesEscaped) {
  const Outcome outcome = headless("\x1b]0;title\x07\x1b[2J" + std::string(1'000'000, 'x') + "\n");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
  EXPECT_LT(outcome.output.size(), 300u) << outcome.output;
  EXPECT_EQ(outcome.output.find('\x1b'), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("unknown command '\\x1b]0;title\\x07\\x1b[2Jxxx"),
            std::string::npos)
      << outcome.output;
}

TEST_F(CommandLine, AScriptThatCannotBeReadWholeIsRefusedInOneLine) {
  const std::string binary = std::string("'") + FOURSTROKE_BINARY + "' --headless ";
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"/proc/self/mem", "cannot read the script '/proc/self/mem': "},
      {"- <&-", "cannot read the script from standard input: "},
      {"- < .", "cannot read the script from standard input: Is a directory"},
      {".", "cannot read the script '.': Is a directory"},
      {"missing.txt", "cannot read the script 'missing.txt': No such file or directory"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runCommand(directory, binary + c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    EXPECT_EQ(outcome.output.rfind("fourstroke: " + c.message, 0), 0u) << outcome.output;
    EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define FOURSTROKE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOURSTROKE_ASAN 1
#endif
#endif

// The most memory `fourstroke --headless SCRIPT` held at once, in bytes, as the kernel counts
// it; with `throughPipe`, the script comes through a pipe to standard input.
long long peakMemoryBytes(const fs::path& script, bool throughPipe) {
  const std::string binary = FOURSTROKE_BINARY;
  const std::string command = throughPipe
                                  ? "cat '" + script.string() + "' | '" + binary + "' --headless -"
                                  : "'" + binary + "' --headless '" + script.string() + "'";
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};  // the largest of the shell, cat and fourstroke
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss * 1024LL;
}

TEST_F(CommandLine, AScriptCostsAboutItsOwnSizeInMemory) {
#ifdef FOURSTROKE_ASAN
  GTEST_SKIP() << "the sanitizer's own memory hides the script's";
#endif
  // Refused at its last line, so that only reading and checking the script is measured.
  constexpr std::size_t kBytes = 16 << 20;
  std::ofstream(directory / "small.txt") << "type <F11>\n";
  std::string keys = "type " + std::string(kBytes, '1') + "<F11>\n";
  std::ofstream(directory / "keys.txt") << keys;
  std::string steps;
  while (steps.size() < kBytes) steps += "steps 0\n";
  std::ofstream(directory / "steps.txt") << steps + "steps -1\n";
  for (const bool throughPipe : {false, true}) {
    const long long baseline = peakMemoryBytes(directory / "small.txt", throughPipe);
    ASSERT_GT(baseline, 0);
    for (const char* script : {"keys.txt", "steps.txt"}) {
      const long long peak = peakMemoryBytes(directory / script, throughPipe);
      // At most three times the script's size: read once, held once, and room to spare.
      EXPECT_LT(peak - baseline, static_cast<long long>(3 * kBytes))
          << script << (throughPipe ? " through a pipe" : "");
    }
  }
}

TEST_F(CommandLine, ABreakEndsWithStatusOneAndTheReport) {
  const Outcome outcome = headless("type 1\ntype <Ctrl-Break>\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.output.find("*Break*"), std::string::npos);
}

// --setup plays a lesson's set-up before the script; the script starts on the running engine.
TEST_F(CommandLine, SetupPlaysALessonBeforeTheScript) {
  std::ofstream(directory / "script.txt") << "screen s.txt\n";
  const std::string binary = std::string("'") + FOURSTROKE_BINARY + "'";
  for (const char* command :
       {" --headless --setup 'bore=4&stroke=4&rod=8&spark=-20&io=30' script.txt",
        " --headless script.txt --setup 'https://school.example/index.html#spark=-20&bore=4&"
        "stroke=4&rod=8&io=30&embed'"}) {
    const Outcome outcome = runCommand(directory, binary + command);
    ASSERT_EQ(outcome.status, 0) << command << "\n" << outcome.output;
    EXPECT_EQ(outcome.output, "") << command;
    const std::string text = readFile(directory / "s.txt");
    EXPECT_NE(text.find("IGN:  20  ATDC"), std::string::npos) << command << "\n" << text;
    EXPECT_NE(text.find("IO:  30 BTDC"), std::string::npos) << command << "\n" << text;
  }
  // A set-up that cannot be played is refused with its parameter named, and nothing runs.
  fs::remove(directory / "s.txt");
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {"--headless --setup 'bore=4&stroke=4&rod=8&ec=95' script.txt", "--setup: ec=95: "},
           {"--headless --setup 'bore=4&stroke=4' script.txt", "--setup: a set-up needs bore"},
           {"--setup 'bore=4q&stroke=4&rod=8'", "--setup: bore=4q: '4q' is not a number"},
           {"--headless --setup", "--setup needs a set-up"},
           {"--headless --setup 'bore=4&stroke=4&rod=8'", "--headless needs a script"},
           {"--headless --setup embed --setup '' script.txt", "--setup is given twice"},
           {"--setup 'bore=4&stroke=4&rod=8' --headless script.txt", "--headless comes first"},
       }) {
    const Outcome outcome = runCommand(directory, binary + " " + arguments);
    EXPECT_EQ(outcome.status, 2) << arguments;
    EXPECT_EQ(outcome.output.rfind("fourstroke: " + message, 0), 0u) << arguments << "\n"
                                                                     << outcome.output;
    EXPECT_FALSE(fs::exists(directory / "s.txt")) << arguments;
  }
}

TEST_F(CommandLine, OptionsAndUsage) {
  const std::string binary = std::string("'") + FOURSTROKE_BINARY + "'";
  const Outcome help = runCommand(directory, binary + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--headless SCRIPT"), std::string::npos);
  EXPECT_NE(help.output.find("--setup SETUP"), std::string::npos);
  EXPECT_NE(help.output.find("--record FILE.gif"), std::string::npos);
  EXPECT_NE(help.output.find("Print Screen"), std::string::npos);
  const Outcome version = runCommand(directory, binary + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("fourstroke ", 0), 0u);
  for (const char* bad :
       {"--frobnicate", "--scale", "--scale 0", "--headless", "--headless a b",
        "--headless missing-script.txt", "--headless .", "--record", "--record session.png"}) {
    EXPECT_EQ(runCommand(directory, binary + " " + bad).status, 2) << bad;
  }
}

TEST_F(CommandLine, AFileThatCannotBeWrittenIsNamedWithItsLineAndTheRestRuns) {
  const Outcome outcome = headless(
      "shot none/a.png\npicture none/p.png\nscreen s.txt\nrecord none/r.gif 100ms\n"
      "tones none/t.wav\ntones none/t.txt\nrecord r.gif 100ms\ntones t.wav\n");
  EXPECT_EQ(outcome.status, 2);
  for (const char* warning :
       {"script line 1: cannot write none/a.png: No such file or directory\n",
        "script line 2: cannot write none/p.png: No such file or directory\n",
        "script line 4: cannot write none/r.gif: No such file or directory\n",
        "script line 5: cannot write none/t.wav: No such file or directory\n",
        "script line 6: cannot write none/t.txt: No such file or directory\n"}) {
    EXPECT_NE(outcome.output.find(warning), std::string::npos) << warning << outcome.output;
  }
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 5) << outcome.output;
  // Nothing else is lost: the other files are written, and time passed as the script said.
  EXPECT_TRUE(fs::exists(directory / "s.txt"));
  EXPECT_TRUE(fs::exists(directory / "r.gif"));
  EXPECT_EQ(fs::file_size(directory / "t.wav"), 44u + 2 * 8'820u);  // 200 ms at 44100 Hz
}

TEST_F(CommandLine, NoDisplayPointsToHeadless) {
  const Outcome outcome =
      runCommand(directory, std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '") +
                                FOURSTROKE_BINARY + "' --mute");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.output.find("--headless"), std::string::npos) << outcome.output;
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
}

}  // namespace
