// The line under the picture (#status), where the page tells what it is doing.

const statusLine = /** @type {HTMLElement} */ (document.getElementById("status"));

/** @param {string} text */
export function say(text) {
  statusLine.textContent = text;
}

// The browser tells a screen reader of a change a moment after it is made: the line is kept
// quiet this long.
const kQuietMs = 2000;
let quietTimer = 0;

// The line changed without a screen reader being told (it hears the words in their place
// among the announcements instead, access.js).
/** @param {string} text */
export function sayQuietly(text) {
  clearTimeout(quietTimer);
  statusLine.setAttribute("aria-live", "off");
  statusLine.textContent = text;
  quietTimer = setTimeout(() => statusLine.removeAttribute("aria-live"), kQuietMs);
}
