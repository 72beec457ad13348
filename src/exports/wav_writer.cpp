// The tones as sound (exports.h): a WAV file of 16-bit mono PCM at 44100 Hz.
//
// The file is the 44-byte RIFF header (a "fmt " chunk for PCM, then the "data" chunk) followed
// by the samples, written in blocks as they are made, so a long sound costs no more memory than
// a short one. The file is whole or absent (OutputFile): a disk that fills leaves no file whose
// header claims more sound than it holds. Sample n stands for time n / 44100 s; a tone covers the
// samples from its start to its end (cut at the next tone's start, which the program never
// overlaps), as a square wave that begins with a high half period at its start.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "exports/exports.h"

#include "console/tone.h"

namespace fourstroke {
namespace {

constexpr std::int16_t kHigh = 8'192;  // a quarter of full scale
constexpr std::int64_t kMaxSamples = (std::numeric_limits<std::uint32_t>::max() - 36) / 2;

// The first sample at or after time t.
std::int64_t sampleAt(Micros t) {
  return (t * kWavSampleRate + 999'999) / 1'000'000;
}

void putLittleEndian(std::uint8_t*& at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, 44> wavHeader(std::uint32_t dataBytes) {
  std::array<std::uint8_t, 44> header{};
  std::uint8_t* at = header.data();
  const auto tag = [&](const char* text) {
    std::memcpy(at, text, 4);
    at += 4;
  };
  tag("RIFF");
  putLittleEndian(at, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  putLittleEndian(at, 16, 4);                  // the fmt chunk's size
  putLittleEndian(at, 1, 2);                   // PCM
  putLittleEndian(at, 1, 2);                   // mono
  putLittleEndian(at, kWavSampleRate, 4);      // samples a second
  putLittleEndian(at, kWavSampleRate * 2, 4);  // bytes a second
  putLittleEndian(at, 2, 2);                   // bytes a sample
  putLittleEndian(at, 16, 2);                  // bits a sample
  tag("data");
  putLittleEndian(at, dataBytes, 4);
  return header;
}

// Writes samples in blocks.
class SampleWriter {
 public:
  explicit SampleWriter(OutputFile& file) : file_(file) {}
  void put(std::int16_t sample) {
    std::uint8_t* at = &block_[used_];
    putLittleEndian(at, static_cast<std::uint16_t>(sample), 2);
    used_ += 2;
    if (used_ == block_.size()) flush();
  }
  void flush() {
    file_.write({reinterpret_cast<const char*>(block_.data()), used_});
    used_ = 0;
  }

 private:
  OutputFile& file_;
  std::array<std::uint8_t, 16'384> block_{};
  std::size_t used_ = 0;
};

}  // namespace

std::string writeTonesWav(std::span<const ToneRecord> tones, Micros end, const std::string& file) {
  const std::int64_t samples = sampleAt(end);
  if (samples > kMaxSamples) return "a WAV file holds at most 13.5 hours of sound";
  OutputFile out;
  if (std::string error = out.open(file); !error.empty()) return error;
  const auto header = wavHeader(static_cast<std::uint32_t>(samples * 2));
  out.write({reinterpret_cast<const char*>(header.data()), header.size()});

  SampleWriter writer(out);
  std::int64_t n = 0;
  for (std::size_t i = 0; i < tones.size() && n < samples && !out.failed(); ++i) {
    const ToneRecord& tone = tones[i];
    const std::int64_t first = std::min(sampleAt(tone.start), samples);
    std::int64_t last = std::min(sampleAt(tone.start + tone.lengthUs), samples);
    if (i + 1 < tones.size()) last = std::min(last, sampleAt(tones[i + 1].start));
    for (; n < first; ++n) writer.put(0);
    const bool sounding = tone.hz > 0;
    // Half periods a microsecond-sample: time n / 44100 s is n * 1e6 / 44100 us.
    const double halfPeriodsPerUnit =
        sounding ? 2.0 * soundedHz(tone.hz) / (1e6 * kWavSampleRate) : 0;
    for (; n < last; ++n) {
      // Time since the tone's start in units of 1 / (1e6 * 44100) s, exactly.
      const std::int64_t sinceStart = n * 1'000'000 - tone.start * kWavSampleRate;
      const auto halfPeriods = static_cast<std::int64_t>(
          std::floor(static_cast<double>(sinceStart) * halfPeriodsPerUnit));
      writer.put(!sounding ? 0 : halfPeriods % 2 == 0 ? kHigh : static_cast<std::int16_t>(-kHigh));
    }
  }
  for (; n < samples && !out.failed(); ++n) writer.put(0);
  writer.flush();
  return out.commit();
}

}  // namespace fourstroke
