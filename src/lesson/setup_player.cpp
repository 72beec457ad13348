// Plays a lesson's set-up keys at the program's pace. See setup_player.h.
#include "lesson/setup_player.h"

#include <utility>

#include "console/machine.h"

namespace fourstroke {
namespace {

// Whether the program has taken `key`, the last one delivered.
bool taken(const Machine& m, PcKey key) {
  switch (key.kind()) {
    case PcKey::Kind::functionKey:
      // Function keys count from 1 and the slots from 0, so F1 is keys[0].
      return !m.keyEvents.keys[key.number() - 1].pending;
    case PcKey::Kind::character:
    case PcKey::Kind::extended:
      // The queue has to be empty, so any other character still waiting there also holds the next
      // key back.
      return m.console.keyboard.count == 0;
    case PcKey::Kind::ctrlBreak:
      return !m.console.breakRequested;
    case PcKey::Kind::none:
      break;
  }
  return true;
}

}  // namespace

SetupPlayer::SetupPlayer(std::vector<PcKey> keys) : keys_(std::move(keys)) {
  playing_ = !keys_.empty();
}

Micros SetupPlayer::dueAt(const Machine& m, bool idle) const {
  if (!playing_) return kNoDeadline;
  // The first key has none before it to wait for, and this test also keeps keys_[next_ - 1] within
  // the vector.
  if (next_ == 0) return 0;
  if (!idle && !taken(m, keys_[next_ - 1])) return kNoDeadline;
  return lastAt_ + kSetupKeyIntervalUs;
}

bool SetupPlayer::play(Machine& m, Micros now, bool idle) {
  // This relies on kNoDeadline comparing later than any clock reading.
  if (!playing_ || now < dueAt(m, idle)) return false;
  if (next_ < keys_.size()) {
    lastAt_ = now;
    deliverKey(m, keys_[next_++]);
    return true;
  }
  playing_ = false;
  // The kept keys all go out in this one call, in the order pressed, without the interval between
  // them.
  for (const PcKey key : kept_) deliverKey(m, key);
  const bool anyKept = !kept_.empty();
  kept_.clear();
  return anyKept;
}

bool SetupPlayer::personKey(Machine& m, PcKey key) {
  if (key.empty()) return false;
  if (playing_) {
    kept_.push_back(key);
    return false;
  }
  deliverKey(m, key);
  return true;
}

}  // namespace fourstroke
