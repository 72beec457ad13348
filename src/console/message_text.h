// The one way every message shows a text it did not write itself: a file name, a script's
// word, a command-line argument, a set-up's value. Control characters, bytes that are not
// UTF-8 and invisible formatting characters are shown as \xNN (lower-case hex), so that a
// message can neither move the terminal's cursor nor hide what it quotes; printable UTF-8 stays
// as it is; a long text is cut after 60 characters.
//
// For: the messages of every host (standard error, the page's status line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fourstroke {

// `text` escaped, cut after 60 characters with "...".
std::string escapeForMessage(std::string_view text);

// `text` escaped in single quotes, and when cut, its full length after them:
// "'lesson.script'", "'a\x1b[2J'", "'xxx...' (1000000 bytes)".
std::string quoteForMessage(std::string_view text);

// The length of the UTF-8 sequence at `position` of a printable character from U+00A0 up, or
// 0 when the bytes there are not one (invisible formatting characters included).
std::size_t printableUtf8Length(std::string_view text, std::size_t position);

}  // namespace fourstroke
