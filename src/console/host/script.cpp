// Reading the headless host's key script.
#include "console/host/script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace fourstroke {
namespace {

struct NamedKey {
  std::string_view name;
  ScriptKey key;
};

ScriptKey textKey(std::string_view text) {
  return {ScriptKey::Kind::text, std::string(text), 0};
}
ScriptKey functionKey(int n) {
  return {ScriptKey::Kind::functionKey, {}, n};
}

// Names are in lower case because parseKeys lowers what it looks up. The two-character keys begin
// with a NUL, so their length is given explicitly; taken as plain C strings they would come out
// empty.
const NamedKey kNamedKeys[] = {
    {"enter", textKey("\r")},
    {"esc", textKey("\x1b")},
    {"backspace", textKey("\x08")},
    {"tab", textKey("\t")},
    {"space", textKey(" ")},
    {"up", textKey({"\0H", 2})},
    {"down", textKey({"\0P", 2})},
    {"left", textKey({"\0K", 2})},
    {"right", textKey({"\0M", 2})},
    {"home", textKey({"\0G", 2})},
    {"end", textKey({"\0O", 2})},
    {"pgup", textKey({"\0I", 2})},
    {"pgdn", textKey({"\0Q", 2})},
    {"ins", textKey({"\0R", 2})},
    {"del", textKey({"\0S", 2})},
    {"f1", functionKey(1)},
    {"f2", functionKey(2)},
    {"f3", functionKey(3)},
    {"f4", functionKey(4)},
    {"f5", functionKey(5)},
    {"f6", functionKey(6)},
    {"f7", functionKey(7)},
    {"f8", functionKey(8)},
    {"f9", functionKey(9)},
    {"f10", functionKey(10)},
    {"ctrl-c", textKey("\x03")},
    {"ctrl-break", {ScriptKey::Kind::ctrlBreak, {}, 0}},
};

// tolower is undefined for negative values, hence the detour through unsigned char.
std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// The keys of a type command's text; an error message when a key is not known.
std::string parseKeys(std::string_view text, std::vector<ScriptKey>& keys) {
  // An empty result means success. On an error, `keys` still holds the keys read before it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      // This test comes before the search for '>', so "<<a>" types the three characters <, a and
      // >.
      if (i + 1 < text.size() && text[i + 1] == '<') {
        keys.push_back(textKey("<"));
        ++i;
        continue;
      }
      const std::size_t close = text.find('>', i);
      if (close == std::string_view::npos) return "'<' without '>' (write << for a literal <)";
      const std::string_view name = text.substr(i + 1, close - i - 1);
      const auto it = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                   [&](const NamedKey& k) { return k.name == lowered(name); });
      if (it == std::end(kNamedKeys)) return "unknown key <" + std::string(name) + ">";
      keys.push_back(it->key);
      // Leaves i on the '>', and the loop's own increment steps past it. In "a<Up>b", i goes from
      // 1 to 4 and the next character read is b at 5.
      i = close;
      continue;
    }
    // Bytes above 127 fail whether char is signed (below ' ') or unsigned (above '~'). A tab in
    // the text is refused too and has to be written <Tab>.
    if (c < ' ' || c > '~') return "only printable ASCII characters and <Name> keys can be typed";
    keys.push_back(textKey(std::string_view(&c, 1)));
  }
  return {};
}

// "250ms", "2s", "1.5s".
bool parseDuration(std::string_view text, Micros& duration) {
  double scale = 0;
  // "ms" is tried first because "250ms" also ends in 's'. The size tests demand at least one
  // character before the unit.
  if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
    scale = 1e3;
    text.remove_suffix(2);
  } else if (text.size() > 1 && text.back() == 's') {
    scale = 1e6;
    text.remove_suffix(1);
  } else {
    return false;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` refuses anything left after the number. from_chars also accepts "nan" and
  // "inf": the negated comparison catches the first, and the upper bound the second. That bound,
  // 1e15 microseconds, also keeps llround within range; 1.5s becomes 1500000.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= 0) ||
      value * scale > 1e15) {
    return false;
  }
  duration = static_cast<Micros>(std::llround(value * scale));
  return true;
}

// The strict comparison makes a bare ".png" fail: a name must come before the extension.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Stops at the first bad line and returns its error alone, so a caller never gets a partly read
// script.
std::variant<Script, ScriptError> parseScript(std::string_view text) {
  Script script;
  int lineNumber = 0;
  while (!text.empty()) {
    // Blank and comment lines are counted too, so the numbers in messages match the script as the
    // user sees it.
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The rest is cut off before any `continue`, so every pass consumes a line and the loop ends.
    // A final newline adds no extra line.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line.remove_prefix(first);
    if (line[0] == '#') continue;

    const auto fail = [&](const std::string& message) {
      return ScriptError{lineNumber, "script line " + std::to_string(lineNumber) + ": " + message};
    };
    // Just the first space separates; all that follows belongs to the argument, trailing spaces
    // included. "type  a" with two spaces therefore types a space and then a, whereas "wait  2s"
    // is refused.
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);

    ScriptCommand command;
    command.line = lineNumber;
    if (word == "type") {
      command.kind = ScriptCommand::Kind::type;
      if (argument.empty()) return fail("type needs the keys to type");
      if (std::string message = parseKeys(argument, command.keys); !message.empty()) {
        return fail(message);
      }
    } else if (word == "wait") {
      command.kind = ScriptCommand::Kind::wait;
      if (!parseDuration(argument, command.duration)) {
        return fail("wait needs a duration such as 250ms or 2s, not '" + std::string(argument) +
                    "'");
      }
    } else if (word == "steps") {
      command.kind = ScriptCommand::Kind::steps;
      const auto [endOfNumber, error] =
          std::from_chars(argument.data(), argument.data() + argument.size(), command.count);
      // The end check refuses "10x", and the error code a number too large for the count. 0 is
      // accepted.
      if (argument.empty() || error != std::errc() ||
          endOfNumber != argument.data() + argument.size() || command.count < 0) {
        return fail("steps needs a whole number of steps, not '" + std::string(argument) + "'");
      }
    } else if (word == "shot" || word == "screen" || word == "tones") {
      command.kind = word == "shot"     ? ScriptCommand::Kind::shot
                     : word == "screen" ? ScriptCommand::Kind::screen
                                        : ScriptCommand::Kind::tones;
      if (argument.empty()) return fail(std::string(word) + " needs a file name");
      if (command.kind == ScriptCommand::Kind::shot && !endsWith(argument, ".png") &&
          !endsWith(argument, ".pbm")) {
        return fail("shot writes a .png or a .pbm file, not '" + std::string(argument) + "'");
      }
      // Copied, because `argument` only views the caller's text, which the script may outlive.
      command.file = std::string(argument);
    } else {
      return fail("unknown command '" + std::string(word) +
                  "' (type, wait, steps, shot, screen, tones)");
    }
    script.commands.push_back(std::move(command));
  }
  return script;
}

}  // namespace fourstroke
