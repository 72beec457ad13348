// The fourstroke command line and the headless script, through the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "file_readers.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using fourstroke::testing::GifOutline;
using fourstroke::testing::kEndingSignals;
using fourstroke::testing::killChild;
using fourstroke::testing::outlineGif;
using fourstroke::testing::readPng;
using fourstroke::testing::waitForChild;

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

// `fourstroke --headless script.txt` in `directory`, running on while the test reads its
// standard error line by line and signals it.
class HeadlessChild {
 public:
  HeadlessChild(const fs::path& directory, const std::string& script) {
    std::ofstream(directory / "script.txt") << script;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      fourstroke::testing::defaultEndingSignals();
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
      if (chdir(directory.c_str()) != 0) _exit(127);
      execl(FOURSTROKE_BINARY, FOURSTROKE_BINARY, "--headless", "script.txt",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    errors_ = fds[0];
  }
  ~HeadlessChild() {
    if (pid_ > 0 && status_ < 0) killChild(pid_);
    if (errors_ >= 0) close(errors_);
  }
  HeadlessChild(const HeadlessChild&) = delete;
  HeadlessChild& operator=(const HeadlessChild&) = delete;

  // The next line of its standard error within `seconds`, without the newline; "" if none came.
  std::string line(double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{errors_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[4096];
      const ssize_t n = read(errors_, buffer, sizeof buffer);
      if (n <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool running() const { return pid_ > 0 && status_ < 0 && kill(pid_, 0) == 0; }
  void signal(int number) const { kill(pid_, number); }
  // Its exit status (128 + the signal's number when a signal ended it), once it has ended
  // within a minute; if it has not, it is killed and the status is SIGKILL's.
  int status() {
    if (status_ < 0) {
      status_ = waitForChild(pid_, 60);
      if (status_ < 0) {
        killChild(pid_);
        status_ = 128 + SIGKILL;
      }
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int errors_ = -1;
  int status_ = -1;
  std::string pending_;
};

// The names in `directory`, the hidden ones (a temporary file left behind) included.
std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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

// Every message shows what it quotes the same way: control bytes as \xNN, never raw, whichever
// option or command it comes from.
TEST_F(CommandLine, EveryMessageEscapesWhatItQuotesTheSameWay) {
  const std::string binary = std::string("'") + FOURSTROKE_BINARY + "'";
  const struct {
    const char* arguments;  // for sh: printf makes the control bytes
    const char* said;
  } cases[] = {
      {"\"--fr$(printf '\\033]0;t\\007')\"", "fourstroke: unknown option '--fr\\x1b]0;t\\x07'\n"},
      {"--scale \"$(printf '9\\033[2J')\"",
       "fourstroke: --scale takes a whole number from 1 to 8 or fit, not '9\\x1b[2J'\n"},
      {"--record \"$(printf 'a\\033[2J.gif')\"",
       "fourstroke: --record: a file name cannot hold control characters, not 'a\\x1b[2J.gif'\n"},
      {"--setup \"bore=$(printf '\\033[2J')&stroke=4&rod=8\"",
       "fourstroke: --setup: bore=\\x1b[2J: '\\x1b[2J' holds a character"},
      {"--headless \"$(printf 'n\\033[2J')\"", "fourstroke: cannot read the script 'n\\x1b[2J': "},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runCommand(directory, binary + " " + c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments;
    EXPECT_EQ(outcome.output.rfind(c.said, 0), 0u) << c.arguments << "\n" << outcome.output;
    EXPECT_EQ(outcome.output.find_first_of("\x1b\x07"), std::string::npos) << c.arguments;
  }
}

// The options the manual page's OPTIONS section describes, in its order: the tags of its .TP
// paragraphs with the troff markup taken out ("--scale N", "--help", "--version").
std::vector<std::string> manualPageOptions(const std::string& page) {
  std::vector<std::string> options;
  std::istringstream lines(page);
  bool inOptions = false;
  bool tag = false;  // the line after .TP
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH ")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (tag && (line.starts_with(".B ") || line.starts_with(".BI "))) {
      std::string plain;
      for (std::size_t i = line.find(' ') + 1; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) {
          plain += '-';
          ++i;
        } else if (line.compare(i, 2, "\\f") == 0) {
          i += 2;  // a font change: \fB, \fI, \fR
        } else if (line[i] != '"' && !(line[i] == ' ' && plain.ends_with(' '))) {
          plain += line[i];
        }
      }
      for (std::size_t start = 0;;) {
        const std::size_t comma = plain.find(", ", start);
        options.push_back(plain.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
    }
    tag = line == ".TP";
  }
  return options;
}

// Every option of the table that --help prints is in the manual page, and the page describes
// no other, in the same order.
TEST(CommandLineOptions, AreTheManualPagesOptions) {
  std::vector<std::string> table;
  for (const fourstroke::CommandLineEntry& entry : fourstroke::kCommandLine) {
    if (entry.kind != fourstroke::CommandLineEntry::Kind::key) {
      table.push_back(fourstroke::entryLabel(entry));
    }
  }
  const std::string page = readFile(fs::path(FOURSTROKE_SOURCE_DIR) / "data/fourstroke.1.in");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(manualPageOptions(page), table);
}

TEST_F(CommandLine, AFileThatCannotBeWrittenIsNamedWithItsLineAndTheRestRuns) {
  const Outcome outcome = headless(
      "shot none/a.png\npicture none/p.png\nscreen s.txt\nrecord none/r.gif 100ms\n"
      "tones none/t.wav\ntones none/t.txt\nrecord r.gif 100ms\ntones t.wav\n");
  EXPECT_EQ(outcome.status, 2);
  for (const char* warning :
       {"fourstroke: script.txt:1: cannot write 'none/a.png': No such file or directory\n",
        "fourstroke: script.txt:2: cannot write 'none/p.png': No such file or directory\n",
        "fourstroke: script.txt:4: cannot write 'none/r.gif': No such file or directory\n",
        "fourstroke: script.txt:5: cannot write 'none/t.wav': No such file or directory\n",
        "fourstroke: script.txt:6: cannot write 'none/t.txt': No such file or directory\n"}) {
    EXPECT_NE(outcome.output.find(warning), std::string::npos) << warning << outcome.output;
  }
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 5) << outcome.output;
  // Nothing else is lost: the other files are written, and time passed as the script said.
  EXPECT_TRUE(fs::exists(directory / "s.txt"));
  EXPECT_TRUE(fs::exists(directory / "r.gif"));
  EXPECT_EQ(fs::file_size(directory / "t.wav"), 44u + 2 * 8'820u);  // 200 ms at 44100 Hz
}

// The engine running, as the recordings and writes below need it: pictures that change, and a
// click in the tone log.
constexpr const char* kRunningEngine =
    "type 1\ntype 4<Enter>4<Enter>8<Enter>\ntype <Space>\nsteps 80\n";

// Steps that cannot run, because the program waits for a key or has ended, are said and make
// the status 2, as a file not written does.
TEST_F(CommandLine, StepsThatCannotRunAreAFailureInTheExitStatus) {
  const struct {
    std::string script;
    int status;
    const char* said;
  } cases[] = {
      {"steps 5\n", 2,
       "fourstroke: script.txt:1: steps: the program is waiting for a key, not running the engine; "
       "5 steps not run\n"},
      {"type 2\nsteps 5\n", 2, "fourstroke: script.txt:2: steps: the program has ended\n"},
      {std::string(kRunningEngine) + "steps 5\n", 0, ""},
  };
  for (const auto& c : cases) {
    const Outcome outcome = headless(c.script);
    EXPECT_EQ(outcome.status, c.status) << c.script;
    EXPECT_EQ(outcome.output, c.said) << c.script;
  }
}

// Each signal that ends a process, during a record: the GIF is finished there, whole, with the
// delays so far, the interruption is said, the status is the signal's, and no temporary file
// stays. A write that failed before it was said when it happened, while the record still ran.
TEST_F(CommandLine, ASignalDuringARecordFinishesItAsAWholeShorterGif) {
  fs::create_symlink("/dev/full", directory / "full.png");
  for (const auto& [number, signalName] : kEndingSignals) {
    const std::string name = signalName;
    SCOPED_TRACE(name);
    fs::remove(directory / "long.gif");
    HeadlessChild child(directory, std::string(kRunningEngine) +
                                       "shot full.png\nrecord long.gif 86400s\nshot after.png\n");
    EXPECT_EQ(child.line(),
              "fourstroke: script.txt:5: cannot write 'full.png': "
              "No space left on device");
    EXPECT_TRUE(child.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.signal(number);
    const std::string note = child.line();
    EXPECT_EQ(child.status(), 128 + number);
    const std::string start =
        "fourstroke: script.txt:6: record: stopped by " + name + "; 'long.gif' holds the ";
    ASSERT_EQ(note.rfind(start, 0), 0u) << note;
    ASSERT_EQ(note.substr(note.size() - 11), " s recorded") << note;
    const double seconds = std::stod(note.substr(start.size()));
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, 86'400.0);
    const GifOutline gif = outlineGif((directory / "long.gif").string());
    EXPECT_EQ(gif.error, "");
    EXPECT_GT(gif.frames, 1);
    EXPECT_NEAR(static_cast<double>(gif.totalDelayCs) * 0.01, seconds, 0.0101);
    const std::string bytes = readFile(directory / "long.gif");
    EXPECT_EQ(bytes.substr(bytes.empty() ? 0 : bytes.size() - 1), ";");  // the GIF's end
    EXPECT_EQ(child.line(1), "");  // and nothing more: the rest of the script does not run
    EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"full.png", "long.gif", "script.txt"}));
  }
}

// A second signal ends at once: the old file stays under the name, and no temporary file. The
// two come while the run is stopped, so both are there before it can act on the first; they
// differ, since two of one kind pending at once are one. Either's status is the run's.
TEST_F(CommandLine, ASecondSignalEndsAtOnceAndLeavesTheOldFileAndNoTemporaryOne) {
  for (const auto& [first, second] : {std::pair{SIGINT, SIGTERM}, std::pair{SIGHUP, SIGUSR1}}) {
    SCOPED_TRACE(first);
    std::ofstream(directory / "long.gif") << "old";
    HeadlessChild recording(directory, std::string(kRunningEngine) + "record long.gif 86400s\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recording.signal(SIGSTOP);
    recording.signal(first);
    recording.signal(second);
    recording.signal(SIGCONT);
    const int status = recording.status();
    EXPECT_TRUE(status == 128 + first || status == 128 + second) << status;
    EXPECT_EQ(readFile(directory / "long.gif"), "old");
    EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"long.gif", "script.txt"}));
  }
}

// A pipe whose reader has gone is a write failure like a full disk: each write into it is said
// in the one form, the rest of the script runs, and the status is 2.
TEST_F(CommandLine, AClosedPipeIsAWriteFailureAndTheRestOfTheScriptRuns) {
  std::string script;
  for (int i = 0; i < 200; ++i) script += "screen /dev/stdout\n";
  script += "shot after-pipe.png\n";
  std::ofstream(directory / "script.txt") << script;
  const Outcome outcome =
      runCommand(directory, "{ '" FOURSTROKE_BINARY
                            "' --headless script.txt 2>errors.txt; echo $? >status.txt; }"
                            " | head -c 10 >/dev/null");
  EXPECT_EQ(readFile(directory / "status.txt"), "2\n");
  const std::string errors = readFile(directory / "errors.txt");
  std::istringstream lines(errors);
  int said = 0;
  for (std::string line; std::getline(lines, line); ++said) {
    EXPECT_NE(line.find(": cannot write '/dev/stdout': Broken pipe"), std::string::npos) << line;
  }
  EXPECT_GT(said, 0) << errors;
  EXPECT_EQ(readPng((directory / "after-pipe.png").string()).error, "");
}

// Sets `file`'s times `seconds` into the past, as a file left that long ago.
void age(const fs::path& file, int seconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  const timeval then{now.tv_sec - seconds, 0};
  const timeval times[2] = {then, then};
  lutimes(file.c_str(), times);
}

bool isTemporaryOf(const std::string& entry, const std::string& name) {
  return entry.starts_with("." + name + ".") && entry.ends_with(".part");
}

// A run killed while it records (SIGKILL, which nothing can catch) leaves its temporary file;
// the next run that writes the same name removes it once it is a minute old, and says so once.
TEST_F(CommandLine, AStaleTemporaryFileIsRemovedByTheNextRunThatWritesTheName) {
  {
    HeadlessChild killed(directory, std::string(kRunningEngine) + "record long.gif 86400s\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.status(), 128 + SIGKILL);
  }
  std::string left;
  for (const std::string& name : namesIn(directory)) {
    if (isTemporaryOf(name, "long.gif")) left = name;
  }
  ASSERT_NE(left, "") << "the killed run left no temporary file";
  // Fresh, it may be a live writer's: a run that writes the name leaves it.
  Outcome outcome = headless("record long.gif 100ms\n");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(fs::exists(directory / left));
  age(directory / left, 120);
  // Another name leaves it too.
  outcome = headless("record other.gif 100ms\n");
  EXPECT_EQ(outcome.output, "");
  EXPECT_TRUE(fs::exists(directory / left));
  outcome = headless("record long.gif 100ms\nrecord long.gif 100ms\n");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(outcome.output, "fourstroke: script.txt:1: removed the temporary file '" + left +
                                "' that an interrupted run left\n");
  EXPECT_EQ(namesIn(directory), (std::vector<std::string>{"long.gif", "other.gif", "script.txt"}));
}

// Only the program's own hidden pattern for the name, regular, unlocked and a minute old is
// taken away, all of them said in one line; nothing else beside it.
TEST_F(CommandLine, OnlyStaleTemporaryFilesOfTheNameAreRemoved) {
  const struct {
    const char* name;
    int ageSeconds;
    bool removed;
  } files[] = {
      {".h.png.ab12cd.part", 120, true},   {".h.png.zz9999.part", 3600, true},
      {".h.png.fresh1.part", 10, false},   {".h.png.AB12CD.part", 120, false},
      {".h.png.ab12c.part", 120, false},   {".h.png.ab12cde.part", 120, false},
      {".x.png.ab12cd.part", 120, false},  {"h.png.ab12cd.part", 120, false},
      {".h.png.ab12cd.part~", 120, false}, {".h.png.locked.part", 120, false},
  };
  for (const auto& file : files) {
    std::ofstream(directory / file.name) << "left";
    age(directory / file.name, file.ageSeconds);
  }
  // A live writer's lock, as a run still writing holds it.
  const int locked = open((directory / ".h.png.locked.part").c_str(), O_RDONLY);
  ASSERT_EQ(flock(locked, LOCK_EX), 0);
  // A link of the pattern: the link is no file of the program's, and what it points to stays.
  fs::create_directories(directory / "elsewhere");
  std::ofstream(directory / "elsewhere" / "kept") << "kept";
  fs::create_symlink("elsewhere/kept", directory / ".h.png.link99.part");
  age(directory / ".h.png.link99.part", 120);

  const Outcome outcome = headless("shot h.png\n");
  close(locked);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "fourstroke: script.txt:1: removed 2 temporary files of 'h.png' that interrupted runs "
            "left\n");
  for (const auto& file : files) {
    EXPECT_EQ(fs::exists(directory / file.name), !file.removed) << file.name;
  }
  EXPECT_TRUE(fs::is_symlink(directory / ".h.png.link99.part"));
  EXPECT_EQ(readFile(directory / "elsewhere" / "kept"), "kept");
}

// Mounts a tmpfs of 64 KB at `folder` for as long as it lives, where the machine allows it.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Fills what is left of it.
  void fill() const {
    std::ofstream filler(folder_ / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), 4096); ++i) {
    }
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string why_;
};

// Every writer on a disk that is full: no file under the name, the file from before kept byte
// for byte, no temporary file left, and the same words for every format.
TEST_F(CommandLine, AFullDiskKeepsTheOldFilesAndLeavesNothingHalfWritten) {
  SmallDisk disk(directory / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << disk.why();
  const std::string outputs =
      "shot disk/keep.png\nshot disk/keep.pbm\npicture disk/picture.png\nscreen disk/keep.txt\n"
      "tones disk/tones.txt\ntones disk/keep.wav\nrecord disk/keep.gif 100ms\n";
  ASSERT_EQ(headless(outputs).status, 0);
  const std::vector<std::string> before = namesIn(directory / "disk");
  std::vector<std::string> contents;
  for (const std::string& name : before) contents.push_back(readFile(directory / "disk" / name));
  disk.fill();

  const Outcome outcome = headless(std::string(kRunningEngine) + outputs + "shot disk/new.png\n");
  EXPECT_EQ(outcome.status, 2);
  for (int line = 5; line <= 12; ++line) {
    EXPECT_NE(outcome.output.find("fourstroke: script.txt:" + std::to_string(line) +
                                  ": cannot write 'disk/"),
              std::string::npos)
        << line << "\n"
        << outcome.output;
  }
  EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 8) << outcome.output;
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.substr(line.size() - 25), ": No space left on device") << line;
  }
  std::vector<std::string> expected = before;
  expected.push_back("filler");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(directory / "disk"), expected);
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(readFile(directory / "disk" / before[i]), contents[i]) << before[i];
  }
}

// /dev/full, where a small disk cannot be mounted: every format says a full disk alike (GIF too,
// whose library has words of its own), and a name that links to it is written through.
TEST_F(CommandLine, EveryFormatSaysAFullDiskInTheSameWords) {
  const char* names[] = {"a.png", "a.pbm", "p.png", "s.txt", "t.txt", "t.wav", "r.gif"};
  for (const char* name : names) fs::create_symlink("/dev/full", directory / name);
  const Outcome outcome = headless(std::string(kRunningEngine) +
                                   "shot a.png\nshot a.pbm\npicture p.png\nscreen s.txt\n"
                                   "tones t.txt\ntones t.wav\nrecord r.gif 100ms\n");
  EXPECT_EQ(outcome.status, 2);
  std::string expected;
  for (int i = 0; i < 7; ++i) {
    expected += "fourstroke: script.txt:" + std::to_string(5 + i) + ": cannot write '" + names[i] +
                "': No space left on device\n";
  }
  EXPECT_EQ(outcome.output, expected);
  for (const char* name : names) EXPECT_TRUE(fs::is_symlink(directory / name)) << name;
}

TEST_F(CommandLine, ANameThatLinksToAFileReplacesThatFile) {
  fs::create_directories(directory / "real");
  std::ofstream(directory / "real" / "target.png") << "old";
  fs::create_symlink("real/target.png", directory / "link.png");
  ASSERT_EQ(headless("shot link.png\n").status, 0);
  EXPECT_TRUE(fs::is_symlink(directory / "link.png"));
  EXPECT_EQ(readFile(directory / "real" / "target.png").substr(0, 4), "\x89PNG");
  EXPECT_EQ(namesIn(directory / "real"), std::vector<std::string>{"target.png"});
}

TEST_F(CommandLine, TheExtensionPicksTheFormatWhateverItsCase) {
  ASSERT_EQ(headless("shot a.PBM\nshot b.PnG\ntones up.WAV\npicture P.PNG\ntones t.Txt\n").status,
            0);
  EXPECT_EQ(readFile(directory / "a.PBM").substr(0, 11), "P4\n640 200\n");
  EXPECT_EQ(readFile(directory / "b.PnG").substr(0, 4), "\x89PNG");
  EXPECT_EQ(readFile(directory / "up.WAV").substr(0, 4), "RIFF");
  EXPECT_EQ(readPng((directory / "P.PNG").string()).picture.height, 480);
  EXPECT_EQ(readFile(directory / "t.Txt"), "");
}

// A script longer than 256 MB is refused in one line, as an unreadable one is, without being
// read to its end: endless input ends too; and no memory left is said the same way.
TEST_F(CommandLine, AScriptLongerThanTheLimitIsRefusedInOneLine) {
  { std::ofstream big(directory / "big.txt"); }
  fs::resize_file(directory / "big.txt", (std::uintmax_t{256} << 20) + 1);  // sparse
  const std::string binary = std::string("'") + FOURSTROKE_BINARY + "' --headless ";
  const std::string tooLong = ": longer than 256 MB, the most a script may be\n";
  struct Case {
    std::string command;
    std::string message;
  };
  std::vector<Case> cases = {
      {binary + "big.txt", "fourstroke: cannot read the script 'big.txt'" + tooLong},
      {binary + "/dev/zero", "fourstroke: cannot read the script '/dev/zero'" + tooLong},
      {"yes 'type 1' | " + binary + "-",
       "fourstroke: cannot read the script from standard input" + tooLong},
  };
#ifndef FOURSTROKE_ASAN
  // The sanitizer needs more address space than this allows.
  cases.push_back({"ulimit -v 200000; " + binary + "/dev/zero",
                   "fourstroke: cannot read the script '/dev/zero': Cannot allocate memory\n"});
#endif
  for (const Case& c : cases) {
    const Outcome outcome = runCommand(directory, c.command);
    EXPECT_EQ(outcome.status, 2) << c.command;
    EXPECT_EQ(outcome.output, c.message) << c.command;
  }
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
