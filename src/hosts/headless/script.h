// The headless host's key script: one command a line.
//
//   type TEXT                  the keys of TEXT, one every 20 ms, the first at once; <Name> is a
//                              key, << a literal <
//   wait DURATION              let time pass: 250ms, 2s
//   steps N                    let the frame loop complete N more steps
//   shot FILE                  the screen's pixels: .png (white on black) or .pbm (P4)
//   screen FILE                the screen read back as text, 25 lines of 80 characters
//   tones FILE                 every tone started so far
//   record FILE.gif DURATION   let time pass as wait does, recording what a viewer sees
//   picture FILE               the screen as a viewer sees it, at 4:3
//   state FILE.json            what the program is doing, as JSON (lesson/program_state.h)
//   diagram FILE               the valve-timing diagram as it stands: .svg or .png
//   slow N                     from here on the program's time runs N times slower (1, 2, 4, 10)
//   step                       one press of Step: the paused engine runs one step and pauses
//                              again, the running engine pauses (when the program next waits)
//
// Blank lines and lines starting with # are ignored. Everything after the command word and its
// one space is the argument, blanks included: "type 1 " types 1 and then Space.
//
// Limits: a script holds at most 256 MB; a wait or a record lasts at most 24 hours of virtual
// time and a record at least 10 ms, a steps line asks for at most 10^9 steps; a file name
// follows the one rule of exports/file_names.h (its extension names a format the command
// writes, whatever its case; not empty, not only blanks, no control character). A script that
// breaks a rule is refused whole, with the first bad line's number, before anything runs. A
// UTF-8 byte-order mark at its start is passed over.
//
// Memory: a parsed script is its text and nothing more. Commands are read from the text one at
// a time as the host reaches them (ScriptReader), and a type command's keys are decoded as they
// are pressed, so a script costs its own size however it is made up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>

#include "console/host.h"
#include "console/message_text.h"
#include "console/pc_key.h"

namespace fourstroke {

// The keys of a type command, decoded from the script's text one at a time. Only a parsed
// script's keys are read this way, so every key in it is known to be valid.
class ScriptKeys {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PcKey;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = PcKey;

    iterator() = default;
    PcKey operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return position_ == other.position_; }

   private:
    friend class ScriptKeys;
    iterator(std::string_view text, std::size_t position) : text_(text), position_(position) {}
    std::string_view text_;
    std::size_t position_ = 0;
  };

  ScriptKeys() = default;
  explicit ScriptKeys(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }
  bool empty() const { return text_.empty(); }

 private:
  std::string_view text_;
};

// One command of a parsed script. Its keys and file are views into the script's text: valid
// while the Script lives.
struct ScriptCommand {
  enum class Kind : std::uint8_t {
    type,
    wait,
    steps,
    shot,
    screen,
    tones,
    record,
    picture,
    state,
    diagram,
    slow,
    step,
  };
  Kind kind = Kind::wait;
  long long line = 0;
  ScriptKeys keys;        // type
  Micros duration = 0;    // wait, record
  long long count = 0;    // steps; slow: the factor
  std::string_view file;  // shot, screen, tones, record, picture, state, diagram
};

struct ScriptError {
  long long line = 0;   // 0 when the script could not be read at all
  std::string message;  // "script line 3: unknown key <F11>"
};

// A script that has been checked whole: its text.
class Script {
 public:
  Script() = default;
  const std::string& text() const { return text_; }

 private:
  friend std::variant<Script, ScriptError> parseScript(std::string text);
  std::string text_;
};

// Checks every line of `text`; the script, or the first bad line.
std::variant<Script, ScriptError> parseScript(std::string text);

// Reads a parsed script's commands in order. The Script must outlive the reader.
class ScriptReader {
 public:
  explicit ScriptReader(const Script& script) : rest_(script.text()) {}
  // The next command; false when the script has run out.
  bool next(ScriptCommand& command);

 private:
  std::string_view rest_;
  long long line_ = 0;
};

// The whole text of the script file `source` ("-" for standard input), or one error naming the
// file and the reason: a script that cannot be read to its end, or longer than kMaxScriptBytes,
// is not run. Holds the text once (for a stream of unknown length, in pieces, given back one by
// one as they are joined). Throws nothing: no memory is an error like the others.
std::variant<std::string, ScriptError> readScriptText(const std::string& source);

// The script `source` as the messages about it name it: "'lesson.script'", or "from standard
// input" for "-".
std::string scriptNameForMessage(const std::string& source);

// Time between two typed keys, and after the last one before the next command.
inline constexpr Micros kKeyIntervalUs = 20'000;
// The longest wait or record: 24 hours of virtual time.
inline constexpr Micros kMaxScriptDurationUs = 24LL * 3600 * 1'000'000;
// The most steps one steps line can ask for.
inline constexpr long long kMaxScriptSteps = 1'000'000'000;
// The shortest record: a GIF's frame lasts whole centiseconds.
inline constexpr Micros kMinRecordUs = 10'000;
// The longest script, far beyond any lesson's: endless input is refused rather than read until
// memory runs out.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{256} << 20;
inline constexpr std::string_view kMaxScriptSizeText = "256 MB";
// The UTF-8 byte-order mark that some editors put at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace fourstroke
