// The page's on-screen keys (the key bar under or beside the picture) and the field that
// brings up a phone's own keyboard: more sources of PC keys for the one queue of page.js
// (pressKey), never a path of their own.
//
// A button's data-key is the key it stands for: a PC key's name (F1-F10, Backspace, Enter;
// Space is the character ' ') or the one character it types. A press with a finger, a pen or
// the mouse is a key press; held down, the key repeats as a keyboard's does. A button pressed
// from the keyboard (Enter or Space on it, when it has the focus) or by a screen reader's
// activation is one press.
//
// The bar can be hidden and shown again (the footer's Hide keys / Show keys); the choice is
// remembered.
import {typingField} from "./focus.js";
import {pressKey} from "./page.js";

// The PC AT keyboard's own typematic default: the first repeat half a second after the press,
// then 10.9 a second.
const kRepeatDelayMs = 500;
const kRepeatIntervalMs = 92;
// A click this soon after a pointer let go of the same button is that press's own click.
const kClickAfterPointerMs = 1000;
const kHiddenSetting = "fourstroke.keysHidden";  // in localStorage: "1" when the bar is hidden

const bar = document.getElementById("keybar");
const toggle = document.getElementById("keys-toggle");
const typing = typingField;

// The queue's form of a button's key: a name, or a character's code.
function queued(dataKey) {
  if (dataKey === "Space") return 32;
  return dataKey.length === 1 ? dataKey.charCodeAt(0) : dataKey;
}

// --- The buttons ------------------------------------------------------------------------

/** @type {Map<number, {button: HTMLButtonElement, timer: ReturnType<typeof setTimeout>}>} */
const held = new Map();  // pointerId -> { button, timer }
// When a pointer last let go of each button.
/** @type {WeakMap<HTMLButtonElement, number>} */
const releasedAt = new WeakMap();

function release(pointerId) {
  const hold = held.get(pointerId);
  if (!hold) return;
  clearTimeout(hold.timer);
  held.delete(pointerId);
  hold.button.classList.remove("down");
  releasedAt.set(hold.button, performance.now());
}

function releaseAll() {
  for (const pointerId of [...held.keys()]) release(pointerId);
}

const buttons = /** @type {NodeListOf<HTMLButtonElement>} */ (bar.querySelectorAll("button[data-key]"));
for (const button of buttons) {
  const key = queued(button.dataset.key);
  button.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "mouse" && event.button !== 0) return;
    event.preventDefault();  // no focus, no text selection, no mouse events after a touch
    release(event.pointerId);
    try {
      button.setPointerCapture(event.pointerId);
    } catch {
      // The pointer is already gone: the press still counts.
    }
    button.classList.add("down");
    const hold = {button, timer: 0};
    const repeat = () => {
      pressKey(key, true);
      hold.timer = setTimeout(repeat, kRepeatIntervalMs);
    };
    hold.timer = setTimeout(repeat, kRepeatDelayMs);
    held.set(event.pointerId, hold);
    pressKey(key, false);
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    button.addEventListener(type, (event) => {
      release(/** @type {PointerEvent} */ (event).pointerId);
    });
  }
  button.addEventListener("click", () => {
    if (performance.now() - (releasedAt.get(button) || -Infinity) < kClickAfterPointerMs) {
      releasedAt.set(button, 0);
      return;
    }
    pressKey(key, false);
  });
  button.addEventListener("contextmenu", (event) => event.preventDefault());  // a long press
}
// A key stays down no longer than the page is in view.
window.addEventListener("blur", releaseAll);
document.addEventListener("visibilitychange", () => {
  if (document.hidden) releaseAll();
});

// --- Hiding and showing the bar ---------------------------------------------------------

function showBar(shown) {
  bar.hidden = !shown;
  toggle.textContent = shown ? "Hide keys" : "Show keys";
  toggle.setAttribute("aria-expanded", String(shown));
  if (!shown) releaseAll();
}
toggle.addEventListener("click", () => {
  showBar(bar.hidden);
  try {
    localStorage.setItem(kHiddenSetting, bar.hidden ? "1" : "0");
  } catch {
    // No storage: not remembered.
  }
});
try {
  showBar(localStorage.getItem(kHiddenSetting) !== "1");
} catch {
  showBar(true);
}

// --- The phone's own keyboard -----------------------------------------------------------
//
// The field opens the device's keyboard and forwards what it types, one key at a time, and
// keeps nothing itself. A hardware keyboard's keys are taken before they reach the field
// (page.js); a virtual keyboard's characters arrive as input, often with no usable keydown.

function forwardText(text) {
  for (const character of text) {
    const code = character.charCodeAt(0);
    if (character === "\n") {
      pressKey("Enter");
    } else if (code >= 32 && code <= 126) {
      pressKey(code);
    }
  }
}

// While the field has the focus, only the picture, the line under it and the field show
// (index.html), kept at the top of what the keyboard leaves of the screen, so that the prompt
// being answered stays in view.
function keepPictureInView() {
  if (document.activeElement !== typing) return;
  window.scrollTo(0, 0);
}
typing.addEventListener("focus", () => {
  document.documentElement.classList.add("typing");
  keepPictureInView();
});
typing.addEventListener("blur", () => document.documentElement.classList.remove("typing"));
if (window.visualViewport) window.visualViewport.addEventListener("resize", keepPictureInView);
window.addEventListener("resize", keepPictureInView);

typing.addEventListener("beforeinput", (event) => {
  if (event.isComposing) return;  // a word being composed: taken when it is done
  switch (event.inputType) {
    case "insertText":
    case "insertReplacementText":
      forwardText(event.data || "");
      break;
    case "insertLineBreak":
    case "insertParagraph":
      pressKey("Enter");
      break;
    case "deleteContentBackward":
      pressKey("Backspace");
      break;
    default:
      break;
  }
  event.preventDefault();
  typing.value = "";
});
typing.addEventListener("compositionend", (event) => {
  forwardText(event.data || "");
  typing.value = "";
});
// Whatever still reached the field is not kept.
typing.addEventListener("input", (event) => {
  if (!/** @type {InputEvent} */ (event).isComposing) typing.value = "";
});
