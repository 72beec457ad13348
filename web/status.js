// The line under the picture (#status), where the page tells what it is doing.

const statusLine = /** @type {HTMLElement} */ (document.getElementById("status"));

/** @param {string} text */
export function say(text) {
  statusLine.textContent = text;
}
