// Whether the program has ended (and waits for Start again): set by page.js, read by the parts
// whose words change once it has.

let ended = false;

export function programHasEnded() {
  return ended;
}

/** @param {boolean} value */
export function setProgramEnded(value) {
  ended = value;
}
