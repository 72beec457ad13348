// What the desktop window keeps of its frames: a picture on Print Screen, the whole session
// with --record. See desktop_exports.cpp.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "console/host.h"
#include "console/screen.h"
#include "exports/exports.h"

namespace fourstroke {

class WindowExports {
 public:
  // Records the session into `file` from the first frame on; a file that cannot be created is
  // said on standard error, and the window runs on without recording.
  void startRecording(const std::string& file);
  bool recording() const { return recorder_ != nullptr; }
  // Each frame the window presents, at t on the host's clock. A recording whose file fails (a
  // full disk) is said on standard error at once and given up; the old file stays.
  void frameShown(const ScreenBits& frame, Micros t);
  // Print Screen: saves the frame on show as a 640 x 480 PNG in the pictures folder. Returns
  // what the window title says: where it went, or why it could not be saved.
  std::string savePicture(std::time_t when);
  // The program has ended or the window was closed, at t: writes the rest of the recording and
  // puts it in place. A recording that cannot be written is said on standard error. `cause`,
  // when the session was cut short (a signal, the display gone), is said with what the file
  // holds.
  void finishRecording(Micros t, const std::string& cause = {});
  // Whether a file could not be written (the recording, a picture): the session then ends
  // with status 2, as the headless host's does.
  bool writeFailed() const { return writeFailed_; }

 private:
  void recordingFailed(const std::string& error);
  // Removes what a killed run left of `file` before it is written, and says so.
  void removeStale(const std::string& file);

  ScreenBits shown_{};  // the frame on show
  std::unique_ptr<GifRecorder> recorder_;
  std::string recordFile_;
  bool recordStarted_ = false;  // the first frame has come
  bool writeFailed_ = false;
  StaleTemporaryFiles stale_;
  Micros recordStart_ = 0;
};

// Where Print Screen saves: the folder `xdg-user-dir PICTURES` names, unless that is only the
// home folder (its answer when none is set); else $HOME/Pictures; else the current folder ("").
std::string picturesFolder();
// fourstroke-YYYYMMDD-HHMMSS.png for the local time `when`.
std::string pictureFileName(std::time_t when);

}  // namespace fourstroke
