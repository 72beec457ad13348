// The fuzz targets' seed corpora, replayed through the same checks in the regular tests: every
// input that once showed a fault, added to tests/fuzz/corpus/<target>/, stays a test case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"

namespace fourstroke::fuzzing {
namespace {

namespace fs = std::filesystem;

// Runs `check` over every file of the corpus of `target`.
template <typename Check>
void replay(std::string_view target, Check check) {
  const fs::path directory = fs::path(FOURSTROKE_FUZZ_CORPUS) / target;
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(check(text.str()), "") << entry.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << directory;
}

TEST(FuzzCorpus, NumberText) {
  replay("number_text", numberTextProblem);
}

TEST(FuzzCorpus, Script) {
  replay("script", scriptProblem);
}

TEST(FuzzCorpus, Program) {
  replay("program", programProblem);
}

}  // namespace
}  // namespace fourstroke::fuzzing
