// Plays a lesson's set-up keys at the program's pace. See setup_player.h.
#include "lesson/setup_player.h"

#include <utility>

#include "program.h"

namespace fourstroke {
namespace {

// Whether the program has taken `key`, the last one delivered.
bool taken(const Program& p, PcKey key) {
  switch (key.kind()) {
    case PcKey::Kind::functionKey:
      return !p.keyEvents.keys[key.number() - 1].pending;
    case PcKey::Kind::character:
    case PcKey::Kind::extended:
      return p.console.keyboard.count == 0;
    case PcKey::Kind::ctrlBreak:
      return !p.console.breakRequested;
    case PcKey::Kind::none:
      break;
  }
  return true;
}

}  // namespace

SetupPlayer::SetupPlayer(std::vector<PcKey> keys) : keys_(std::move(keys)) {
  playing_ = !keys_.empty();
}

Micros SetupPlayer::dueAt(const Program& p, bool idle) const {
  if (!playing_) return kNoDeadline;
  if (next_ == 0) return 0;
  if (!idle && !taken(p, keys_[next_ - 1])) return kNoDeadline;
  return lastAt_ + kSetupKeyIntervalUs;
}

bool SetupPlayer::play(Program& p, Micros now, bool idle) {
  if (!playing_ || now < dueAt(p, idle)) return false;
  if (next_ < keys_.size()) {
    lastAt_ = now;
    deliverKey(p, keys_[next_++]);
    return true;
  }
  playing_ = false;
  for (const PcKey key : kept_) deliverKey(p, key);
  const bool anyKept = !kept_.empty();
  kept_.clear();
  return anyKept;
}

bool SetupPlayer::personKey(Program& p, PcKey key) {
  if (key.empty()) return false;
  if (playing_) {
    kept_.push_back(key);
    return false;
  }
  deliverKey(p, key);
  return true;
}

}  // namespace fourstroke
