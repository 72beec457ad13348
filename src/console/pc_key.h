// One key of the PC keyboard, as every host hands it to the program, and the one rule that
// delivers it.
//
// Each host maps its own input to a PcKey: the window an SDL key event, the headless host a
// script's character or <Name>, the page a keydown or a press of an on-screen key. deliverKey
// then does the same for all of them: a press of F1-F10 goes to the key-event model
// (pressFunctionKey, key_events.h), Ctrl-Break to the break request (requestBreak) and every
// other key to the keyboard queue (pushKey, text_console.h). Hosts call it only inside their
// waits.
//
// A key that types a character is that character's code (1-255); an extended key (the cursor
// and editing keys) is the character 0 followed by its scan code, as the PC keyboard gives it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace fourstroke {

struct Machine;

class PcKey {
 public:
  enum class Kind : std::uint8_t { none, character, extended, functionKey, ctrlBreak };

  constexpr PcKey() = default;
  // A key that types the character of `code` (1-255).
  static constexpr PcKey character(char code) { return {Kind::character, code}; }
  // An extended key with this scan code.
  static constexpr PcKey extended(char scanCode) { return {Kind::extended, scanCode}; }
  // F1-F10.
  static constexpr PcKey functionKey(int n) { return {Kind::functionKey, static_cast<char>(n)}; }
  static constexpr PcKey ctrlBreak() { return {Kind::ctrlBreak, '\0'}; }

  constexpr Kind kind() const { return kind_; }
  constexpr bool empty() const { return kind_ == Kind::none; }
  // functionKey: its number, 1-10.
  constexpr int number() const { return code_; }
  // character and extended: the key's text as the keyboard queue holds it (1 or 2 characters).
  constexpr std::string_view text() const {
    return {text_.data(), kind_ == Kind::extended ? 2u : 1u};
  }

  // The key as one whole number and back, for a host whose input crosses a boundary that
  // carries only numbers (the page): kind * 256 + code; 0 is no key. A number that is no key
  // gives the empty key.
  constexpr int packed() const {
    return static_cast<int>(kind_) * 256 + static_cast<unsigned char>(code_);
  }
  static PcKey unpack(int packed);

  constexpr bool operator==(const PcKey& other) const {
    return kind_ == other.kind_ && code_ == other.code_;
  }

 private:
  constexpr PcKey(Kind kind, char code)
      : kind_(kind),
        code_(code),
        text_{kind == Kind::extended ? '\0' : code, kind == Kind::extended ? code : '\0'} {}
  Kind kind_ = Kind::none;
  char code_ = 0;
  std::array<char, 2> text_{};  // an extended key's 0 and scan code, or the one character
};

// The extended keys.
inline constexpr PcKey kKeyUp = PcKey::extended('H');
inline constexpr PcKey kKeyDown = PcKey::extended('P');
inline constexpr PcKey kKeyLeft = PcKey::extended('K');
inline constexpr PcKey kKeyRight = PcKey::extended('M');
inline constexpr PcKey kKeyHome = PcKey::extended('G');
inline constexpr PcKey kKeyEnd = PcKey::extended('O');
inline constexpr PcKey kKeyPageUp = PcKey::extended('I');
inline constexpr PcKey kKeyPageDown = PcKey::extended('Q');
inline constexpr PcKey kKeyInsert = PcKey::extended('R');
inline constexpr PcKey kKeyDelete = PcKey::extended('S');
// Keys that type a control character.
inline constexpr PcKey kKeyEnter = PcKey::character('\r');
inline constexpr PcKey kKeyEsc = PcKey::character('\x1b');
inline constexpr PcKey kKeyBackspace = PcKey::character('\b');
inline constexpr PcKey kKeyTab = PcKey::character('\t');

// A key by its name, in any mix of cases: Enter, Esc, Backspace, Tab, Space, Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Ins, Del, F1-F10, Ctrl-C, Ctrl-Break. The empty key for any
// other name. These are the names a key script writes between < and >, and the names the page
// gives its keys.
PcKey pcKeyNamed(std::string_view name);

// Hands one key to the program (see the top of this file). The empty key does nothing.
void deliverKey(Machine& m, PcKey key);

// Every named key, in the order above.
struct NamedPcKey {
  std::string_view name;
  PcKey key;
};

inline constexpr std::array<NamedPcKey, 27> kNamedPcKeys{{
    {"Enter", kKeyEnter},
    {"Esc", kKeyEsc},
    {"Backspace", kKeyBackspace},
    {"Tab", kKeyTab},
    {"Space", PcKey::character(' ')},
    {"Up", kKeyUp},
    {"Down", kKeyDown},
    {"Left", kKeyLeft},
    {"Right", kKeyRight},
    {"Home", kKeyHome},
    {"End", kKeyEnd},
    {"PgUp", kKeyPageUp},
    {"PgDn", kKeyPageDown},
    {"Ins", kKeyInsert},
    {"Del", kKeyDelete},
    {"F1", PcKey::functionKey(1)},
    {"F2", PcKey::functionKey(2)},
    {"F3", PcKey::functionKey(3)},
    {"F4", PcKey::functionKey(4)},
    {"F5", PcKey::functionKey(5)},
    {"F6", PcKey::functionKey(6)},
    {"F7", PcKey::functionKey(7)},
    {"F8", PcKey::functionKey(8)},
    {"F9", PcKey::functionKey(9)},
    {"F10", PcKey::functionKey(10)},
    {"Ctrl-C", PcKey::character('\x03')},
    {"Ctrl-Break", PcKey::ctrlBreak()},
}};

}  // namespace fourstroke
