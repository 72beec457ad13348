// Reading the headless host's key script.
//
// One line parser serves twice: parseScript runs it over every line to refuse a bad script
// before anything runs, and ScriptReader runs it again over each line as the host reaches it.
// Neither copies a line; a command's keys and file name are views into the script's text.
#include "hosts/headless/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "console/message_text.h"
#include "exports/file_names.h"

namespace fourstroke {
namespace {

enum class KeyProblem { none, unclosed, unknownName, notPrintable };

// Decodes the key at `position` of a type command's text and moves past it.
KeyProblem readKey(std::string_view text, std::size_t& position, PcKey& key) {
  const char c = text[position];
  if (c == '<') {
    if (position + 1 < text.size() && text[position + 1] == '<') {
      key = PcKey::character('<');
      position += 2;
      return KeyProblem::none;
    }
    const std::size_t close = text.find('>', position);
    if (close == std::string_view::npos) return KeyProblem::unclosed;
    const std::string_view name = text.substr(position + 1, close - position - 1);
    key = pcKeyNamed(name);
    if (key.empty()) return KeyProblem::unknownName;
    position = close + 1;
    return KeyProblem::none;
  }
  if (c < ' ' || c > '~') return KeyProblem::notPrintable;
  key = PcKey::character(c);
  ++position;
  return KeyProblem::none;
}

enum class DurationRead { ok, zero, malformed, negative, tooLong };

// "250ms", "2s", "1.5s", at most kMaxScriptDurationUs.
DurationRead readDuration(std::string_view text, Micros& duration) {
  double scale = 0;
  if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
    scale = 1e3;
    text.remove_suffix(2);
  } else if (text.size() > 1 && text.back() == 's') {
    scale = 1e6;
    text.remove_suffix(1);
  } else {
    return DurationRead::malformed;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || std::isnan(value)) {
    return DurationRead::malformed;
  }
  if (value < 0) return DurationRead::negative;
  if (value * scale > static_cast<double>(kMaxScriptDurationUs)) return DurationRead::tooLong;
  duration = static_cast<Micros>(std::llround(value * scale));
  return value == 0 ? DurationRead::zero : DurationRead::ok;
}

const std::string kDurationExample = "a duration such as 250ms or 2s";
const std::string kDurationLimit = "at most 24 hours of virtual time (86400s)";

// The problem with the name of the file a command writes, by the one rule of file_names.h, or
// "" when it is fine.
std::string fileNameProblem(std::string_view command, std::string_view file, FileFormats accepted) {
  return nameProblemMessage(command, nameProblem(file, accepted), accepted, quoteForMessage(file));
}

enum class LineRead { nothing, command, bad };

// Reads one line of the script (without its line end) into `command`, or says what is wrong
// with it in `problem`.
LineRead readLine(std::string_view line, ScriptCommand& command, std::string& problem) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return LineRead::nothing;
  line.remove_prefix(first);
  if (line[0] == '#') return LineRead::nothing;

  const auto bad = [&](std::string message) {
    problem = std::move(message);
    return LineRead::bad;
  };
  const std::size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view argument =
      space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

  using Kind = ScriptCommand::Kind;
  if (word == "type") {
    command.kind = Kind::type;
    if (argument.empty()) return bad("type needs the keys to type");
    for (std::size_t position = 0; position < argument.size();) {
      PcKey key;
      const std::size_t start = position;
      switch (readKey(argument, position, key)) {
        case KeyProblem::none:
          break;
        case KeyProblem::unclosed:
          return bad("'<' without '>' (write << for a literal <)");
        case KeyProblem::unknownName:
          return bad(
              "unknown key <" +
              escapeForMessage(argument.substr(start + 1, argument.find('>', start) - start - 1)) +
              ">");
        case KeyProblem::notPrintable:
          // A character beyond ASCII is quoted whole, not as its first byte.
          return bad("only printable ASCII characters and <Name> keys can be typed, not " +
                     quoteForMessage(argument.substr(
                         start, std::max<std::size_t>(printableUtf8Length(argument, start), 1))));
      }
    }
    command.keys = ScriptKeys(argument);
  } else if (word == "wait") {
    command.kind = Kind::wait;
    switch (readDuration(argument, command.duration)) {
      case DurationRead::ok:
      case DurationRead::zero:
        break;
      case DurationRead::tooLong:
        return bad("wait lasts " + kDurationLimit + ", not " + quoteForMessage(argument));
      default:
        return bad("wait needs " + kDurationExample + ", not " + quoteForMessage(argument));
    }
  } else if (word == "steps") {
    command.kind = Kind::steps;
    const char* const end = argument.data() + argument.size();
    const auto [endOfNumber, error] = std::from_chars(argument.data(), end, command.count);
    const bool whole = !argument.empty() && endOfNumber == end && argument[0] != '-';
    if (whole && (error == std::errc::result_out_of_range || command.count > kMaxScriptSteps)) {
      return bad("steps asks for at most " + std::to_string(kMaxScriptSteps) +
                 " steps a line, not " + quoteForMessage(argument));
    }
    if (!whole || error != std::errc()) {
      return bad("steps needs a whole number of steps, not " + quoteForMessage(argument));
    }
  } else if (word == "record") {
    command.kind = Kind::record;
    const std::size_t last = argument.rfind(' ');
    if (last == std::string_view::npos || last == 0 || last + 1 == argument.size()) {
      return bad("record needs a file name and a duration: record FILE.gif DURATION");
    }
    command.file = argument.substr(0, last);
    const std::string_view duration = argument.substr(last + 1);
    switch (readDuration(duration, command.duration)) {
      case DurationRead::ok:
        if (command.duration >= kMinRecordUs) break;
        return bad("record lasts at least 10ms, a GIF's shortest frame (one centisecond), not " +
                   quoteForMessage(duration));
      case DurationRead::zero:
      case DurationRead::negative:
        return bad("record needs a duration above zero, not " + quoteForMessage(duration));
      case DurationRead::tooLong:
        return bad("record lasts " + kDurationLimit + ", not " + quoteForMessage(duration));
      case DurationRead::malformed:
        return bad("record needs " + kDurationExample + ", not " + quoteForMessage(duration));
    }
    if (std::string name = fileNameProblem(word, command.file, kRecordFormats); !name.empty()) {
      return bad(name);
    }
  } else if (word == "slow") {
    command.kind = Kind::slow;
    if (argument == "1" || argument == "2" || argument == "4" || argument == "10") {
      command.count = std::stoll(std::string(argument));
    } else {
      return bad("slow takes 1, 2, 4 or 10 (times slower), not " + quoteForMessage(argument));
    }
  } else if (word == "step") {
    command.kind = Kind::step;
    if (!argument.empty()) {
      return bad("step takes nothing after it (one press of Step), not " +
                 quoteForMessage(argument));
    }
  } else if (word == "shot" || word == "screen" || word == "tones" || word == "picture" ||
             word == "state" || word == "diagram") {
    command.kind = word == "shot"      ? Kind::shot
                   : word == "screen"  ? Kind::screen
                   : word == "tones"   ? Kind::tones
                   : word == "state"   ? Kind::state
                   : word == "diagram" ? Kind::diagram
                                       : Kind::picture;
    command.file = argument;
    const FileFormats accepted = command.kind == Kind::shot      ? kShotFormats
                                 : command.kind == Kind::screen  ? kScreenFormats
                                 : command.kind == Kind::tones   ? kTonesFormats
                                 : command.kind == Kind::state   ? kStateFormats
                                 : command.kind == Kind::diagram ? kDiagramFormats
                                                                 : kPictureFormats;
    if (std::string name = fileNameProblem(word, argument, accepted); !name.empty()) {
      return bad(name);
    }
  } else {
    return bad("unknown command " + quoteForMessage(word) +
               " (type, wait, steps, shot, screen, tones, record, picture, state, diagram, slow, "
               "step)");
  }
  return LineRead::command;
}

// The next line of `rest`, without its '\n'; `rest` moves past it.
std::string_view takeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return line;
}

// Reads `fd` to its end into `text`; 0, or the errno of the failure (EFBIG: more than
// kMaxScriptBytes). A regular file is read into one buffer of its size. Anything else (a pipe, a
// terminal, a device, a file that grows) is read in pieces joined at the end, so that a growing
// buffer never holds the text beside a bigger copy; a piece joined is given back at once.
int readAll(int fd, const struct stat& status, std::string& text) {
  constexpr std::size_t kPieceBytes = 1 << 20;
  const bool sized = S_ISREG(status.st_mode) && status.st_size > 0;
  if (sized && static_cast<std::uint64_t>(status.st_size) > kMaxScriptBytes) return EFBIG;
  std::vector<std::string> pieces;
  std::string piece(sized ? static_cast<std::size_t>(status.st_size) + 1 : kPieceBytes, '\0');
  std::size_t filled = 0;
  std::size_t total = 0;
  for (;;) {
    if (filled == piece.size()) {
      pieces.push_back(std::move(piece));
      piece.assign(kPieceBytes, '\0');
      filled = 0;
    }
    const ssize_t n = ::read(fd, piece.data() + filled, piece.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    total += static_cast<std::size_t>(n);
    // Endless input (/dev/zero, yes) is refused at the limit, not read until memory runs out.
    if (total > kMaxScriptBytes) return EFBIG;
  }
  piece.resize(filled);
  if (pieces.empty()) {
    if (!sized) piece.shrink_to_fit();
    text = std::move(piece);
    return 0;
  }
  text.reserve(total);
  for (std::string& full : pieces) {
    text += full;
    std::string().swap(full);
  }
  text += piece;
  return 0;
}

}  // namespace

std::string scriptNameForMessage(const std::string& source) {
  return source == "-" ? "from standard input" : quoteForMessage(source);
}

PcKey ScriptKeys::iterator::operator*() const {
  std::size_t position = position_;
  PcKey key;
  readKey(text_, position, key);
  return key;
}

ScriptKeys::iterator& ScriptKeys::iterator::operator++() {
  PcKey key;
  if (readKey(text_, position_, key) != KeyProblem::none) position_ = text_.size();
  return *this;
}

std::variant<Script, ScriptError> parseScript(std::string text) {
  // A UTF-8 byte-order mark, as some editors begin a file with, is not part of the script.
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  std::string_view rest = text;
  std::string problem;
  for (long long line = 1; !rest.empty(); ++line) {
    ScriptCommand command;
    if (readLine(takeLine(rest), command, problem) == LineRead::bad) {
      return ScriptError{line, "script line " + std::to_string(line) + ": " + problem};
    }
  }
  Script script;
  script.text_ = std::move(text);
  return script;
}

bool ScriptReader::next(ScriptCommand& command) {
  std::string problem;
  while (!rest_.empty()) {
    ++line_;
    command = ScriptCommand{};
    switch (readLine(takeLine(rest_), command, problem)) {
      case LineRead::nothing:
        break;
      case LineRead::command:
        command.line = line_;
        return true;
      case LineRead::bad:  // not in a parsed script
        rest_ = {};
        return false;
    }
  }
  return false;
}

std::variant<std::string, ScriptError> readScriptText(const std::string& source) {
  const bool standardInput = source == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  std::string text;
  if (fd >= 0) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      error = errno;
    } else if (S_ISDIR(status.st_mode)) {
      error = EISDIR;
    } else {
      try {
        error = readAll(fd, status, text);
      } catch (const std::bad_alloc&) {
        error = ENOMEM;
      }
    }
    if (!standardInput) ::close(fd);
  }
  if (error != 0) {
    std::string reason = std::strerror(error);
    if (error == EFBIG)
      reason = "longer than " + std::string(kMaxScriptSizeText) + ", the most a script may be";
    return ScriptError{0, "cannot read the script " + scriptNameForMessage(source) + ": " + reason};
  }
  return text;
}

}  // namespace fourstroke
