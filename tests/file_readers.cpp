/*
 * Turns exported files and screen bits back into plain pictures, frames and samples that tests can
 * compare with ==. Every pixel becomes one byte, 0 or 1, whichever source it came from. A reader
 * that fails returns early with its error text set, so callers look at error before trusting the
 * other fields. PNG and WAV files are loaded whole through readFileBytes, while giflib opens GIF
 * files itself. Of the two GIF paths, one composes full frames in memory and the other keeps a
 * single line at a time.
 */
#include "file_readers.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "console/view.h"

namespace fourstroke::testing {

// A file that fails to open makes the first iterator equal the end, so the result is empty and the
// callers' size checks catch it. Binary mode prevents newline translation.
std::string readFileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

namespace {

// Starts at the highest byte so that each shift makes room for the next: bytes 2C 01 give 0x01,
// then 0x012C, which is 300. The caller checks that at + length lies inside bytes, and length is
// at most 4.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) {
    // The cast stops a byte of 0x80 or more from sign-extending where char is signed, which would
    // set all the higher bits.
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// giflib keeps the 11-byte identifier and the 3 bytes after it as two neighbouring blocks, so the
// search looks at pairs and stops one short of the end. A count of 0 never touches blocks.
bool isLoopExtension(const ExtensionBlock* blocks, int count) {
  for (int i = 0; i + 1 < count; ++i) {
    if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
        std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0 && blocks[i + 1].ByteCount == 3 &&
        blocks[i + 1].Bytes[0] == 1 && blocks[i + 1].Bytes[1] == 0 && blocks[i + 1].Bytes[2] == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

Picture viewPicture(const ScreenBits& bits) {
  Picture picture{kViewWidth, kViewHeight, std::vector<std::uint8_t>(kViewWidth * kViewHeight)};
  for (int y = 0; y < kViewHeight; ++y) {
    const int screenY = screenRowOfViewRow(y);
    for (int x = 0; x < kViewWidth; ++x) {
      // Eight pixels share a byte, the leftmost in the highest bit: x = 10 is in byte 1 of its
      // row, shifted down by 5.
      picture.pixels[static_cast<std::size_t>(y * kViewWidth + x)] =
          (bits[static_cast<std::size_t>(screenY * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1;
    }
  }
  return picture;
}

Picture viewPicture(const Picture& screen) {
  Picture picture{kViewWidth, kViewHeight, {}};
  // A picture of the wrong size gives no pixels, so it compares unequal to a full view instead of
  // being read out of range.
  if (screen.width != kScreenWidth || screen.height != kScreenHeight) return picture;
  for (int y = 0; y < kViewHeight; ++y) {
    const auto row = screen.pixels.begin() + screenRowOfViewRow(y) * kScreenWidth;
    picture.pixels.insert(picture.pixels.end(), row, row + kScreenWidth);
  }
  return picture;
}

std::string firstDifference(const Picture& a, const Picture& b) {
  std::ostringstream text;
  text << a.width << "x" << a.height << " against " << b.width << "x" << b.height;
  if (a.width == b.width && a.height == b.height) {
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
      // Index 1283 at width 640 is reported as (3, 2).
      if (a.pixels[i] != b.pixels[i]) {
        text << ", first difference at (" << i % static_cast<std::size_t>(a.width) << ", "
             << i / static_cast<std::size_t>(a.width) << ")";
        break;
      }
    }
  }
  return text.str();
}

long long GifFile::totalDelayCs() const {
  long long total = 0;
  for (int delay : delaysCs) total += delay;
  return total;
}

GifFile readGif(const std::string& file) {
  GifFile result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) {
    result.error = GifErrorString(error);
    return result;
  }
  if (DGifSlurp(gif) == GIF_ERROR) {
    // The error is copied before the close, which frees gif.
    result.error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return result;
  }
  result.width = gif->SWidth;
  result.height = gif->SHeight;
  result.colours = gif->SColorMap != nullptr ? gif->SColorMap->ColorCount : 0;
  // The canvas starts black and lives across the loop, so an image covering only a changed
  // rectangle still yields a full frame.
  Picture canvas{gif->SWidth, gif->SHeight,
                 std::vector<std::uint8_t>(static_cast<std::size_t>(gif->SWidth * gif->SHeight))};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // giflib attaches extensions to the image that follows them, so a loop extension at the start
    // of the file is found on image 0.
    if (i == 0) result.loops = isLoopExtension(image.ExtensionBlocks, image.ExtensionBlockCount);
    GraphicsControlBlock control{};
    // A zero here would make colour index 0 transparent.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        // A transparent pixel lets the earlier images show through.
        if (index == control.TransparentColor) continue;
        const int canvasX = desc.Left + x;
        const int canvasY = desc.Top + y;
        if (canvasX >= canvas.width || canvasY >= canvas.height || index >= map->ColorCount) {
          result.error = "image " + std::to_string(i) + " goes outside the picture";
          continue;
        }
        const GifColorType& colour = map->Colors[index];
        // Only red is examined, which is enough to tell black from white.
        canvas.pixels[static_cast<std::size_t>(canvasY * canvas.width + canvasX)] =
            colour.Red > 127 ? 1 : 0;
      }
    }
    result.frames.push_back(canvas);
    result.delaysCs.push_back(control.DelayTime);
    // Composing by painting over the last canvas is right only when images stay in place, so other
    // disposal modes are reported.
    if (control.DisposalMode != DISPOSE_DO_NOT && control.DisposalMode != DISPOSAL_UNSPECIFIED) {
      result.error = "image " + std::to_string(i) + " is disposed of";
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

GifOutline outlineGif(const std::string& file) {
  GifOutline result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
  if (gif == nullptr) {
    result.error = GifErrorString(error);
    return result;
  }
  std::vector<GifPixelType> line;
  // The only successful way out is the return at the end marker; each break leads to the error
  // exit below.
  for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != TERMINATE_RECORD_TYPE;) {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) break;
      line.resize(static_cast<std::size_t>(gif->Image.Width));
      bool read = true;
      for (int y = 0; y < gif->Image.Height && read; ++y) {
        read = DGifGetLine(gif, line.data(), gif->Image.Width) == GIF_OK;
      }
      if (!read) break;
      ++result.frames;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
      // block[0] is the length of the data after it, and the delay is its second and third bytes,
      // low byte first: F4 01 is 244 + 256 = 500.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        result.totalDelayCs += block[2] | (block[3] << 8);
      }
      // The remaining sub-blocks must be consumed before the next record can be read.
      while (block != nullptr && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
    }
    if (type == TERMINATE_RECORD_TYPE) {
      DGifCloseFile(gif, &error);
      return result;
    }
  }
  result.error = GifErrorString(gif->Error);
  DGifCloseFile(gif, &error);
  return result;
}

PngFile readPng(const std::string& file) {
  PngFile result;
  const std::string bytes = readFileBytes(file);
  // 33 bytes are the 8-byte signature and the whole 25-byte IHDR chunk, so the offsets below are
  // in range.
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    result.error = "not a PNG file";
    return result;
  }
  // Taken from the raw header, because the libpng read below converts the pixels to 8-bit grey
  // whatever the file stores.
  result.bitDepth = static_cast<std::uint8_t>(bytes[24]);
  result.colourType = static_cast<std::uint8_t>(bytes[25]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    result.error = image.message;
    return result;
  }
  // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) == 0) {
    result.error = image.message;
    return result;
  }
  result.picture.width = static_cast<int>(image.width);
  result.picture.height = static_cast<int>(image.height);
  for (std::uint8_t value : grey) result.picture.pixels.push_back(value > 127 ? 1 : 0);
  return result;
}

WavFile readWav(const std::string& file) {
  WavFile result;
  const std::string bytes = readFileBytes(file);
  result.fileSize = bytes.size();
  // The offsets below assume a 44-byte header with the data chunk directly after a 16-byte fmt
  // chunk. The fields are stored without being judged.
  if (bytes.size() < 44) {
    result.error = "shorter than a WAV header";
    return result;
  }
  result.riff = bytes.substr(0, 4);
  result.riffSize = littleEndian(bytes, 4, 4);
  result.wave = bytes.substr(8, 4);
  result.fmt = bytes.substr(12, 4);
  result.fmtSize = littleEndian(bytes, 16, 4);
  result.format = static_cast<std::uint16_t>(littleEndian(bytes, 20, 2));
  result.channels = static_cast<std::uint16_t>(littleEndian(bytes, 22, 2));
  result.sampleRate = littleEndian(bytes, 24, 4);
  result.byteRate = littleEndian(bytes, 28, 4);
  result.blockAlign = static_cast<std::uint16_t>(littleEndian(bytes, 32, 2));
  result.bitsPerSample = static_cast<std::uint16_t>(littleEndian(bytes, 34, 2));
  result.data = bytes.substr(36, 4);
  result.dataSize = littleEndian(bytes, 40, 4);
  // Samples run to the end of the file, not to dataSize, and an odd last byte is dropped.
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    result.samples.push_back(static_cast<std::int16_t>(littleEndian(bytes, at, 2)));
  }
  return result;
}

TempDir::TempDir() {
  std::string pattern = ::testing::TempDir() + "fourstroke-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make " << pattern;
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code overload reports failures without throwing, since an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path_, error);
}

}  // namespace fourstroke::testing
