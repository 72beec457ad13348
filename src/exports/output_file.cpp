// Files written whole or not at all (output_file.h).
#include "exports/output_file.h"

#include "exports/exports.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "console/message_text.h"

namespace fourstroke {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// The part of the name a temporary name repeats, so that it stays within a file name's limit.
constexpr std::size_t kNameInTemporary = 200;
constexpr int kTemporaryAttempts = 100;
constexpr int kSuffixLength = 6;
constexpr std::string_view kTemporaryEnd = ".part";
// A temporary file left alone this long, and unlocked, is no live writer's.
constexpr time_t kStaleSeconds = 60;

// The temporary files open now, for removeTemporaryFiles in a signal handler. This table is
// outside Program because a handler reaches nothing else: a slot is filled before it is marked
// in use and marked free before it is changed, and the handler reads only the slots in use.
struct TemporarySlot {
  volatile std::sig_atomic_t inUse = 0;
  std::array<char, PATH_MAX> name{};
};
constexpr int kTemporarySlots = 8;
TemporarySlot temporarySlots[kTemporarySlots];

int trackTemporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTemporarySlots; ++i) {
    TemporarySlot& slot = temporarySlots[i];
    if (slot.inUse != 0) continue;
    std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
    slot.inUse = 1;
    return i;
  }
  return -1;  // more open at once than any host writes: that one is only cleaned later
}

void untrackTemporary(int& slot) {
  if (slot >= 0) temporarySlots[slot].inUse = 0;
  slot = -1;
}

// Where the file for `name` goes: through a symbolic link to what it points to.
std::string targetOf(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr); real != nullptr) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

// The folder ("" or ending in '/') and the last part of `target`.
std::pair<std::string, std::string> splitTarget(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string base = target.substr(folder.size());
  return {std::move(folder), std::move(base)};
}

// What every temporary name of `base` starts with.
std::string temporaryStart(const std::string& base) {
  return "." + base.substr(0, kNameInTemporary) + ".";
}

bool isSuffixCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Whether `entry` is a temporary name that starts with `start`: then the six letters and
// digits and ".part", nothing else.
bool isTemporaryName(std::string_view entry, std::string_view start) {
  if (entry.size() != start.size() + kSuffixLength + kTemporaryEnd.size()) return false;
  if (!entry.starts_with(start) || !entry.ends_with(kTemporaryEnd)) return false;
  for (const char c : entry.substr(start.size(), kSuffixLength)) {
    if (!isSuffixCharacter(c)) return false;
  }
  return true;
}

// Six letters and digits that differ from one attempt to the next and between processes.
std::string uniqueSuffix(int attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(getpid()) << 32) ^
                            (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ULL);
  constexpr const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < kSuffixLength; ++i) {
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
  target_ = targetOf(name);
  struct stat status {};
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
    replacing = true;
  }
  const auto [folder, base] = splitTarget(target_);
  if (base.empty()) return std::strerror(EISDIR);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    temporary_ = folder + temporaryStart(base) + uniqueSuffix(attempt) + std::string(kTemporaryEnd);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return std::strerror(error);
  }
  slot_ = trackTemporary(temporary_);
  // Held while the file is written and given up with the process, however it ends: a later
  // run's StaleTemporaryFiles passes over a locked file. Where locks are not kept (some
  // network file systems) the minute's rule alone is left.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  if (replacing) {
    if (const std::string error = takeOverRights(status); !error.empty()) {
      discard();
      return error;
    }
  }
  return {};
}

std::string OutputFile::takeOverRights(const struct stat& old) {
  // The owner and group where the process may set them: root both, another user the group
  // when it is one of the user's own. The new file otherwise keeps the writer's group and the
  // bits the writer's new files get, from open: the old group's rights are not given to another.
  const bool ownerKept = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
  const bool groupKept = ownerKept || ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) == 0;
  if (!groupKept) return {};
  // Never set-uid, set-gid or sticky: a file the program writes is no program to run as
  // another user.
  if (::fchmod(fd_, old.st_mode & 0777) != 0) return std::strerror(errno);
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
  untrackTemporary(slot_);
  temporary_.clear();
  direct_ = false;
  std::string().swap(buffer_);
  return error();
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  if (fd_ >= 0 && !direct_ && !temporary_.empty()) ::unlink(temporary_.c_str());
  untrackTemporary(slot_);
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

void removeTemporaryFiles() noexcept {
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.inUse != 0) ::unlink(slot.name.data());
  }
}

std::string StaleTemporaryFiles::removeFor(const std::string& name) {
  const std::string target = targetOf(name);
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return {};
  const auto [folder, base] = splitTarget(target);
  if (base.empty()) return {};
  const time_t staleBefore = std::time(nullptr) - kStaleSeconds;
  auto found = candidates_.find(folder);
  if (found == candidates_.end()) {
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str())) {
      while (const dirent* entry = ::readdir(directory)) {
        const std::string_view entryName = entry->d_name;
        if (!entryName.starts_with('.') || !entryName.ends_with(kTemporaryEnd)) continue;
        // A killed run's file is a minute old already, or it is no killed run's to take now.
        struct stat entryStatus {};
        const std::string path = folder + entry->d_name;
        if (::lstat(path.c_str(), &entryStatus) == 0 && entryStatus.st_mtime < staleBefore) {
          names.emplace_back(entryName);
        }
      }
      ::closedir(directory);
    }
    found = candidates_.emplace(folder, std::move(names)).first;
  }
  const std::string start = temporaryStart(base);
  std::vector<std::string> removed;
  std::vector<std::string>& names = found->second;
  for (auto it = names.begin(); it != names.end();) {
    if (!isTemporaryName(*it, start)) {
      ++it;
      continue;
    }
    const std::string path = folder + *it;
    it = names.erase(it);
    // Opened without following a link, and only a regular file: the name is all that is
    // taken away, never what a link points to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat fileStatus {};
    if (::fstat(fd, &fileStatus) == 0 && S_ISREG(fileStatus.st_mode) &&
        fileStatus.st_mtime < staleBefore && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0) {
      removed.push_back(path);
    }
    ::close(fd);
  }
  if (removed.empty()) return {};
  if (removed.size() == 1) {
    return "removed the temporary file " + quoteForMessage(removed[0]) +
           " that an interrupted run left";
  }
  return "removed " + std::to_string(removed.size()) + " temporary files of " +
         quoteForMessage(name) + " that interrupted runs left";
}

}  // namespace fourstroke
