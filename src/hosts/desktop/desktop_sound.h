// The desktop window's tone on the sound device (SDL2 audio). See desktop_sound.cpp.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "console/host.h"

namespace fourstroke {

// The tone as the audio callback plays it. The host changes it only under SDL_LockAudioDevice,
// which the callback runs under.
struct ToneGenerator {
  std::int64_t halfPeriodUnits = 0;  // divisor * sample rate; a sample is 2 * kPitClockHz units
  std::int64_t samplesLeft = 0;      // 0: silent
  std::int64_t phaseUnits = 0;
  bool high = false;
};

class DesktopSound {
 public:
  DesktopSound() = default;
  ~DesktopSound();
  DesktopSound(const DesktopSound&) = delete;
  DesktopSound& operator=(const DesktopSound&) = delete;

  // A square wave of `hz` for `length`, from time `t` on the host's clock. The first tone
  // opens the sound device; without one the tone stays silent.
  void start(int hz, Micros length, Micros t);
  void stop(Micros t);
  // Pauses the device once it has been silent a moment, and closes it once it has been silent
  // long: even paused, an open device wakes its thread a hundred times a second.
  void pauseIfSilent(Micros t);
  // When pauseIfSilent has work to do; kNoDeadline when the device is closed.
  Micros pauseDueAt() const;

 private:
  bool openDevice();

  bool started_ = false;          // the audio subsystem
  bool unavailable_ = false;      // no device could be opened: silent from then on
  SDL_AudioDeviceID device_ = 0;  // 0: closed
  ToneGenerator tone_;
  bool running_ = false;
  Micros toneEndsAt_ = 0;
};

}  // namespace fourstroke
