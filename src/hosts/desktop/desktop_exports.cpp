// What the desktop window keeps of its frames (desktop_exports.h).
//
// Print Screen saves the frame on show, as the window shows it at 4:3, through the exports'
// PNG writer; two presses within a second get -2, -3, ... after the name rather than replacing
// the first. --record streams every presented frame into a GifRecorder with its time on the
// real clock, from the first frame to the end of the session. Both files are whole or absent
// (exports/output_file.h); a failure is said on standard error when it happens, in the same
// form as every other: "fourstroke: cannot write 'FILE': REASON", and makes the exit status 2.
// A temporary file that a killed run left of the name is removed first, and said.
//
// Needs: the exports library; `xdg-user-dir` (xdg-user-dirs) where it is installed.
#include "hosts/desktop/desktop_exports.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "console/message_text.h"

namespace fourstroke {
namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

// The first line `command` prints, without its newline; "" if it cannot run.
std::string firstLineOf(const char* command) {
  FILE* out = popen(command, "r");
  if (out == nullptr) return {};
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  std::string text = got ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void sayCannotWrite(const std::string& file, const std::string& error) {
  std::fprintf(stderr, "fourstroke: cannot write %s: %s\n", quoteForMessage(file).c_str(),
               error.c_str());
}

}  // namespace

std::string picturesFolder() {
  const char* homeVariable = std::getenv("HOME");
  const std::string home = homeVariable != nullptr ? homeVariable : "";
  const std::string xdg = firstLineOf("xdg-user-dir PICTURES 2>/dev/null");
  std::error_code error;
  const bool onlyHome = !home.empty() && fs::equivalent(xdg, home, error);
  if (!onlyHome && isFolder(xdg)) return xdg;
  if (!home.empty() && isFolder(home + "/Pictures")) return home + "/Pictures";
  return {};
}

std::string pictureFileName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof name, "fourstroke-%Y%m%d-%H%M%S.png", &local);
  return name;
}

void WindowExports::startRecording(const std::string& file) {
  recordFile_ = file;
  recorder_ = std::make_unique<GifRecorder>();
  removeStale(file);
  if (const std::string error = recorder_->open(file); !error.empty()) recordingFailed(error);
}

void WindowExports::removeStale(const std::string& file) {
  if (const std::string removed = stale_.removeFor(file); !removed.empty()) {
    std::fprintf(stderr, "fourstroke: %s\n", removed.c_str());
  }
}

void WindowExports::recordingFailed(const std::string& error) {
  sayCannotWrite(recordFile_, error);
  writeFailed_ = true;
  recorder_.reset();
}

void WindowExports::frameShown(const ScreenBits& frame, Micros t) {
  shown_ = frame;
  if (recorder_ == nullptr) return;
  if (!recordStarted_) {
    recordStarted_ = true;
    recordStart_ = t;
  }
  recorder_->add(frame, t - recordStart_);
  if (!recorder_->error().empty()) recordingFailed(recorder_->error());
}

std::string WindowExports::savePicture(std::time_t when) {
  const std::string folder = picturesFolder();
  const fs::path base = fs::path(folder) / pictureFileName(when);
  fs::path file = base;
  std::error_code error;
  for (int n = 2; fs::exists(file, error) && n < 100; ++n) {
    file = base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + ".png");
  }
  const std::string shown = folder.empty() ? file.string() : fs::absolute(file, error).string();
  removeStale(file.string());
  if (const std::string problem = writePicture(shown_, file.string()); !problem.empty()) {
    sayCannotWrite(shown, problem);
    writeFailed_ = true;
    return "cannot save " + shown + ": " + problem;
  }
  return "picture saved as " + shown;
}

void WindowExports::finishRecording(Micros t, const std::string& cause) {
  if (recorder_ == nullptr) return;
  if (!recordStarted_) recorder_->add(shown_, 0);  // closed before anything was shown
  const Micros length = recordStarted_ ? t - recordStart_ : 0;
  const std::string error = recorder_->finish(length);
  if (!error.empty()) {
    recordingFailed(error);
    return;
  }
  recorder_.reset();
  if (!cause.empty()) {
    std::fprintf(stderr, "fourstroke: %s; %s holds the %.3f s recorded\n", cause.c_str(),
                 quoteForMessage(recordFile_).c_str(), static_cast<double>(length) / 1e6);
  }
}

}  // namespace fourstroke
