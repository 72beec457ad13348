// The image data of a GIF frame (gif_image_data.h): LZW with a directly indexed code table.
//
// GIF's variant of LZW, as giflib writes it, so that the files come out byte for byte as
// giflib's own encoder made them: the minimum code size 2 (the clear code 4, the end code 5,
// the first string 6, codes of 3 bits to start); a clear code first; each pixel extends the
// string matched so far while the table holds the longer string, else the string's code goes
// out, the longer string gets the next code and the pixel starts a new string. A code grows a
// bit wide once the code after the last assigned no longer fits, checked as each code goes out.
// When code 4095 would be assigned, a clear code goes out instead and the table starts again.
// The codes are packed from the lowest bit of each byte up, into sub-blocks of up to 255 bytes.
//
// With four colours a string and the pixel after it index the table directly: a lookup is one
// load, where giflib hashes (code, pixel) into a table of 8192 entries and probes it.
#include "exports/gif_image_data.h"

#include <gif_lib.h>

namespace fourstroke {
namespace {

constexpr int kMinimumCodeSize = 2;
constexpr int kClearCode = 1 << kMinimumCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kFirstCode = kEndCode + 1;

}  // namespace

void GifImageData::begin(GifFileType* gif) {
  gif_ = gif;
  ok_ = true;
  bits_ = 0;
  bitCount_ = 0;
  block_[0] = 0;
  current_ = -1;
  clearTable();
  output(kClearCode);
}

void GifImageData::clearTable() {
  for (int code = kFirstCode; code < runningCode_; ++code) {
    next_[slotOf_[static_cast<std::size_t>(code)]] = 0;
  }
  runningCode_ = kFirstCode;
  runningBits_ = kMinimumCodeSize + 1;
  maxCode_ = 1 << runningBits_;
}

void GifImageData::add(const std::uint8_t* pixels, int count) {
  const std::uint8_t* const end = pixels + count;
  if (pixels == end) return;
  int current = current_;
  if (current < 0) current = *pixels++;
  for (; pixels != end; ++pixels) {
    const int pixel = *pixels;
    const auto slot = static_cast<std::size_t>(current * kColours + pixel);
    const int code = next_[slot];
    if (code != 0) {
      current = code;
      continue;
    }
    output(current);
    current = pixel;
    if (runningCode_ >= kLargestCode) {
      output(kClearCode);
      clearTable();
    } else {
      next_[slot] = static_cast<std::uint16_t>(runningCode_);
      slotOf_[static_cast<std::size_t>(runningCode_)] = static_cast<std::uint16_t>(slot);
      ++runningCode_;
    }
  }
  current_ = current;
}

bool GifImageData::end() {
  if (current_ >= 0) output(current_);
  output(kEndCode);
  while (bitCount_ > 0) {
    putByte(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  bitCount_ = 0;
  if (block_[0] != 0) flushBlock();
  // The empty sub-block that ends the image's data.
  if (ok_ && EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) ok_ = false;
  return ok_;
}

void GifImageData::output(int code) {
  bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
  bitCount_ += runningBits_;
  while (bitCount_ >= 8) {
    putByte(static_cast<std::uint8_t>(bits_ & 0xFF));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  // The code after the last assigned needs a wider code from now on.
  if (runningCode_ >= maxCode_ && code <= kLargestCode) maxCode_ = 1 << ++runningBits_;
}

void GifImageData::putByte(std::uint8_t byte) {
  if (block_[0] == 255) flushBlock();
  block_[++block_[0]] = byte;
}

void GifImageData::flushBlock() {
  if (ok_ && EGifPutCodeNext(gif_, block_.data()) == GIF_ERROR) ok_ = false;
  block_[0] = 0;
}

}  // namespace fourstroke
