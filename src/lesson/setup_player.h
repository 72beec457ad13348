// Plays a lesson's set-up keys (lesson_setup.h) into the program at its own pace, the same in
// every host.
//
// The pace: one key every 20 ms, as the headless script's type command presses them, and a key
// only once the program has taken the one before it. Taken means read from the keyboard queue,
// or, for F1-F10, handled at a check point. On the menu, the prompts and the valve-timing
// editor the program takes each key at once and the keys fall 20 ms apart; while the engine
// runs it takes a function key only after the step's wait, so the set-up's presses there come
// one a step and never merge, as presses of one key within one wait would. The set-up ends
// 20 ms after its last key, once that key is taken.
//
// A host calls play in each of its waits, and waits no longer than dueAt says. Keys the person
// presses meanwhile are kept back until the set-up has ended (the host's own queue, or
// personKey), so they come after it and are never mixed into it. When the program ends during
// the set-up (an engine that cannot run), the rest is not played.
#pragma once

#include <cstddef>
#include <vector>

#include "console/host.h"
#include "console/pc_key.h"

namespace fourstroke {

struct Machine;

// Time between two set-up keys, and after the last one: the script's type pace.
inline constexpr Micros kSetupKeyIntervalUs = 20'000;

class SetupPlayer {
 public:
  SetupPlayer() = default;  // nothing to play
  explicit SetupPlayer(std::vector<PcKey> keys);

  // Whether the set-up is still being played: keys are left, or the last one still counts.
  bool playing() const { return playing_; }

  // When the next key (or the end of the set-up) falls due on the host's clock; 0 for at once,
  // kNoDeadline while the program has not yet taken the key before it (only the program's own
  // work takes it, not time). `idle`: the program is waiting for a key with nothing else to do;
  // a key it has not taken by then waits for something else (a function key at a number
  // prompt is handled only after the entry), and counts as taken.
  Micros dueAt(const Machine& m, bool idle) const;

  // Does what is due at `now`: delivers the next key, or ends the set-up and delivers the
  // person's keys kept meanwhile. Returns whether a key reached the program.
  bool play(Machine& m, Micros now, bool idle);

  // A key the person pressed: delivered at once, or kept until the set-up has ended. Returns
  // whether it reached the program now.
  bool personKey(Machine& m, PcKey key);

 private:
  std::vector<PcKey> keys_;
  std::size_t next_ = 0;  // the next key to play
  Micros lastAt_ = 0;     // when the last key was played
  bool playing_ = false;
  std::vector<PcKey> kept_;  // the person's keys, in order
};

}  // namespace fourstroke
