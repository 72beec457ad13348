// A file that is whole or not there: every file the hosts write goes through an OutputFile.
//
// The bytes go to a temporary file in the same folder as the name asked for (".NAME.XXXXXX.part",
// hidden), and only commit, once they are all written and flushed to the disk, renames it over
// the name. A reader of the name therefore sees the old file or the whole new one, never a part
// of one: a full disk, a write error or a run that is interrupted leaves the old file as it was
// and removes the temporary one.
//
// A file replaced: the new one keeps the old one's permission bits, less set-uid, set-gid and
// sticky, and its owner and group as far as the process may set them (root keeps both, another
// user the group when it belongs to it). Where the group cannot be kept, the new file is the
// writer's own with the bits the writer's new files get (0666 less the umask), so that the old
// group's rights never pass to another group. A new name gets 0666 less the umask. A file that
// may not be written is not replaced. A name that is a symbolic link replaces the file the link
// points to. A name that exists and is not a regular file (a terminal, a pipe, /dev/null) is
// written straight into, since there is nothing there to replace; a pipe whose reader has gone
// is a write failure (EPIPE) like a full disk, once the hosts let SIGPIPE from their own writes
// pass (hosts/common/interruption.h).
//
// Killed: the temporary files open at any moment are known to removeTemporaryFiles, which a
// signal handler may call, so that a run ended at once by a second signal leaves none behind.
// One that a SIGKILL left is removed by the next run that writes the same name
// (StaleTemporaryFiles): while a run writes it, a temporary file holds a lock that ends
// with the process, and only a file of the hidden pattern, unlocked and untouched for a minute,
// is taken away.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fourstroke {

class OutputFile {
 public:
  OutputFile() = default;
  // Removes the temporary file unless it was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file for `name`. "" or why it cannot be (the system's words).
  std::string open(const std::string& name);
  bool isOpen() const { return fd_ >= 0; }
  // Appends bytes (buffered). A failure is kept and said by commit; later writes do nothing.
  void write(std::string_view bytes);
  bool failed() const { return error_ != 0; }
  // Why the file failed (the system's words), or "".
  std::string error() const;
  // Writes what is buffered, flushes the file to the disk and renames it over the name. "" when
  // the file is in place, else why not; the old file is then as it was.
  std::string commit();
  // Gives the file up: the temporary file is removed, the old file stays.
  void discard();

 private:
  void flushBuffer();
  void writeOut(std::string_view bytes);
  // Gives the temporary file the owner, group and bits of the file `old` it replaces, as far as
  // they may be; "" or why not.
  std::string takeOverRights(const struct stat& old);

  int fd_ = -1;
  bool direct_ = false;    // written straight into `target_`: not a regular file
  std::string target_;     // the name, through a symbolic link to what it points to
  std::string temporary_;  // the temporary file's name
  std::string buffer_;     // bytes not yet written
  int error_ = 0;          // the errno of the first failure
  int slot_ = -1;          // where removeTemporaryFiles knows the temporary file from, or -1
};

// Removes every temporary file an OutputFile of this process has open. Only what a signal
// handler may do: for one that ends the process at once.
void removeTemporaryFiles() noexcept;

// The temporary files that runs killed while they wrote left behind, found and removed as a run
// writes: each folder is read once, the first time a file is written into it, so that a run
// that writes many files into one folder reads it once, not once a file.
class StaleTemporaryFiles {
 public:
  // Removes the temporary files of `name`: ".NAME.XXXXXX.part" in its folder, regular, not
  // locked by a live writer, unchanged for a minute. "" when there were none; else what a
  // message says of them, once for them all: "removed the temporary file '.h.gif.ab12cd.part'
  // that an interrupted run left" (or "removed 2 temporary files of 'h.gif' that interrupted
  // runs left"). A name that is not a regular file's (a pipe, /dev/null) has none.
  std::string removeFor(const std::string& name);

 private:
  // By folder as a name gives it ("" for the current one): the hidden ".part" names in it of
  // the temporary pattern that were a minute old when it was read, not yet removed.
  std::map<std::string, std::vector<std::string>> candidates_;
};

}  // namespace fourstroke
