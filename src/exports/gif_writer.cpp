// The animated GIF recorder (exports.h), through giflib.
//
// The file: GIF89a, 640 x 480, a global colour table of four entries (0 black, 1 white, 2 the
// transparent index, 3 unused: a GIF table has a power-of-two size), the NETSCAPE2.0 extension
// for endless looping, then one image a frame. Each image covers the rectangle where the frame
// differs from the picture before (changedRect, mapped to picture rows), its unchanged pixels
// transparent, and is left in place when the next comes (disposal "do not dispose"), so the
// engine's moving parts are all a step stores. The first frame is stored whole.
//
// Timing: frame i is on show from t_i; its delay is round(t_{i+1}) - round(t_i) in centiseconds,
// the last one's round(end) - round(t_last). Rounding the times rather than each delay keeps
// the sum within 5 ms of the length. Two frames are held back so that a last frame arriving at
// the very end can still be given time of its own.
//
// The file: giflib writes through an OutputFile (output_file.h), so the recording appears under
// its name only once finish has written its end; a write that fails (a full disk) fails the
// recording with the system's words, and the old file is kept.
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/view.h"
#include "exports/exports.h"

namespace fourstroke {
namespace {

constexpr int kTransparent = 2;
constexpr int kMaxDelayCs = 65'535;  // a GIF delay is 16 bits

std::int64_t roundedCs(Micros at) {
  return (at + 5'000) / 10'000;
}

// giflib's writer: every byte goes into the recorder's OutputFile. Returning less than asked
// makes giflib stop with E_GIF_ERR_WRITE_FAILED; the file keeps the reason.
int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  file->write({reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)});
  return file->failed() ? 0 : length;
}

int pixel(const ScreenBits& bits, int x, int y) {
  return (bits[static_cast<std::size_t>(y * kBytesPerRow + x / 8)] >> (7 - x % 8)) & 1;
}

}  // namespace

GifRecorder::~GifRecorder() {
  abandon();
}

std::string GifRecorder::open(const std::string& file) {
  abandon();
  error_ = file_.open(file);
  if (!error_.empty()) return error_;
  int error = 0;
  gif_ = EGifOpen(&file_, writeToFile, &error);
  if (gif_ == nullptr) {
    file_.discard();
    return error == E_GIF_ERR_NOT_ENOUGH_MEM ? std::strerror(ENOMEM) : GifErrorString(error);
  }
  pendingCount_ = 0;
  anyWritten_ = false;
  const GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif_, true);
  if (map == nullptr) {
    error_ = std::strerror(ENOMEM);
  } else if (EGifPutScreenDesc(gif_, kViewWidth, kViewHeight, 2, 0, map) == GIF_ERROR) {
    fail(gif_->Error);
  }
  GifFreeMapObject(map);
  // Loop for ever: the NETSCAPE2.0 application extension with a loop count of 0.
  const GifByteType loop[3] = {1, 0, 0};
  if (error_.empty() && (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
                         EGifPutExtensionBlock(gif_, 3, loop) == GIF_ERROR ||
                         EGifPutExtensionTrailer(gif_) == GIF_ERROR)) {
    fail(gif_->Error);
  }
  if (!error_.empty()) abandon();
  return error_;
}

void GifRecorder::abandon() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  gif_ = nullptr;
  pendingCount_ = 0;
  file_.discard();
}

void GifRecorder::add(const ScreenBits& frame, Micros at) {
  if (gif_ == nullptr) return;
  const std::int64_t cs = roundedCs(at);
  if (pendingCount_ > 0) {
    Pending& last = pending_[static_cast<std::size_t>(pendingCount_ - 1)];
    if (frame == last.bits) return;  // nothing changed: the frame on show lasts on
    if (cs <= last.startCs) {
      // The frame on show would last no time at all: this one takes its place.
      last.bits = frame;
      if (pendingCount_ == 2 && pending_[0].bits == last.bits) pendingCount_ = 1;
      return;
    }
    if (pendingCount_ == 2) {
      write(pending_[0].bits, pending_[1].startCs - pending_[0].startCs);
      pending_[0] = pending_[1];
      pendingCount_ = 1;
    }
  }
  pending_[static_cast<std::size_t>(pendingCount_++)] = {frame, cs};
}

std::string GifRecorder::finish(Micros end) {
  if (gif_ == nullptr) return error_;
  const std::int64_t endCs = roundedCs(end);
  if (pendingCount_ == 2 && pending_[1].startCs >= endCs) {
    // The last frame came at the very end: give it the last two centiseconds (a viewer may
    // show a frame of one as ten), or one if the frame before has no more to spare.
    pending_[1].startCs = std::max(std::min(pending_[0].startCs + 1, endCs - 1), endCs - 2);
    if (pending_[1].startCs <= pending_[0].startCs) {
      pending_[1].startCs = pending_[0].startCs;
      pending_[0] = pending_[1];
      pendingCount_ = 1;
    }
  }
  if (pendingCount_ == 2) {
    write(pending_[0].bits, pending_[1].startCs - pending_[0].startCs);
    pending_[0] = pending_[1];
  }
  if (pendingCount_ > 0)
    write(pending_[0].bits, std::max<std::int64_t>(endCs - pending_[0].startCs, 1));
  pendingCount_ = 0;
  int error = 0;
  if (EGifCloseFile(gif_, &error) == GIF_ERROR) fail(error);
  gif_ = nullptr;
  if (!error_.empty()) {
    abandon();
    return error_;
  }
  error_ = file_.commit();
  return error_;
}

void GifRecorder::write(const ScreenBits& bits, std::int64_t delayCs) {
  // A delay longer than a GIF can say is continued by frames that change nothing.
  writeImage(bits, static_cast<int>(std::min<std::int64_t>(delayCs, kMaxDelayCs)));
  for (delayCs -= kMaxDelayCs; delayCs > 0; delayCs -= kMaxDelayCs) {
    writeImage(bits, static_cast<int>(std::min<std::int64_t>(delayCs, kMaxDelayCs)));
  }
}

void GifRecorder::writeImage(const ScreenBits& bits, int delayCs) {
  if (!error_.empty()) return;
  PixelRect rect =
      anyWritten_ ? changedRect(written_, bits) : PixelRect{0, 0, kScreenWidth, kScreenHeight};
  const bool nothingChanged = rect.empty();
  if (nothingChanged) rect = {0, 0, 1, 1};
  const int top = firstViewRowOf(rect.y);
  const int bottom = nothingChanged ? top + 1 : endViewRowOf(rect.y + rect.height - 1);

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delayCs;
  control.TransparentColor = anyWritten_ ? kTransparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const auto extensionLength = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength),
                       extension) == GIF_ERROR ||
      EGifPutImageDesc(gif_, rect.x, top, rect.width, bottom - top, false, nullptr) == GIF_ERROR) {
    fail(gif_->Error);
    return;
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(rect.width));
  int lineRow = -1;
  for (int viewY = top; viewY < bottom; ++viewY) {
    const int y = screenRowOfViewRow(viewY);
    if (y != lineRow) {
      lineRow = y;
      for (int i = 0; i < rect.width; ++i) {
        const int x = rect.x + i;
        const int now = pixel(bits, x, y);
        const bool same = anyWritten_ && (nothingChanged || now == pixel(written_, x, y));
        line[static_cast<std::size_t>(i)] = static_cast<GifPixelType>(same ? kTransparent : now);
      }
    }
    if (EGifPutLine(gif_, line.data(), rect.width) == GIF_ERROR) {
      fail(gif_->Error);
      return;
    }
  }
  written_ = bits;
  anyWritten_ = true;
}

void GifRecorder::fail(int error) {
  if (!error_.empty()) return;
  // The reason in the system's words, as for every other file: a write that failed says why.
  if (file_.failed()) {
    error_ = file_.error();
  } else if (error == E_GIF_ERR_NOT_ENOUGH_MEM) {
    error_ = std::strerror(ENOMEM);
  } else {
    error_ = GifErrorString(error);
  }
}

}  // namespace fourstroke
