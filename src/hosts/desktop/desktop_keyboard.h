// The desktop window's keyboard: what a press of a host key means. See desktop_keyboard.cpp.
#pragma once

#include <SDL.h>

#include <string_view>

#include "console/pc_key.h"

namespace fourstroke {

// Keys the window itself acts on; the program never sees them.
enum class HostKey {
  kNone,
  kToggleFullscreen,  // Alt+Enter
  kPrintScreen,       // Print Screen (SysRq): the window's own picture of the screen
  kStep,              // F11: Step (lesson/lesson_port.h)
  kSlowMotion,        // F12: slow motion, x1, x1/2, x1/4, x1/10 in turn
};

// What one SDL_KEYDOWN means: a PC key for the program, a key of the window's own, or nothing
// (printable keys arrive as text input).
struct KeyPress {
  PcKey key;
  HostKey hostKey = HostKey::kNone;
};

KeyPress mapKeyDown(const SDL_KeyboardEvent& key);

// Hands the keys of the printable characters (codes 32-126) of an SDL_TEXTINPUT to
// `deliver`, which returns whether a key reached the program; returns whether any did.
template <typename Deliver>
bool deliverTypedText(std::string_view text, Deliver&& deliver) {
  bool any = false;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) any = deliver(PcKey::character(c)) || any;
  }
  return any;
}

// Shift, Ctrl, Alt, the logo keys and the locks: keys that do nothing pressed alone.
bool isModifierKey(SDL_Keycode sym);

}  // namespace fourstroke
