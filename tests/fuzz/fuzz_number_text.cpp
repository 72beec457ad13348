// Fuzz target: the number grammar and the number print format. A typed line in: reading it as
// a whole line and reading the number at its start agree; a value's printed text is well formed
// and reads back to the same text and to a value within the seven printed digits.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fourstroke::fuzzing;
  return verdict(numberTextProblem(bytes(data, size)));
}
