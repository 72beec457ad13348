// Still pictures: PNG through libpng (1-bit grey, white foreground on black) of the 640 x 200
// screen, of the 640 x 480 picture a viewer sees or of any one-bit bitmap, and binary PBM (P4)
// written here.
#include <png.h>

#include <cerrno>
#include <cstring>

#include "console/view.h"
#include "exports/exports.h"
#include "exports/file_names.h"

namespace fourstroke {
namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Writes a 1-bit PNG of `width` x `height` pixels, row r's packed bits at rowBits(r), into
// `out`. libpng reports its errors by longjmp, so nothing here has a destructor; `out` is the
// caller's. Returns false if libpng failed (it cannot run out of anything but memory).
template <typename RowBits>
bool encodeRows(int width, int height, RowBits rowBits, std::string& out,
                int level = kPngCompressionLevel) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) png_write_row(png, rowBits(r));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// A screen row is already a 1-bit PNG row: leftmost pixel in the top bit, 1 for white.
std::string encodePng(const ScreenBits& bits, int level) {
  std::string png;
  const auto rowBits = [&](int r) { return &bits[static_cast<std::size_t>(r * kBytesPerRow)]; };
  if (!encodeRows(kScreenWidth, kScreenHeight, rowBits, png, level)) png.clear();
  return png;
}

std::string encodePicturePng(const ScreenBits& bits, int level) {
  std::string png;
  const auto rowBits = [&](int r) {
    return &bits[static_cast<std::size_t>(screenRowOfViewRow(r) * kBytesPerRow)];
  };
  if (!encodeRows(kViewWidth, kViewHeight, rowBits, png, level)) png.clear();
  return png;
}

std::string encodeBitmapPng(std::span<const std::uint8_t> rows, int width, int height) {
  std::string png;
  const auto bytesPerRow = static_cast<std::size_t>((width + 7) / 8);
  if (rows.size() < bytesPerRow * static_cast<std::size_t>(height)) return png;
  const auto rowBits = [&](int r) { return &rows[static_cast<std::size_t>(r) * bytesPerRow]; };
  if (!encodeRows(width, height, rowBits, png)) png.clear();
  return png;
}

std::string encodePbm(const ScreenBits& bits) {
  std::string pbm = "P4\n640 200\n";
  for (std::uint8_t byte : bits) pbm += static_cast<char>(~byte & 0xFF);
  return pbm;
}

std::string writeScreenImage(const ScreenBits& bits, const std::string& file) {
  if (formatOfName(file) == FileFormat::pbm) return writeFileBytes(file, encodePbm(bits));
  const std::string png = encodePng(bits);
  return png.empty() ? std::strerror(ENOMEM) : writeFileBytes(file, png);
}

std::string writePicture(const ScreenBits& bits, const std::string& file) {
  const std::string png = encodePicturePng(bits);
  return png.empty() ? std::strerror(ENOMEM) : writeFileBytes(file, png);
}

}  // namespace fourstroke
