// The one way a message shows a text it did not write (message_text.h).
#include "console/message_text.h"

#include <cstdio>

namespace fourstroke {

std::size_t printableUtf8Length(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (position + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (codePoint < kSmallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
      codePoint > 0x10FFFF) {
    return 0;
  }
  // Invisible formatting that would hide or reorder what a message shows: zero-width and
  // direction marks, line and paragraph separators, direction embeddings and isolates, the
  // byte-order mark.
  const auto within = [&](char32_t first, char32_t last) {
    return codePoint >= first && codePoint <= last;
  };
  if (within(0x200B, 0x200F) || within(0x2028, 0x202E) || within(0x2060, 0x2069) ||
      codePoint == 0xFEFF) {
    return 0;
  }
  return length;
}

namespace {

constexpr std::size_t kQuotedCharacters = 60;

// `text` with control characters and stray bytes as \xNN, cut after kQuotedCharacters
// characters with "..."; `cut` tells whether it was.
std::string escaped(std::string_view text, bool& cut) {
  std::string result;
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < text.size() && characters < kQuotedCharacters; ++characters) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= ' ' && c <= '~') {
      result += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = printableUtf8Length(text, i); length > 0) {
      result.append(text.substr(i, length));
      i += length;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      result += hex;
      ++i;
    }
  }
  cut = i < text.size();
  if (cut) result += "...";
  return result;
}

}  // namespace

std::string escapeForMessage(std::string_view text) {
  bool cut = false;
  return escaped(text, cut);
}

std::string quoteForMessage(std::string_view text) {
  bool cut = false;
  std::string result = "'" + escaped(text, cut) + "'";
  if (cut) result += " (" + std::to_string(text.size()) + " bytes)";
  return result;
}

}  // namespace fourstroke
