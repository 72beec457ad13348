// Fuzz target: the whole program, in-process on the headless host. The input is read as a key
// script; the lines that parse and fit the run's budget of steps and virtual time are run over
// whatever screens they reach. Any end other than status 0, or status 1 with its report on the
// screen, any exception escaping and any sanitizer report is a failure.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fourstroke::fuzzing;
  return verdict(programProblem(bytes(data, size)));
}
