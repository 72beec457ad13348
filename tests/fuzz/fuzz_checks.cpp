// What the fuzz targets check (fuzz_checks.h).
#include "fuzz_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "console/failures.h"
#include "console/number_text.h"
#include "hosts/headless/script.h"
#include "key_script.h"

namespace fourstroke::fuzzing {
namespace {

// A property that did not hold; `detail` is the text it was seen on.
struct Failed {
  // Already holds the quoted detail, so problemOf can return it as it is.
  std::string what;
};

// Throws at the first property that fails, so later checks may rely on earlier ones: checkPrinted
// looks at text[0] only after the shape has passed.
void require(bool holds, const char* what, std::string_view detail = {}) {
  if (holds) return;
  std::string message = what;
  if (!detail.empty()) message += ": " + quoteForMessage(detail);
  throw Failed{std::move(message)};
}

// ---- the number grammar and the number print format

bool isDigit(char c) {
  // Unlike std::isdigit, this is defined for negative char values and ignores the locale.
  return c >= '0' && c <= '9';
}

// Stricter than ==: 0.0 and -0.0 differ here, and a NaN equals itself when its bits match.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The print format's shape: a sign character, then "0", fixed notation of at most seven
// digits, or d.ddddddE±XX.
bool wellFormed(std::string_view text) {
  // Two characters at least means that body is never empty, so body[0] can be read below.
  if (text.size() < 2 || (text[0] != ' ' && text[0] != '-')) return false;
  std::string_view body = text.substr(1);
  if (body == "0") return true;
  if (const std::size_t e = body.find('E'); e != std::string_view::npos) {
    const std::string_view mantissa = body.substr(0, e);
    const std::string_view exponent = body.substr(e + 1);
    if (exponent.size() != 3 || (exponent[0] != '+' && exponent[0] != '-') ||
        !isDigit(exponent[1]) || !isDigit(exponent[2])) {
      return false;
    }
    // The mantissa is normalised, with one digit from 1 to 9 before the point.
    if (mantissa.empty() || mantissa[0] < '1' || mantissa[0] > '9') return false;
    if (mantissa.size() == 1) return true;
    // Three to eight characters are a digit, the point and one to six more digits: "1.5" and
    // "1.234567" pass, "1.50" fails for its closing zero.
    if (mantissa.size() < 3 || mantissa.size() > 8 || mantissa[1] != '.' ||
        mantissa.back() == '0') {
      return false;
    }
    for (const char c : mantissa.substr(2)) {
      if (!isDigit(c)) return false;
    }
    return true;
  }
  for (const char c : body) {
    if (!isDigit(c) && c != '.') return false;
  }
  const std::size_t point = body.find('.');
  // "100" passes and "0100" fails; a lone "0" was accepted above.
  if (point == std::string_view::npos) return body[0] != '0' && body.size() <= 7;
  // "12.5", ".0000001": no 0 opening the whole part, none closing the fraction, seven digits
  // at most in all.
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction = body.substr(point + 1);
  // The point does not count towards the seven: "12.5" has 2 + 1 digits and ".0000001" has 0 + 7.
  // Searching the fraction for another point rejects "1.2.3".
  return (whole.empty() || whole[0] != '0') && !fraction.empty() && fraction.back() != '0' &&
         fraction.find('.') == std::string_view::npos && whole.size() + fraction.size() <= 7;
}

// Prints the value, reads the text back, then prints once more. Infinities and NaN are passed
// over, since the format describes finite numbers only.
void checkPrinted(float value) {
  if (!std::isfinite(value)) return;
  const std::string text = numberText(value);
  require(wellFormed(text), "a printed number is well formed", text);
  // -0.0 is not below zero, so it has to print with the blank sign.
  require((text[0] == '-') == (value < 0.0f), "the sign character", text);
  const ParsedNumber back = parseNumberLine(text);
  require(back.status == NumberStatus::ok, "a printed number reads back", text);
  const double error = std::fabs(static_cast<double>(back.value) - static_cast<double>(value));
  // Rounding to seven digits can move a value by 5e-7 of its size, worst near a mantissa of 1, and
  // rounding to a float adds about 6e-8. The constant term allows one step of the smallest
  // subnormal, where the relative bound shrinks to almost nothing.
  require(error <= 6e-7 * std::fabs(static_cast<double>(value)) + 1.5e-45,
          "a printed number reads back within its seven digits", text);
  // Read back and printed again, a number keeps its text. Just below a power of ten seven
  // digits are finer than single precision (1.00000006E+28 prints " 1E+28", which reads back
  // as 9.99999944E+27 and prints " 9.999999E+27"); there the second text reads back to the
  // same value instead.
  const std::string again = numberText(back.value);
  require(again == text || sameBits(parseNumberLine(again).value, back.value),
          "a printed number read back prints the same, or reads back the same", text);
}

// Runs two readers on the same line and compares them: parseNumberLine reports by status, while
// textToNumber throws on overflow.
void checkLine(std::string_view line) {
  const ParsedNumber parsed = parseNumberLine(line);
  float start = 0.0f;
  bool overflow = false;
  try {
    start = textToNumber(line);
  } catch (const FatalFailure& failure) {
    require(std::string_view(failure.message) == kOverflow, "textToNumber fails only by Overflow");
    overflow = true;
  }
  switch (parsed.status) {
    case NumberStatus::ok:
      // start is still 0 if textToNumber threw, so overflow is tested before the values are
      // compared.
      require(!overflow && std::isfinite(parsed.value) && sameBits(start, parsed.value),
              "a whole number line and the number at its start agree");
      break;
    case NumberStatus::overflow:
      require(overflow && std::isinf(parsed.value), "an overflowing line overflows both ways");
      break;
    case NumberStatus::trailing:
      // Overflow is allowed here because the number before the remaining text may itself be too
      // large.
      require(overflow || sameBits(start, parsed.value),
              "a line with more after its number starts with the same number");
      break;
  }
  // A trailing line can still carry an infinite value; checkPrinted returns at once for it.
  if (parsed.status != NumberStatus::overflow) checkPrinted(parsed.value);
}

// ---- the script reader

bool hasControlCharacter(std::string_view text) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
  // control characters.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7f'; });
}

// Whether `text` is a name followed by `suffix` (lower case), in any case.
bool endsWith(std::string_view text, std::string_view suffix) {
  // An equal length is refused too, so ".png" alone is not a file name with an extension.
  if (text.size() <= suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
    // Lowers ASCII letters only, and only on the text's side, so "A.PNG" matches ".png".
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Whether the name's extension means one of the formats some command writes as its own.
bool namesAFormat(std::string_view file) {
  // A suffix missing from this list would be accepted as a text file's name by the screen, tones
  // and state checks.
  return endsWith(file, ".png") || endsWith(file, ".pbm") || endsWith(file, ".gif") ||
         endsWith(file, ".wav") || endsWith(file, ".svg");
}

void checkKey(const PcKey& key) {
  switch (key.kind()) {
    case PcKey::Kind::character:
    case PcKey::Kind::extended: {
      const std::string_view text = key.text();
      // The length tells the two forms apart: one byte is the character itself, two bytes are a
      // zero and a key code.
      if (text.size() == 1) {
        require((text[0] >= ' ' && text[0] <= '~') ||
                    std::string_view("\r\x1b\x08\t\x03").find(text[0]) != std::string_view::npos,
                "a one-byte key is printable or a named control key");
      } else {
        require(text.size() == 2 && text[0] == '\0' &&
                    std::string_view("HPKMGOIQRS").find(text[1]) != std::string_view::npos,
                "a two-byte key is an extended key");
      }
      break;
    }
    case PcKey::Kind::functionKey:
      require(key.number() >= 1 && key.number() <= 10, "a function key is F1-F10");
      break;
    case PcKey::Kind::ctrlBreak:
      break;
    case PcKey::Kind::none:
      require(false, "a parsed script's key is a key");
      break;
  }
}

// Kinds that write a file break out of the switch to reach the shared file name checks at the end;
// the others return. text must be the script's own storage, because the last check compares
// addresses.
void checkCommand(const ScriptCommand& command, std::string_view text) {
  using Kind = ScriptCommand::Kind;
  switch (command.kind) {
    case Kind::type: {
      require(!command.keys.empty(), "type has keys");
      std::size_t keys = 0;
      for (const PcKey key : command.keys) {
        checkKey(key);
        ++keys;
      }
      // Each key takes at least one byte to write, so a higher count would mean that the key range
      // runs past its text.
      require(keys <= text.size(), "no more keys than bytes");
      return;
    }
    case Kind::wait:
      require(command.duration >= 0 && command.duration <= kMaxScriptDurationUs,
              "a wait within 0 and 24 hours");
      return;
    case Kind::steps:
      require(command.count >= 0 && command.count <= kMaxScriptSteps, "steps within 0 and 10^9");
      return;
    case Kind::record:
      // 10'000 microseconds are one centisecond, the unit of GIF frame delays.
      require(command.duration >= 10'000 && command.duration <= kMaxScriptDurationUs,
              "a record of a centisecond or more and within 24 hours");
      require(endsWith(command.file, ".gif"), "a record writes a .gif");
      break;
    case Kind::shot:
      require(endsWith(command.file, ".png") || endsWith(command.file, ".pbm"),
              "a shot writes a .png or a .pbm");
      break;
    case Kind::picture:
      require(endsWith(command.file, ".png"), "a picture writes a .png");
      break;
    case Kind::screen:
      require(!namesAFormat(command.file), "a screen writes text, under no other format's name");
      break;
    case Kind::tones:
      // "a.wav" and "a.txt" both pass, while "a.png" does not.
      require(endsWith(command.file, ".wav") || !namesAFormat(command.file),
              "tones write a .wav or text, under no other format's name");
      break;
    case Kind::state:
      require(!namesAFormat(command.file), "a state writes text, under no other format's name");
      break;
    case Kind::diagram:
      require(endsWith(command.file, ".svg") || endsWith(command.file, ".png"),
              "a diagram writes a .svg or a .png");
      break;
    case Kind::slow:
      require(command.count == 1 || command.count == 2 || command.count == 4 || command.count == 10,
              "slow is 1, 2, 4 or 10");
      return;
    case Kind::step:
      return;
  }
  // Emptiness is ruled out first because back() below needs at least one character.
  require(!command.file.empty() && !hasControlCharacter(command.file),
          "a file name is not empty and holds no control character");
  require(command.file.find_first_not_of(" \t") != std::string_view::npos,
          "a file name is not only blanks");
  require(command.file.back() != '/', "a file name is not a folder");
  // A view into a temporary copy would dangle once parsing ended; the address range shows that the
  // name lies within the script's text.
  require(command.file.data() >= text.data() &&
              command.file.data() + command.file.size() <= text.data() + text.size(),
          "a file name is a view into the script");
}

// Turns a Failed into its text and a normal return into "". Other exceptions pass through to the
// caller.
template <typename Check>
std::string problemOf(Check&& check) {
  try {
    check();
  } catch (const Failed& failed) {
    return failed.what;
  }
  return {};
}

}  // namespace

std::string numberTextProblem(std::string_view input) {
  return problemOf([&] {
    checkLine(input);
    if (input.size() >= sizeof(float)) {
      float value = 0.0f;
      // Copying the bytes avoids an unaligned read and reaches every bit pattern, including the
      // NaNs and infinities that checkPrinted passes over.
      std::memcpy(&value, input.data(), sizeof value);
      checkPrinted(value);
    }
    if (input.size() >= sizeof(std::int16_t)) {
      std::int16_t value = 0;
      std::memcpy(&value, input.data(), sizeof value);
      const std::string text = numberText(value);
      const ParsedNumber back = parseNumberLine(text);
      // A float holds every 16-bit integer exactly, and its five digits at most fit the format's
      // seven, so equality needs no tolerance.
      require(back.status == NumberStatus::ok && back.value == value, "a 16-bit integer reads back",
              text);
    }
  });
}

std::string scriptProblem(std::string_view input) {
  return problemOf([&] {
    // Text without a newline is one line. A closing newline also counts an empty line after it, so
    // this is an upper limit for line numbers.
    const long long lines = std::count(input.begin(), input.end(), '\n') + 1;
    auto parsed = parseScript(std::string(input));
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
      const std::string& message = error->message;
      require(error->line >= 1 && error->line <= lines, "an error names a line of the script",
              message);
      // rfind from position 0 can match only at the start, which makes this a prefix test.
      require(message.rfind("script line " + std::to_string(error->line) + ": ", 0) == 0,
              "an error starts with its line number", message);
      // The limit keeps a message from repeating a very long input line whole.
      require(message.size() <= 400, "an error line is short", message);
      require(!hasControlCharacter(message), "an error holds no control character", message);
      return;
    }
    const Script& script = std::get<Script>(parsed);
    const bool marked = input.starts_with("\xEF\xBB\xBF");
    require(script.text() == input.substr(marked ? 3 : 0),
            "a script is its text, without a byte-order mark at its start");
    ScriptReader reader(script);
    long long previousLine = 0;
    for (ScriptCommand command; reader.next(command);) {
      require(command.line > previousLine && command.line <= lines, "commands in line order");
      previousLine = command.line;
      // Passes the script's own text rather than input, which is a different buffer from the one
      // that file names point into.
      checkCommand(command, script.text());
    }
  });
}

std::string programProblem(std::string_view input) {
  const std::string script = testing::boundedKeyScript(input);
  const std::string problem = testing::unexpectedEnd(testing::runKeyScript(script));
  // Adds the filtered script, since lines of the input that did not parse or fit the budget were
  // never run.
  return problem.empty() ? problem : problem + "\nscript:\n" + script;
}

int verdict(const std::string& problem) {
  if (problem.empty()) return 0;
  // stderr is unbuffered, so the message is out before abort ends the process.
  std::fprintf(stderr, "fuzz check failed: %s\n", problem.c_str());
  std::abort();
}

}  // namespace fourstroke::fuzzing
