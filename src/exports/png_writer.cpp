// Still pictures of the screen: PNG through libpng (1-bit grey, white foreground on black) at
// 640 x 200 or as the 640 x 480 picture a viewer sees, and binary PBM (P4) written here.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "console/view.h"
#include "exports/exports.h"

namespace fourstroke {
namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Writes a 640-wide 1-bit PNG of `height` rows, row r showing screen row rowOf(r), into `out`.
// libpng reports its errors by longjmp, so nothing here has a destructor; `out` is the caller's.
// Returns false if libpng failed (it cannot run out of anything but memory).
template <typename RowOf>
bool encodeRows(const ScreenBits& bits, int height, RowOf rowOf, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kScreenWidth, static_cast<png_uint_32>(height), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < height; ++r) {
    // A screen row is already a 1-bit PNG row: leftmost pixel in the top bit, 1 for white.
    png_write_row(png, &bits[static_cast<std::size_t>(rowOf(r) * kBytesPerRow)]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string encodePng(const ScreenBits& bits) {
  std::string png;
  if (!encodeRows(
          bits, kScreenHeight, [](int r) { return r; }, png))
    png.clear();
  return png;
}

std::string encodePicturePng(const ScreenBits& bits) {
  std::string png;
  if (!encodeRows(bits, kViewHeight, screenRowOfViewRow, png)) png.clear();
  return png;
}

std::string encodePbm(const ScreenBits& bits) {
  std::string pbm = "P4\n640 200\n";
  for (std::uint8_t byte : bits) pbm += static_cast<char>(~byte & 0xFF);
  return pbm;
}

std::string writeFileBytes(const std::string& file, std::string_view bytes) {
  errno = 0;
  std::ofstream out(file, std::ios::binary);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out.flush()) return {};
  return errno != 0 ? std::strerror(errno) : "write error";
}

std::string writeScreenImage(const ScreenBits& bits, const std::string& file) {
  if (file.ends_with(".pbm")) return writeFileBytes(file, encodePbm(bits));
  const std::string png = encodePng(bits);
  return png.empty() ? "out of memory" : writeFileBytes(file, png);
}

std::string writePicture(const ScreenBits& bits, const std::string& file) {
  const std::string png = encodePicturePng(bits);
  return png.empty() ? "out of memory" : writeFileBytes(file, png);
}

}  // namespace fourstroke
