/*
 * Turns a script source into an exit status in two stages, each with its own handler for running
 * out of memory. The text is read and parsed whole first, so a bad line ends the call before a
 * host or Program exists. The Script then moves into the host that runLesson works with, and the
 * host's own flags can override the status that comes back.
 */
#include "hosts/headless/run_headless.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <utility>
#include <variant>

#include "hosts/common/interruption.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "lesson/lesson_port.h"
#include "program.h"
#include "run_program.h"

namespace fourstroke {

int runHeadless(const std::string& source, std::vector<PcKey> setupKeys) {
  // A script that cannot be read whole, or has a bad line, is refused in one line.
  const auto refuse = [](const ScriptError& error) {
    std::cerr << "fourstroke: " << error.message << "\n";
    return 2;
  };
  std::variant<Script, ScriptError> parsed;
  try {
    auto text = readScriptText(source);
    if (const auto* error = std::get_if<ScriptError>(&text)) return refuse(*error);
    // Moved, not copied: a script may be 256 MB, and the Script keeps this text as its own.
    parsed = parseScript(std::get<std::string>(std::move(text)));
  } catch (const std::bad_alloc&) {
    return refuse({0, "cannot read the script " + scriptNameForMessage(source) + ": " +
                          std::strerror(ENOMEM)});
  }
  if (const auto* error = std::get_if<ScriptError>(&parsed)) return refuse(*error);
  try {
    HeadlessHost host(std::get<Script>(std::move(parsed)));
    host.playFirst(std::move(setupKeys));
    host.sayNotesTo(std::cerr, source);
    auto program = std::make_unique<Program>();
    catchInterruptions();
    const int status = runLesson(*program, host);
    // A signal outranks the checks below: no report is printed, even if a write failed too.
    if (host.interruptedStatus() != 0) return host.interruptedStatus();
    if (status == 1) std::cerr << program->endReport << "\n";
    // Comes after the report, so a run that ended with 1 and also failed a write prints its report
    // but returns 2.
    if (host.writeFailed() || host.stepsFailed()) return 2;
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "fourstroke: cannot run the script " << scriptNameForMessage(source) << ": "
              << std::strerror(ENOMEM) << "\n";
    return 2;
  }
}

}  // namespace fourstroke
