/*
 * Turns a packed number or a key's name into a PcKey and routes a key to the function-key events,
 * the break request or the keyboard queue. Both conversions answer unknown input with the empty
 * key, which delivery ignores.
 */
#include "console/pc_key.h"

#include "console/key_events.h"
#include "console/text_console.h"

namespace fourstroke {
namespace {

constexpr char lowerCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  }
  return true;
}

}  // namespace

PcKey PcKey::unpack(int packed) {
  const int code = packed & 0xFF;
  // The upper part is not masked, so 1280 or more matches no kind; 773 is 3 * 256 + 5, which gives
  // F5.
  switch (packed >> 8) {
    case static_cast<int>(Kind::character):
      // Character 0 is refused because a leading 0 marks an extended key's text.
      return code != 0 ? character(static_cast<char>(code)) : PcKey();
    case static_cast<int>(Kind::extended):
      return extended(static_cast<char>(code));
    case static_cast<int>(Kind::functionKey):
      return code >= 1 && code <= kFunctionKeys ? functionKey(code) : PcKey();
    case static_cast<int>(Kind::ctrlBreak):
      return code == 0 ? ctrlBreak() : PcKey();
    default:
      return {};
  }
}

PcKey pcKeyNamed(std::string_view name) {
  for (const NamedPcKey& named : kNamedPcKeys) {
    if (sameNameIgnoringCase(name, named.name)) return named.key;
  }
  return {};
}

void deliverKey(Machine& m, PcKey key) {
  switch (key.kind()) {
    case PcKey::Kind::functionKey:
      pressFunctionKey(m, key.number());
      break;
    case PcKey::Kind::ctrlBreak:
      requestBreak(m);
      break;
    case PcKey::Kind::character:
    case PcKey::Kind::extended:
      pushKey(m, key.text());
      break;
    case PcKey::Kind::none:
      break;
  }
}

}  // namespace fourstroke
