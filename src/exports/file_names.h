// The rule for the names of the files the hosts write: the extension picks the format.
#pragma once

#include <string_view>

namespace fourstroke {

// Whether the file name `file` is a name followed by `extension` (".gif"): the extension alone
// is not a name.
constexpr bool hasExtension(std::string_view file, std::string_view extension) {
  return file.size() > extension.size() && file.ends_with(extension);
}

}  // namespace fourstroke
