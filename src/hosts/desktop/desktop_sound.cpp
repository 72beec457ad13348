// The desktop window's tone: a square wave from an SDL audio callback, quiet.
//
// What it is for: the clicks and beeps of the program, played at the pitch the PC speaker
// would (1193180 / divisor Hz). The callback's data is shared under SDL_LockAudioDevice. The
// device is opened at the first tone, paused once silent for kPauseDelayUs and closed once
// silent for kCloseDelayUs, so that a program that waits on a silent screen costs nothing: an
// SDL device, even paused, wakes its thread about a hundred times a second.
//
// Limits: mono, 48 kHz, one tone at a time (a new one replaces the sounding one). What it
// needs: an SDL audio driver; without a sound device, or with `--mute`, nothing sounds. Where
// the kernel knows no sound card only the sound servers (PipeWire, PulseAudio) are tried, so
// that ALSA prints nothing.
#include "hosts/desktop/desktop_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/tone.h"
#include "console/view.h"

namespace fourstroke {
namespace {

constexpr Micros kPauseDelayUs = 250'000;     // silent this long: pause the sound device
constexpr Micros kCloseDelayUs = 10'000'000;  // and this long: close it (the slowest engine
                                              // clicks more often)

constexpr int kAudioRate = 48'000;
constexpr Uint16 kAudioBufferSamples = 512;
constexpr Sint16 kToneHigh = 2'500;  // of 32767: quiet
constexpr Sint16 kToneLow = -2'500;

void SDLCALL fillAudio(void* userdata, Uint8* stream, int len) {
  auto& tone = *static_cast<ToneGenerator*>(userdata);
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int count = len / static_cast<int>(sizeof(Sint16));
  constexpr std::int64_t kUnitsPerSample = 2 * static_cast<std::int64_t>(kPitClockHz);
  for (int i = 0; i < count; ++i) {
    if (tone.samplesLeft <= 0 || tone.halfPeriodUnits <= 0) {
      out[i] = 0;
      continue;
    }
    out[i] = tone.high ? kToneHigh : kToneLow;
    --tone.samplesLeft;
    tone.phaseUnits += kUnitsPerSample;
    while (tone.phaseUnits >= tone.halfPeriodUnits) {
      tone.phaseUnits -= tone.halfPeriodUnits;
      tone.high = !tone.high;
    }
  }
}

// Whether the kernel knows a sound card (elsewhere than on Linux: assumed).
bool localSoundCard() {
#if defined(__linux__)
  std::FILE* cards = std::fopen("/proc/asound/cards", "r");
  if (cards == nullptr) return false;
  char line[128] = {};
  const bool any = std::fgets(line, sizeof line, cards) != nullptr &&
                   std::string_view(line).find("no soundcards") == std::string_view::npos;
  std::fclose(cards);
  return any;
#else
  return true;
#endif
}

}  // namespace

DesktopSound::~DesktopSound() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool DesktopSound::openDevice() {
  if (device_ != 0) return true;
  if (unavailable_) return false;
  // Without a local sound card ALSA can only fail, and libasound prints its failure on
  // standard error; the sound servers are still worth a try.
  if (std::getenv("SDL_AUDIODRIVER") == nullptr && !localSoundCard()) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio");
  }
  if (!started_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      unavailable_ = true;
      return false;
    }
    started_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kAudioBufferSamples;
  want.callback = fillAudio;
  want.userdata = &tone_;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  unavailable_ = device_ == 0;
  running_ = false;
  return device_ != 0;
}

void DesktopSound::start(int hz, Micros length, Micros t) {
  if (hz <= 0 || length <= 0 || !openDevice()) return;
  const std::int64_t divisor = toneDivisor(hz);
  SDL_LockAudioDevice(device_);
  tone_.halfPeriodUnits = divisor * kAudioRate;
  tone_.samplesLeft = length * kAudioRate / 1'000'000;
  tone_.phaseUnits = 0;
  tone_.high = true;
  SDL_UnlockAudioDevice(device_);
  toneEndsAt_ = t + length;
  if (!running_) {
    SDL_PauseAudioDevice(device_, 0);
    running_ = true;
  }
}

void DesktopSound::stop(Micros t) {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  tone_.samplesLeft = 0;
  SDL_UnlockAudioDevice(device_);
  toneEndsAt_ = std::min(toneEndsAt_, t);
}

void DesktopSound::pauseIfSilent(Micros t) {
  if (running_ && t >= toneEndsAt_ + kPauseDelayUs) {
    SDL_PauseAudioDevice(device_, 1);
    running_ = false;
  }
  if (device_ != 0 && t >= toneEndsAt_ + kCloseDelayUs) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
}

Micros DesktopSound::pauseDueAt() const {
  if (running_) return toneEndsAt_ + kPauseDelayUs;
  return device_ != 0 ? toneEndsAt_ + kCloseDelayUs : kNoDeadline;
}

}  // namespace fourstroke
