// The files a host writes of what the program shows and sounds: still pictures (PNG, PBM), an
// animated GIF of the frames a viewer sees, and the tones as a WAV sound.
//
// For: the headless host's shot, picture, record and tones commands, and the window's Print
// Screen and --record. The browser build leaves these out.
// Limits: white on black, two colours; a GIF frame lasts at most 655.35 s (a longer one is
// continued by empty frames); a WAV holds at most about 13.5 hours of sound.
// Needs: libpng for PNG, giflib for GIF; WAV and PBM are written here.
//
// Every file is whole or not there: each writer writes through an OutputFile (output_file.h),
// which puts the file under its name only once it is complete. Every writer returns "" when the
// file was written, else why it was not, in the system's words ("No space left on device"), so
// that the host can say which file failed and go on. The format is the one the name's extension
// picks (file_names.h), whatever its case.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "console/host.h"
#include "console/screen.h"
#include "exports/output_file.h"

struct GifFileType;

namespace fourstroke {

class GifImageData;

// ---- Still pictures -------------------------------------------------------------------------

// The zlib level every PNG is written at: the fastest whose files are at most a few per cent
// larger than the smallest (level 9) on the program's own pictures, measured by
// bench/png_bench.cpp.
inline constexpr int kPngCompressionLevel = 6;

// The 640 x 200 screen as a PNG: one bit a pixel, grey, white foreground on black. `level` is
// zlib's, 0-9 (for the benchmark that chose kPngCompressionLevel).
std::string encodePng(const ScreenBits& bits, int level = kPngCompressionLevel);
// The 640 x 480 picture a viewer sees (view.h's row mapping) as a PNG, one bit a pixel.
std::string encodePicturePng(const ScreenBits& bits, int level = kPngCompressionLevel);
// Any one-bit bitmap as a PNG: `height` rows of `width` pixels, each row packed into
// (width + 7) / 8 bytes as the screen's are, 1 for white. "" if rows holds too few bytes.
std::string encodeBitmapPng(std::span<const std::uint8_t> rows, int width, int height);
// The 640 x 200 screen as a binary PBM (P4), where a 1 bit is black: a background pixel is a 1.
std::string encodePbm(const ScreenBits& bits);

// Writes `bytes` as `file`, whole or not at all.
std::string writeFileBytes(const std::string& file, std::string_view bytes);
// The screen as a PBM when `file` ends in .pbm (any case), else as a PNG.
std::string writeScreenImage(const ScreenBits& bits, const std::string& file);
// The 640 x 480 picture as a PNG.
std::string writePicture(const ScreenBits& bits, const std::string& file);

// ---- Animated GIF ---------------------------------------------------------------------------

// Records frames into a looping 640 x 480 GIF as they come; only the frame on show and the one
// before it are held, so a recording costs the same memory however long it runs.
//
// Each frame is stored as the rectangle where it differs from the picture before, with the
// unchanged pixels in it transparent. Delays are in centiseconds, taken from the frames' times
// rounded to the nearest centisecond, so the delays add up to the recording's length within
// 5 ms. A frame whose time rounds to that of the next is never seen and is left out; a last
// frame that comes at the very end is given the last two centiseconds.
class GifRecorder {
 public:
  GifRecorder();
  ~GifRecorder();
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // Starts the recording of `file` (in a temporary file beside it) and writes the GIF's header.
  std::string open(const std::string& file);
  bool isOpen() const { return gif_ != nullptr; }
  // Why the recording failed (a write that failed, in the system's words), or "": a failed
  // recording takes no more frames, and finish leaves no file.
  const std::string& error() const { return error_; }
  // Gives the recording up: no file is left, the old file stays as it was.
  void abandon();
  // The frame on show from `at` microseconds after the recording began (never going back);
  // the first frame comes at 0.
  void add(const ScreenBits& frame, Micros at);
  // The last frame lasts until `end`; writes the rest and the GIF's end, and puts the file in
  // place under its name. A recording destroyed before finish leaves no file.
  std::string finish(Micros end);

 private:
  struct Pending {
    ScreenBits bits{};
    std::int64_t startCs = 0;
  };
  void write(const ScreenBits& bits, std::int64_t delayCs);
  void writeImage(const ScreenBits& bits, int delayCs);
  void fail(int error);

  OutputFile file_;
  GifFileType* gif_ = nullptr;
  std::array<Pending, 2> pending_{};  // frames not yet written, oldest first
  int pendingCount_ = 0;
  ScreenBits written_{};  // the picture the frames written so far leave
  bool anyWritten_ = false;
  std::string error_;
  std::unique_ptr<GifImageData> imageData_;  // the encoder of the images' pixels
};

// ---- Sound ----------------------------------------------------------------------------------

inline constexpr int kWavSampleRate = 44'100;

// A tone the speaker sounded: from `start` for `lengthUs`, a square wave of the PC timer's
// period for `hz` (1193180 / floor(1193180 / hz) Hz). `ticks` is its duration as the program
// gave it, in clock ticks.
struct ToneRecord {
  Micros start = 0;
  std::int32_t lengthUs = 0;
  std::int32_t hz = 0;
  float ticks = 0.0f;
};

// The speaker's output from time 0 to `end` as 16-bit mono PCM at 44100 Hz: each tone a square
// wave for its length, silence between.
std::string writeTonesWav(std::span<const ToneRecord> tones, Micros end, const std::string& file);

}  // namespace fourstroke
