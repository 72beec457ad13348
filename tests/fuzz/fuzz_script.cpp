// Fuzz target: the headless script reader. Any bytes in: either a script whose every command
// keeps the language's rules and limits, or one short error line naming a line of the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fourstroke::fuzzing;
  return verdict(scriptProblem(bytes(data, size)));
}
