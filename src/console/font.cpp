// The 8 x 8 font, built at compile time from the pictures in font.txt.
//
// CMake compiles font.txt in as the string kFontPictures (generated/font_text.h). parseFont reads
// it during compilation into the glyph table and a key-sorted copy for reading cells back; a
// malformed file, a missing or repeated code, an empty or solid glyph, or two glyphs that are
// alike stop the build at the throw that names the fault. The table is a constant: nothing is
// parsed or allocated at run time.
#include "console/font.h"

#include <algorithm>
#include <string_view>

#include "font_text.h"

namespace fourstroke {
namespace {

constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;
constexpr int kQuestionMark = '?';

// A glyph as one number, top row in the most significant byte.
constexpr std::uint64_t keyOf(const Glyph& glyph) {
  std::uint64_t key = 0;
  for (const std::uint8_t row : glyph) key = key << 8 | row;
  return key;
}

struct KeyedCharacter {
  std::uint64_t key = 0;
  char character = 0;
};

struct Font {
  std::array<Glyph, kGlyphCount> glyphs{};          // by code - kFirstGlyph
  std::array<KeyedCharacter, kGlyphCount> byKey{};  // sorted by key, for characterOf
};

// Hands out the text line by line, without the line end (a "\r\n" end counts as one).
class LineReader {
 public:
  constexpr explicit LineReader(std::string_view text) : rest_(text) {}

  constexpr bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    // A plain loop rather than find(): GCC cannot evaluate the library's find at compile time
    // in a sanitizer build.
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] != '\n') ++end;
    if (end == rest_.size()) end = std::string_view::npos;
    line = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

 private:
  std::string_view rest_;
};

// "glyph <code> <character>", the blank written as "space"; gives the code.
consteval int parseHeader(std::string_view line) {
  constexpr std::string_view kKeyword = "glyph ";
  if (!line.starts_with(kKeyword)) throw "font.txt: expected a line \"glyph <code> <character>\"";
  line.remove_prefix(kKeyword.size());
  int code = 0;
  std::size_t digits = 0;
  while (digits < line.size() && digits < 3 && line[digits] >= '0' && line[digits] <= '9') {
    code = code * 10 + (line[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= line.size() || line[digits] != ' ') {
    throw "font.txt: a glyph header needs a code of 1-3 digits and a blank";
  }
  if (code < kFirstGlyph || code > kLastGlyph) throw "font.txt: glyph code out of 32-126";
  const std::string_view name = line.substr(digits + 1);
  const bool nameFits = code == ' ' ? name == "space" : name.size() == 1 && name[0] == code;
  if (!nameFits) throw "font.txt: the character after the code is not the code's character";
  return code;
}

consteval Font parseFont(std::string_view text) {
  Font font;
  std::array<bool, kGlyphCount> seen{};
  LineReader lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (line.empty() || line.front() == ';') continue;
    const int index = parseHeader(line) - kFirstGlyph;
    if (seen[index]) throw "font.txt: a glyph code appears twice";
    seen[index] = true;
    for (std::uint8_t& bits : font.glyphs[index]) {
      if (!lines.next(line)) throw "font.txt: a glyph has fewer than 8 rows";
      if (line.size() != 8) throw "font.txt: a glyph row is not exactly 8 pixels long";
      unsigned row = 0;
      for (const char pixel : line) {
        if (pixel != '.' && pixel != '#') throw "font.txt: a pixel is neither '.' nor '#'";
        row = row << 1 | (pixel == '#' ? 1u : 0u);
      }
      bits = static_cast<std::uint8_t>(row);
    }
  }
  for (const bool present : seen) {
    if (!present) throw "font.txt: a glyph of the codes 32-126 is missing";
  }

  for (int index = 0; index < kGlyphCount; ++index) {
    font.byKey[index] = {keyOf(font.glyphs[index]), static_cast<char>(kFirstGlyph + index)};
  }
  std::sort(font.byKey.begin(), font.byKey.end(),
            [](const KeyedCharacter& a, const KeyedCharacter& b) { return a.key < b.key; });
  if (font.byKey[0].key != 0 || font.byKey[0].character != ' ' || font.byKey[1].key == 0) {
    throw "font.txt: the blank must be the one empty glyph";
  }
  if (font.byKey.back().key == ~std::uint64_t{0}) throw "font.txt: a glyph is solid foreground";
  for (int index = 1; index < kGlyphCount; ++index) {
    if (font.byKey[index].key == font.byKey[index - 1].key) throw "font.txt: two glyphs are alike";
  }
  return font;
}

constexpr Font kFont = parseFont(kFontPictures);

}  // namespace

const Glyph& glyphOf(char c) {
  const int code = static_cast<unsigned char>(c);
  if (code < kFirstGlyph || code > kLastGlyph) return kFont.glyphs[kQuestionMark - kFirstGlyph];
  return kFont.glyphs[code - kFirstGlyph];
}

std::optional<char> characterOf(const Glyph& cell) {
  const std::uint64_t key = keyOf(cell);
  const auto found =
      std::lower_bound(kFont.byKey.begin(), kFont.byKey.end(), key,
                       [](const KeyedCharacter& entry, std::uint64_t k) { return entry.key < k; });
  if (found == kFont.byKey.end() || found->key != key) return std::nullopt;
  return found->character;
}

}  // namespace fourstroke
