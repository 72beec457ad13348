// A file that is whole or not there: every file the hosts write goes through an OutputFile.
//
// The bytes go to a temporary file in the same folder as the name asked for (".NAME.XXXXXX.part",
// hidden), and only commit, once they are all written and flushed to the disk, renames it over
// the name. A reader of the name therefore sees the old file or the whole new one, never a part
// of one: a full disk, a write error or a run that is interrupted leaves the old file as it was
// and removes the temporary one.
//
// The new file keeps the mode of the one it replaces (else 0666 less the umask); a file that
// may not be written is not replaced. A name that is a symbolic link replaces the file the link
// points to. A name that exists and is not a regular file (a terminal, a pipe, /dev/null) is
// written straight into, since there is nothing there to replace.
#pragma once

#include <string>
#include <string_view>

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

  int fd_ = -1;
  bool direct_ = false;    // written straight into `target_`: not a regular file
  std::string target_;     // the name, through a symbolic link to what it points to
  std::string temporary_;  // the temporary file's name
  std::string buffer_;     // bytes not yet written
  int error_ = 0;          // the errno of the first failure
};

}  // namespace fourstroke
