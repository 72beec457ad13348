// fourstroke: picks a host from the command line and runs the program on it.
//
//   fourstroke                      the desktop window
//   fourstroke --headless SCRIPT    the headless host, driven by SCRIPT (a file, or - for stdin)
//   --setup SETUP                   with either: a lesson's set-up played first
//
// The options and what --help says of them: command_line.h.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_line.h"
#include "console/message_text.h"
#include "exports/file_names.h"
#include "hosts/desktop/desktop_host.h"
#include "hosts/headless/run_headless.h"
#include "lesson/lesson_setup.h"

namespace {

int badCommandLine(const std::string& message) {
  std::cerr << "fourstroke: " << message << "\n"
            << "Try 'fourstroke --help'.\n";
  return 2;
}

// The keys of a --setup text, or false after saying what is wrong with it.
bool readSetup(const char* text, std::vector<fourstroke::PcKey>& keys) {
  auto parsed = fourstroke::parseSetup(text);
  if (const auto* error = std::get_if<fourstroke::SetupError>(&parsed)) {
    badCommandLine("--setup: " + error->message);
    return false;
  }
  keys = fourstroke::setupKeys(std::get<fourstroke::LessonSetup>(parsed));
  return true;
}

// Takes the --setup at argv[i] and the set-up after it into `keys`, moving i past them. Returns
// 0, or the exit status after saying what is wrong.
int takeSetup(int argc, char** argv, int& i, bool& given, std::vector<fourstroke::PcKey>& keys) {
  if (given) return badCommandLine("--setup is given twice");
  if (i + 1 >= argc) return badCommandLine("--setup needs a set-up, as in 'bore=4&stroke=4&rod=8'");
  given = true;
  return readSetup(argv[++i], keys) ? 0 : 2;
}

// fourstroke --headless [--setup SETUP] SCRIPT, in any order after --headless.
int headless(int argc, char** argv) {
  std::vector<fourstroke::PcKey> setupKeys;
  const char* script = nullptr;
  bool setupGiven = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--setup") {
      if (const int status = takeSetup(argc, argv, i, setupGiven, setupKeys); status != 0)
        return status;
    } else if (script == nullptr && (arg == "-" || !arg.starts_with("--"))) {
      script = argv[i];
    } else {
      return badCommandLine("--headless takes one script and --setup, no other options");
    }
  }
  if (script == nullptr)
    return badCommandLine("--headless needs a script (a file, or - for standard input)");
  return fourstroke::runHeadless(script, std::move(setupKeys));
}

int run(int argc, char** argv) {
  fourstroke::DesktopOptions options;
  bool setupGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << fourstroke::usageText();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "fourstroke " FOURSTROKE_VERSION "\n";
      return 0;
    }
    if (arg == "--headless") {
      if (i != 1) return badCommandLine("--headless comes first, before its script and --setup");
      return headless(argc, argv);
    }
    if (arg == "--scale") {
      if (i + 1 >= argc) return badCommandLine("--scale needs a number");
      const std::string value = argv[++i];
      if (value == "fit") {
        options.scale = 0;
      } else if (value.size() != 1 || value[0] < '1' || value[0] > '8') {
        return badCommandLine("--scale takes a whole number from 1 to 8 or fit, not " +
                              fourstroke::quoteForMessage(value));
      } else {
        options.scale = value[0] - '0';
      }
      options.scaleGiven = true;
    } else if (arg == "--setup") {
      if (const int status = takeSetup(argc, argv, i, setupGiven, options.setupKeys); status != 0)
        return status;
    } else if (arg == "--fullscreen") {
      options.fullscreen = true;
    } else if (arg == "--glow") {
      options.glow = true;
    } else if (arg == "--diagram") {
      options.diagram = true;
    } else if (arg == "--mute") {
      options.mute = true;
    } else if (arg == "--record") {
      if (i + 1 >= argc) return badCommandLine("--record needs a file name ending in .gif");
      options.recordFile = argv[++i];
      using fourstroke::kRecordFormats;
      const std::string problem = fourstroke::nameProblemMessage(
          "--record", fourstroke::nameProblem(options.recordFile, kRecordFormats), kRecordFormats,
          fourstroke::quoteForMessage(options.recordFile));
      if (!problem.empty()) return badCommandLine(problem);
    } else {
      return badCommandLine("unknown option " + fourstroke::quoteForMessage(arg));
    }
  }
  return fourstroke::runDesktop(options);
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing is thrown out of main: no memory left is said like any other failure.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "fourstroke: " << std::strerror(ENOMEM) << "\n";
    return 2;
  }
}
