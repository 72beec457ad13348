// Who gets the keys: the program while the picture, the phone's keyboard field (keybar.js) or
// nothing has the focus; a page control keeps its own keys while it has it.

const canvas = document.getElementById("screen");
// The phone's keyboard field, which forwards what it types to the program (keybar.js).
export const typingField = /** @type {HTMLInputElement} */ (document.getElementById("typing"));

export function programHasKeys() {
  const focused = document.activeElement;
  return !focused || focused === document.body || focused === document.documentElement ||
         focused === canvas || focused === typingField;
}
