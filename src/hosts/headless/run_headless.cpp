#include "hosts/headless/run_headless.h"

#include <iostream>
#include <memory>
#include <utility>
#include <variant>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "program.h"

namespace fourstroke {

int runHeadless(const std::string& source, std::vector<PcKey> setupKeys) {
  // A script that cannot be read whole, or has a bad line, is refused in one line.
  const auto refuse = [](const ScriptError& error) {
    std::cerr << "fourstroke: " << error.message << "\n";
    return 2;
  };
  auto text = readScriptText(source);
  if (const auto* error = std::get_if<ScriptError>(&text)) return refuse(*error);
  auto parsed = parseScript(std::get<std::string>(std::move(text)));
  if (const auto* error = std::get_if<ScriptError>(&parsed)) return refuse(*error);
  HeadlessHost host(std::get<Script>(std::move(parsed)));
  host.playFirst(std::move(setupKeys));
  auto program = std::make_unique<Program>();
  program->host = &host;
  const int status = runProgram(*program);
  std::cerr << host.warnings();
  if (status == 1) std::cerr << program->endReport << "\n";
  if (host.writeFailed()) return 2;
  return status;
}

}  // namespace fourstroke
