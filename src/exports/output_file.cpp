// Files written whole or not at all (output_file.h).
#include "exports/output_file.h"

#include "exports/exports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fourstroke {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// The part of the name a temporary name repeats, so that it stays within a file name's limit.
constexpr std::size_t kNameInTemporary = 200;
constexpr int kTemporaryAttempts = 100;

// Six letters and digits that differ from one attempt to the next and between processes.
std::string uniqueSuffix(int attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 32) ^
                            (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ULL);
  constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    suffix += kLetters[(seed >> 33) % 36];
  }
  return suffix;
}

}  // namespace

OutputFile::~OutputFile() {
  discard();
}

std::string OutputFile::open(const std::string& name) {
  discard();
  error_ = 0;
  target_ = name;
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr); real != nullptr) {
      target_ = real;
      std::free(real);
    }
  }
  mode_t mode = 0666;
  bool replacing = false;
  if (::stat(target_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(status.st_mode)) {
      // A device or a pipe: there is no file to replace, only one to write into.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) return std::strerror(errno);
      direct_ = true;
      return {};
    }
    if (::access(target_.c_str(), W_OK) != 0) return std::strerror(errno);
    mode = status.st_mode & 07777;
    replacing = true;
  }
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = target_.substr(folder.size());
  if (base.empty()) return std::strerror(EISDIR);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary_ =
        folder + "." + base.substr(0, kNameInTemporary) + "." + uniqueSuffix(attempt) + ".part";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return std::strerror(error);
  }
  // A file replaced keeps its mode; a new one has 0666 less the umask, from open.
  if (replacing && ::fchmod(fd_, mode) != 0) {
    const int error = errno;
    discard();
    return std::strerror(error);
  }
  return {};
}

void OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  if (buffer_.size() + bytes.size() > kBufferBytes) flushBuffer();
  if (bytes.size() >= kBufferBytes) {
    writeOut(bytes);
  } else {
    if (buffer_.capacity() < kBufferBytes) buffer_.reserve(kBufferBytes);
    buffer_.append(bytes);
  }
}

void OutputFile::flushBuffer() {
  writeOut(buffer_);
  buffer_.clear();
}

void OutputFile::writeOut(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : ENOSPC;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string OutputFile::error() const {
  return error_ != 0 ? std::strerror(error_) : "";
}

std::string OutputFile::commit() {
  if (fd_ < 0) return error_ != 0 ? error() : std::strerror(EBADF);
  flushBuffer();
  // Flushed to the disk before the rename, so that the name never holds a file the disk lost.
  if (error_ == 0 && !direct_ && ::fdatasync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0 && errno != EINTR) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && !direct_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
  }
  if (error_ != 0 && !direct_) ::unlink(temporary_.c_str());
  temporary_.clear();
  direct_ = false;
  std::string().swap(buffer_);
  return error();
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  if (fd_ >= 0 && !direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  fd_ = -1;
  direct_ = false;
  temporary_.clear();
  std::string().swap(buffer_);
}

std::string writeFileBytes(const std::string& name, std::string_view bytes) {
  OutputFile file;
  if (std::string error = file.open(name); !error.empty()) return error;
  file.write(bytes);
  return file.commit();
}

}  // namespace fourstroke
