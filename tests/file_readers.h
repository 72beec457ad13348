// Test support: reads back the files the exports write (GIF through giflib's DGifSlurp, PNG
// through libpng, WAV by hand), into plain pictures and samples to compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace fourstroke::testing {

// The bytes of a file; "" when it cannot be read.
std::string readFileBytes(const std::string& file);

// A picture of one bit a pixel, row by row: 1 for white.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const Picture&) const = default;
};

// The screen as the 640 x 480 picture a viewer sees, through view.h's row mapping.
Picture viewPicture(const ScreenBits& bits);
// A 640 x 200 picture (a shot read back) as the 640 x 480 picture.
Picture viewPicture(const Picture& screen);
// The picture as text for a failing comparison: its size and its first differing pixel.
std::string firstDifference(const Picture& a, const Picture& b);

struct GifFile {
  std::string error;  // empty when it was read
  int width = 0;
  int height = 0;
  int colours = 0;              // size of the global colour table
  bool loops = false;           // a NETSCAPE2.0 loop extension with loop count 0
  std::vector<Picture> frames;  // each frame as shown, the images before it composed under it
  std::vector<int> delaysCs;
  long long totalDelayCs() const;
};
GifFile readGif(const std::string& file);

// A GIF read through to its end marker without keeping its frames, for long recordings: every
// image decoded, its delays added up.
struct GifOutline {
  std::string error;  // empty when the whole file was read, its end marker included
  long long frames = 0;
  long long totalDelayCs = 0;
};
GifOutline outlineGif(const std::string& file);

struct PngFile {
  std::string error;
  int bitDepth = 0;
  int colourType = 0;
  Picture picture;
};
PngFile readPng(const std::string& file);

struct WavFile {
  std::string error;
  // The header's fields.
  std::string riff, wave, fmt, data;
  std::uint32_t riffSize = 0, fmtSize = 0, dataSize = 0, sampleRate = 0, byteRate = 0;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bitsPerSample = 0;
  std::size_t fileSize = 0;
  std::vector<std::int16_t> samples;
};
WavFile readWav(const std::string& file);

// A fresh empty directory for a test's files, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace fourstroke::testing
