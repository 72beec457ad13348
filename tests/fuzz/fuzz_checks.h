// What each fuzz target checks, as functions shared by the fuzz targets and the regular tests
// that replay the seed corpora (tests/fuzz/corpus/*). Each takes the input's bytes and returns
// what did not hold, or "" when everything did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fourstroke::fuzzing {

// The number grammar and the number print format: the input as a typed line; its first bytes
// also as a float's and a 16-bit integer's bits, to reach every value.
std::string numberTextProblem(std::string_view input);

// The script reader: a script that keeps every rule and limit, or one short error line
// naming a line of the input.
std::string scriptProblem(std::string_view input);

// The whole program on the lines of the input that make a bounded key script
// (boundedKeyScript): it ends with status 0, or 1 with its report on the screen.
std::string programProblem(std::string_view input);

// A fuzz target's verdict: a problem ends the run as a crash, with the problem on standard
// error, so that libFuzzer keeps the input that showed it.
int verdict(const std::string& problem);

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fourstroke::fuzzing
