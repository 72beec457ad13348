// The screen as image files: PNG (1-bit grey, white foreground on black) and binary PBM (P4,
// where a 1 bit is black, so a background pixel is a 1 bit).
#include <zlib.h>

#include <fstream>

#include "console/host/headless_host.h"

namespace fourstroke {
namespace {

// The most significant byte goes first, as PNG stores its integers: 640 is 0x280 and is written as
// 00 00 02 80.
void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the CRC runs over type and data, which is why the two
// are joined in body first. `type` must hold at least four characters; empty data gives a length
// of 0.
void appendChunk(std::string& out, const char* type, const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  appendBigEndian(out,
                  static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                   static_cast<uInt>(body.size()))));
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string encodePng(const ScreenBits& bits) {
  std::string rows;
  for (int y = 0; y < kScreenHeight; ++y) {
    rows += '\0';  // filter type: none
    rows.append(reinterpret_cast<const char*>(bits.data()) + y * kBytesPerRow, kBytesPerRow);
  }
  // compressBound gives the worst case, so the buffer cannot be too small. compress2 then
  // overwrites packedSize with the bytes really used, and the resize below drops the rest.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9);
  packed.resize(packedSize);

  std::string header;
  appendBigEndian(header, kScreenWidth);
  appendBigEndian(header, kScreenHeight);
  header += '\x01';  // bit depth
  header += '\x00';  // colour type: grey
  header += '\x00';  // compression
  header += '\x00';  // filter method
  header += '\x00';  // no interlace

  std::string png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", {});
  return png;
}

std::string encodePbm(const ScreenBits& bits) {
  std::string pbm = "P4\n640 200\n";
  // Promotion to int makes ~byte set the high bits too, so the mask keeps the low eight: 0xF0
  // becomes 0x0F.
  for (std::uint8_t byte : bits) pbm += static_cast<char>(~byte & 0xFF);
  return pbm;
}

bool writeScreenImage(const ScreenBits& bits, const std::string& file) {
  const std::string data = endsWith(file, ".pbm") ? encodePbm(bits) : encodePng(bits);
  std::ofstream out(file, std::ios::binary);
  out << data;
  // Flushing first brings out write errors still hidden by buffering; a file that could not be
  // opened also gives false here.
  return static_cast<bool>(out.flush());
}

}  // namespace fourstroke
