// The image data of a GIF frame in this program's palette: LZW codes packed into sub-blocks.
// See gif_image_data.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct GifFileType;

namespace fourstroke {

// Compresses one image after another into a GIF's image data, as giflib's own encoder does,
// code for code, but for pixels of four colours at most (indices 0-3, two-bit codes to start):
// the code table is looked up directly instead of through a hash table.
//
// Call order: begin once an image's descriptor is written (giflib has written the code size),
// then add the image's pixels, row after row, in as many parts as suits, then end, which writes
// the rest of the data and the empty sub-block that closes it.
class GifImageData {
 public:
  GifImageData() = default;
  GifImageData(const GifImageData&) = delete;
  GifImageData& operator=(const GifImageData&) = delete;

  void begin(GifFileType* gif);
  // `count` pixels, each an index 0-3.
  void add(const std::uint8_t* pixels, int count);
  // False when a write failed; gif->Error says why.
  bool end();

 private:
  static constexpr int kColours = 4;
  static constexpr int kLargestCode = 4095;  // codes are at most 12 bits
  void output(int code);
  void putByte(std::uint8_t byte);
  void flushBlock();
  void clearTable();

  GifFileType* gif_ = nullptr;
  bool ok_ = true;
  // The code of the string (prefix code, pixel) at prefix * kColours + pixel; 0 for none (no
  // string has code 0: it is a single pixel).
  std::array<std::uint16_t, (kLargestCode + 1) * kColours> next_{};
  // Where next_ holds each code assigned since the table was cleared, to clear just those.
  std::array<std::uint16_t, kLargestCode + 1> slotOf_{};
  int runningCode_ = 0;     // the next code to assign
  int runningBits_ = 0;     // the width of a code
  int maxCode_ = 0;         // 1 << runningBits_
  int current_ = -1;        // the code of the string matched so far; -1 before the first pixel
  std::uint64_t bits_ = 0;  // bits not yet put in bytes, the first in the lowest bit
  int bitCount_ = 0;
  std::array<std::uint8_t, 256> block_{};  // a sub-block: its length, then up to 255 bytes
};

}  // namespace fourstroke
