/*
 * Plays a key script through the program in-process, then lets a test look up what it produced.
 * The host copies shots and screens into maps by file name during the run, and the lookups read
 * them afterwards. After a parse failure host and program stay null, leaving only the status to
 * read.
 */
#include "headless_run.h"

#include <gtest/gtest.h>

#include <variant>

#include "console/text_console.h"
#include "lesson/lesson_port.h"
#include "run_program.h"

namespace fourstroke::testing {

HeadlessRun runHeadless(std::string_view script, bool writeFiles, std::vector<PcKey> setupKeys) {
  auto parsed = parseScript(std::string(script));
  HeadlessRun run;
  if (const auto* error = std::get_if<ScriptError>(&parsed)) {
    ADD_FAILURE() << error->message;
    run.status = 2;
    return run;
  }
  run.host = std::make_unique<KeepingHost>(std::get<Script>(std::move(parsed)), writeFiles);
  run.host->playFirst(std::move(setupKeys));
  run.program = std::make_unique<Program>();
  run.status = runLesson(*run.program, *run.host);
  return run;
}

void KeepingHost::outputTaken(const ScriptCommand& command, const Screen& screen) {
  const std::string file(command.file);
  if (command.kind == ScriptCommand::Kind::shot) {
    // A file name used again keeps its latest shot, paired with the state last reported before it.
    shots[file] = screen.bits;
    shotStates[file] = lastState_;
  }
  if (command.kind == ScriptCommand::Kind::screen) screens[file] = screenText(screen);
}

const ScreenBits& HeadlessRun::shot(const std::string& name) const {
  // Static, so the reference returned for an unknown name stays valid.
  static const ScreenBits kEmpty{};
  const auto it = host->shots.find(name);
  if (it == host->shots.end()) {
    ADD_FAILURE() << "no shot " << name;
    return kEmpty;
  }
  return it->second;
}

const std::string& HeadlessRun::screen(const std::string& name) const {
  static const std::string kEmpty;
  const auto it = host->screens.find(name);
  if (it == host->screens.end()) {
    ADD_FAILURE() << "no screen " << name;
    return kEmpty;
  }
  return it->second;
}

std::string HeadlessRun::row(const std::string& name, int row) const {
  const std::string& text = screen(name);
  std::size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return {};
  // Without a closing newline, npos minus start still covers the rest of the text.
  return text.substr(start, text.find('\n', start) - start);
}

bool pixelAt(const ScreenBits& bits, int x, int y) {
  // The leftmost pixel is the high bit: x = 525 is byte 65 of its row, shifted by 2.
  return (bits[y * kBytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace fourstroke::testing
