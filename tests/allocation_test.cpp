// Nothing is allocated while the engine runs: two full cycles of the frame loop, with the
// spark, the valve events and run-time keys, make no allocation at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "console/failures.h"
#include "console/host.h"
#include "console/key_events.h"
#include "console/text_console.h"
#include "lesson/lesson_port.h"
#include "program.h"
#include "run_program.h"

namespace {

// Counts the allocations made while `counting` is set.
bool counting = false;
long allocations = 0;

void* allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
// The forms that return null instead of throwing too (GoogleTest 1.14 uses them): memory from
// the sanitizer's own forms must not reach the free() below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace fourstroke {
namespace {

// A host that allocates nothing itself: it types the set-up keys, passes time at once, and
// presses function keys at chosen steps of the frame loop.
class QuietHost : public Host {
 public:
  Micros now() const override { return now_; }
  void sleepUntil(Machine&, Micros deadline) override { now_ = deadline; }
  void idle(Machine& p) override {
    if (next_ == kKeys.size()) throw ProgramEnd{0};
    pushKey(p, kKeys.substr(next_++, 1));
  }
  void startTone(Machine&, int, Micros, float) override { ++tones; }
  void stopTone() override {}
  void frameStepCompleted(Machine& p) override {
    ++steps;
    if (steps == 2) counting = true;
    if (steps == 10) pressFunctionKey(p, 3);  // retard the spark: prints the ignition line
    if (steps == 20) pressFunctionKey(p, 1);  // slower: redraws the gauge
    if (steps == 30) pressFunctionKey(p, 6);  // intake closing earlier: prints its line
    if (steps == 40) pressFunctionKey(p, 2);  // faster
    if (steps == 2 + 146) throw ProgramEnd{0};
  }
  // Slow motion, offered to the lesson's port.
  int slowMotion() override { return slow; }
  int steps = 0;
  int tones = 0;
  int slow = 1;

 private:
  static constexpr std::string_view kKeys = "12\r2\r4\r ";
  std::size_t next_ = 0;
  Micros now_ = 0;
};

TEST(Allocation, TheRunningEngineAllocatesNothing) {
  // Alone, and behind the lesson's port, which reads and compares the program's record at
  // every wait and slows its time.
  for (const bool lesson : {false, true}) {
    SCOPED_TRACE(lesson ? "behind the lesson's port" : "alone");
    QuietHost host;
    host.slow = lesson ? 4 : 1;
    auto p = std::make_unique<Program>();
    p->host = &host;
    allocations = 0;
    const int status = lesson ? runLesson(*p, host) : runProgram(*p);
    counting = false;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(host.steps, 148);
    EXPECT_EQ(host.tones, 2);
    EXPECT_EQ(allocations, 0);
  }
}

}  // namespace
}  // namespace fourstroke
