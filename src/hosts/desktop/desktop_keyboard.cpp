// The desktop window's keyboard: the host keyboard mapped to the PC keys.
//
// F1-F10 (any modifiers, every repeat) are function-key presses; printable characters come
// from SDL_TEXTINPUT, so the keyboard layout is respected (codes 32-126 only); Enter, Esc,
// Backspace, Tab, the cursor and editing keys (also the keypad's with Num Lock off) and
// Ctrl+letter come from SDL_KEYDOWN, which produces no text for them; Ctrl+Break (Ctrl+Pause,
// or SDL's Cancel key) requests a break.
//
// Keys for the window itself (HostKey) are picked out here, before any reaches the program:
// Alt+Enter toggles fullscreen, Print Screen is the window's own, F11 is Step and F12 slow
// motion (keys the PC program never knew). A new window key belongs in mapHostKey.
//
// Limits: the keys of a PC keyboard only; the other keys the PC program never knew do nothing. What
// it needs: SDL2's keyboard events (SDL_StartTextInput for the text).
#include "hosts/desktop/desktop_keyboard.h"

namespace fourstroke {
namespace {

// The keys the window keeps for itself; kNone for a key that may reach the program.
HostKey mapHostKey(const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) return HostKey::kToggleFullscreen;
  if (sym == SDLK_PRINTSCREEN || sym == SDLK_SYSREQ) return HostKey::kPrintScreen;
  if (sym == SDLK_F11) return HostKey::kStep;
  if (sym == SDLK_F12) return HostKey::kSlowMotion;
  return HostKey::kNone;
}

// The PC key that types no text; the empty key for any other key.
PcKey pcKeyOf(SDL_Keycode sym, Uint16 mod) {
  // The keypad's editing keys when Num Lock is off (with it on, they type digits as text).
  const bool keypadEditing = (mod & KMOD_NUM) == 0;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kKeyEnter;
    case SDLK_ESCAPE:
      return kKeyEsc;
    case SDLK_BACKSPACE:
      return kKeyBackspace;
    case SDLK_TAB:
      return kKeyTab;
    case SDLK_UP:
      return kKeyUp;
    case SDLK_DOWN:
      return kKeyDown;
    case SDLK_LEFT:
      return kKeyLeft;
    case SDLK_RIGHT:
      return kKeyRight;
    case SDLK_HOME:
      return kKeyHome;
    case SDLK_END:
      return kKeyEnd;
    case SDLK_PAGEUP:
      return kKeyPageUp;
    case SDLK_PAGEDOWN:
      return kKeyPageDown;
    case SDLK_INSERT:
      return kKeyInsert;
    case SDLK_DELETE:
      return kKeyDelete;
    default:
      break;
  }
  if (!keypadEditing) return {};
  switch (sym) {
    case SDLK_KP_8:
      return kKeyUp;
    case SDLK_KP_2:
      return kKeyDown;
    case SDLK_KP_4:
      return kKeyLeft;
    case SDLK_KP_6:
      return kKeyRight;
    case SDLK_KP_7:
      return kKeyHome;
    case SDLK_KP_1:
      return kKeyEnd;
    case SDLK_KP_9:
      return kKeyPageUp;
    case SDLK_KP_3:
      return kKeyPageDown;
    case SDLK_KP_0:
      return kKeyInsert;
    case SDLK_KP_PERIOD:
      return kKeyDelete;
    default:
      return {};
  }
}

}  // namespace

KeyPress mapKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  const SDL_Keycode sym = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;

  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
    return {PcKey::functionKey(static_cast<int>(scancode - SDL_SCANCODE_F1) + 1)};
  }
  if (sym == SDLK_CANCEL || (ctrl && (sym == SDLK_PAUSE || scancode == SDL_SCANCODE_PAUSE))) {
    return {PcKey::ctrlBreak()};
  }
  if (const HostKey host = mapHostKey(key); host != HostKey::kNone) {
    // Held down, a window key acts once.
    if (key.repeat != 0) return {};
    return {PcKey(), host};
  }
  PcKey pcKey = pcKeyOf(sym, mod);
  // Ctrl+letter: such presses produce no text input.
  if (pcKey.empty() && ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    pcKey = PcKey::character(static_cast<char>(sym - SDLK_a + 1));  // 1-26; Ctrl-C is 3
  }
  return {pcKey};  // a printable key arrives as SDL_TEXTINPUT; anything else is not a PC key
}

bool isModifierKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

}  // namespace fourstroke
