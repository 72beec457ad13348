// The page's side of the browser host (src/hosts/web/web_host.cpp): the canvas, the keys,
// the tone, the buttons and the line under the picture, and `programSide`, the functions the
// program calls (main.js hands them to it as Module.page); `wait` is the only place where it
// sleeps, until the time it names or the next key: no timer runs while it waits for a key.
//
// The page's other parts: keybar.js (the on-screen keys and the phone's own keyboard, which
// press keys through pressKey), access.js (the screen's text, what a screen reader hears, the
// picture's label, the help line, the keys that move the focus), lesson.js (the set-up in the
// address, Share) and offline.js (the service worker).
//
// Keys: every key the program gets, from the keyboard, the key bar or the phone's keyboard,
// goes through pressKey into one queue, as a PC key's name ("F5", "Enter", "Up") or as the
// code of the character it types; the program takes it from there (takeKey). While the
// picture (or nothing) has the focus the program gets every key it knows, Tab included; while
// a page control has it, the control keeps its keys, and only F1-F10 still go to the program.
// The page keeps Alt+Enter (fullscreen), Alt+M (sound) and Alt+C (to the controls, access.js)
// for itself. While the program has the keys, a Chromebook's top row (Back, Refresh, ...) is
// F1-F10, so that no stray press leaves or reloads the page.
//
// Test hooks: hooks.js.
import {engineStepped, focusControls, keyGiven, programRestarted, programStopped, screenRow,
        screenTextChanged} from "./access.js";
import {programHasKeys, typingField} from "./focus.js";
import {hooks} from "./hooks.js";
import {settingUp, setupEnded, setupRefused, setupText} from "./lesson.js";
import {forgetProgramState, programState} from "./program_state.js";
import {programHasEnded, setProgramEnded} from "./run_state.js";
import {say, sayQuietly} from "./status.js";

const kWidth = 640;
const kHeight = 200;
const kBytesPerRow = kWidth / 8;
const kQueueLimit = 1024;  // keys kept while the program is busy
const kToneGain = 0.08;  // of full scale: a square wave is loud
const kAudioPauseMs = 250;  // silent this long: the audio context is suspended
const kOpaqueWhite = 0xffffffff;  // RGBA bytes, little-endian
const kOpaqueBlack = 0xff000000;
const kMutedSetting = "fourstroke.muted";  // in localStorage: "1" when the sound is off

// The browser's names of the keys that are not characters, and the PC key each one is.
const kDomKeyNames = new Map([
  ["Enter", "Enter"], ["Escape", "Esc"], ["Backspace", "Backspace"], ["Tab", "Tab"],
  ["ArrowUp", "Up"], ["ArrowDown", "Down"], ["ArrowLeft", "Left"], ["ArrowRight", "Right"],
  ["Home", "Home"], ["End", "End"], ["PageUp", "PgUp"], ["PageDown", "PgDn"],
  ["Insert", "Ins"], ["Delete", "Del"],
]);
// The program's PC keys by name, and the number of a key that types a character (the
// character's code added): both given by the program as it starts (defineKeys), so that the
// keys are spelled once, in the program (console/pc_key.h).
const pcKeys = new Map();
let characterKey = 0;
// A key waits in the queue as the PC key's name ("F5", "Up") or as the code of the character
// it types, and becomes the program's number as the program takes it.
function keyNumber(key) {
  return typeof key === "string" ? pcKeys.get(key) || 0 : characterKey + key;
}
// Ctrl+these letters stay the browser's (reload, tabs, windows): the program never sees them.
const kBrowserCtrlLetters = new Set(["r", "t", "w", "n", "q"]);

const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById("screen"));
const picture = document.getElementById("picture");
const restartButton = document.getElementById("restart");
const fullscreenButton = document.getElementById("fullscreen");
const muteButton = document.getElementById("mute");
// Desynchronized: the canvas reaches the screen without a full page frame each time, which
// halves what a frame costs the renderer. The pixels read back are the same.
const context = canvas.getContext("2d", {alpha: false, desynchronized: true});
const image = context.createImageData(kWidth, kHeight);
const pixels = new Uint32Array(image.data.buffer);

const keys = [];
let wake = null;  // ends the program's current wait
let wakeOnKey = false;
let restart = null;  // starts the program again once it has ended
let keyTyped = false;  // a key has gone to the program: leaving asks first

let audio = null;  // created at the first gesture
let soundAllowed = false;  // the browser has let the audio context run
let pauseTimer = 0;
let toneOutput = null;
let oscillator = null;
let muted = false;
let soundNote = "";

function clearPicture() {
  pixels.fill(kOpaqueBlack);
  context.putImageData(image, 0, 0);
}

// The largest 4:3 picture that fits, in whole CSS pixels.
function fitPicture() {
  const width = Math.max(1, Math.min(picture.clientWidth, picture.clientHeight * 4 / 3));
  canvas.style.width = Math.floor(width) + "px";
  canvas.style.height = Math.floor(width * 3 / 4) + "px";
}

// --- Keys -------------------------------------------------------------------------------

function functionKeyOf(event) {
  const match = /^F([1-9]|10)$/.exec(event.code) || /^F([1-9]|10)$/.exec(event.key);
  return match ? Number(match[1]) : 0;
}

// A Chromebook's top row, where the browser hands its keys to the page: F1-F10 in the row's
// order (Back, Forward, Refresh, fullscreen, overview, brightness down and up, mute, volume
// down and up), by the key's code or its name.
const kTopRow = new Map([
  ["BrowserBack", 1], ["BrowserForward", 2], ["BrowserRefresh", 3], ["ZoomToggle", 4],
  ["ShowAllWindows", 5], ["LaunchApplication1", 5], ["LaunchApp1", 5], ["BrightnessDown", 6],
  ["BrightnessUp", 7], ["AudioVolumeMute", 8], ["VolumeMute", 8], ["AudioVolumeDown", 9],
  ["VolumeDown", 9], ["AudioVolumeUp", 10], ["VolumeUp", 10],
]);
function topRowKeyOf(event) {
  return kTopRow.get(event.code) || kTopRow.get(event.key) || 0;
}

// The PC key of a keydown (a name or a character code), or 0 when the program has no such key.
function pcKeyOf(event) {
  const n = functionKeyOf(event);
  if (n) return "F" + n;
  if (event.key === "Cancel" ||
      (event.ctrlKey && (event.key === "Pause" || event.code === "Pause"))) {
    return "Ctrl-Break";
  }
  if (event.metaKey) return 0;
  const named = kDomKeyNames.get(event.key);
  if (named !== undefined) return named;
  if (event.ctrlKey && !event.altKey) {
    // Ctrl+letter: the control codes 1-26 (Ctrl+C is 3, the break at a prompt).
    const letter = event.key.toLowerCase();
    if (event.shiftKey || !/^[a-z]$/.test(letter) || kBrowserCtrlLetters.has(letter)) return 0;
    return letter.charCodeAt(0) - 96;
  }
  if (event.key.length === 1) {
    const code = event.key.charCodeAt(0);
    if (code >= 32 && code <= 126) return code;
  }
  return 0;
}

// The page's own keys, on every element: Alt+Enter, Alt+M and Alt+C (access.js). Returns
// whether the event was one.
const pageKeys = new Map([
  ["Enter", () => toggleFullscreen()],
  ["KeyM", () => toggleMute()],
  ["KeyC", focusControls],
]);
function onPageKey(event) {
  if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
  const action = pageKeys.get(event.code === "Enter" || event.code === "NumpadEnter" ? "Enter" : event.code);
  if (!action) return false;
  event.preventDefault();
  if (!event.repeat) action();
  return true;
}

// One press of a key, from any source; `repeat` for a key held down.
export function pressKey(key, repeat = false) {
  startAudio();
  if (restart) {
    if (key === "Enter" && !repeat) restart();
    return;
  }
  if (programHasEnded()) return;
  keyTyped = true;
  keyGiven(key);
  if (keys.length < kQueueLimit) keys.push(key);
  if (wake && wakeOnKey) wake();
}

function onKeyDown(event) {
  startAudio();
  let functionKey = functionKeyOf(event);
  if (functionKey) event.preventDefault();  // F5 must not reload, F1 not open help
  if (!functionKey && programHasKeys()) {
    functionKey = topRowKeyOf(event);
    if (functionKey) {
      // Back, Refresh and the rest are the program's F-keys here, never the browser's.
      event.preventDefault();
      pressKey("F" + functionKey, event.repeat);
      return;
    }
  }
  if (onPageKey(event)) return;
  if (!functionKey && !programHasKeys()) return;  // a page control's own key
  if (event.key === "Tab" && document.activeElement === typingField) return;  // leaves it
  const key = pcKeyOf(event);
  if (!key) return;
  event.preventDefault();
  pressKey(key, event.repeat);
}

// Ends the program's wait in progress, as a key does (Step, a new slow motion): the program
// looks at what the page offers and waits again for whatever is left.
export function wakeProgram() {
  if (wake) wake();
}

// --- Sound ------------------------------------------------------------------------------

function noteSound(text) {
  if (soundNote === text) return;
  soundNote = text;
  if (!restart) say(text);
}

// Browsers allow sound only from a user gesture: the first key press or click starts it.
// Between tones the audio context is suspended (after kAudioPauseMs of silence), so that a
// page that is not clicking costs nothing; it resumes for the next tone.
function startAudio() {
  if (soundAllowed) return;
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextClass) {
    noteSound("This browser has no Web Audio: the engine runs without its click.");
    return;
  }
  try {
    if (!audio) {
      audio = new AudioContextClass();
      toneOutput = audio.createGain();
      toneOutput.gain.value = kToneGain;
      toneOutput.connect(audio.destination);
    }
    audio.resume().then(() => {
      if (audio.state !== "running") {
        blockedSound();
        return;
      }
      soundAllowed = true;
      pauseAudioLater(0);
    }, blockedSound);
  } catch {
    blockedSound();
  }
}

function blockedSound() {
  noteSound("The browser does not allow sound here: the engine runs without its click.");
}

function pauseAudioLater(seconds) {
  clearTimeout(pauseTimer);
  pauseTimer = setTimeout(() => {
    pauseTimer = 0;
    if (!oscillator) audio.suspend().catch(() => {});
  }, seconds * 1000 + kAudioPauseMs);
}

function stopTone() {
  if (!oscillator) return;
  try {
    oscillator.stop();
  } catch {
    // Already stopped.
  }
  oscillator.disconnect();
  oscillator = null;
}

function startTone(hz, seconds) {
  hooks.tonesStarted++;
  hooks.lastToneHz = hz;
  stopTone();
  if (muted || !soundAllowed) return;
  // While the context resumes its clock stands still: the tone starts when the sound does.
  if (audio.state !== "running") audio.resume().catch(blockedSound);
  const tone = audio.createOscillator();
  tone.type = "square";
  tone.frequency.value = hz;
  tone.connect(toneOutput);
  const at = audio.currentTime;
  tone.start(at);
  tone.stop(at + seconds);
  tone.onended = () => {
    if (oscillator === tone) oscillator = null;
    tone.disconnect();
  };
  oscillator = tone;
  hooks.tonesSounded++;
  pauseAudioLater(seconds);
}

// The choice is remembered for the next visit.
function setMuted(value) {
  muted = value;
  if (muted) stopTone();
  // One name, "Mute", and its pressed state: nothing else changes.
  muteButton.setAttribute("aria-pressed", String(muted));
}
function toggleMute() {
  setMuted(!muted);
  try {
    localStorage.setItem(kMutedSetting, muted ? "1" : "0");
  } catch {
    // No storage (a private window, a file opened with storage off): not remembered.
  }
}

// --- Fullscreen -------------------------------------------------------------------------

function toggleFullscreen() {
  let request = null;
  if (document.fullscreenElement) {
    request = document.exitFullscreen();
  } else if (picture.requestFullscreen) {
    request = picture.requestFullscreen();
  }
  if (request) request.catch(() => say("The browser refused fullscreen here."));
}

// --- The program's side -----------------------------------------------------------------

export const programSide = {
  // The program's named keys: name and number of each, and the number of the character 0.
  defineKey(name, number) {
    pcKeys.set(name, number);
  },
  defineCharacterKeys(number) {
    characterKey = number;
  },

  takeKey() {
    while (keys.length) {
      const number = keyNumber(keys.shift());
      if (number) return number;
    }
    return 0;
  },

  // Resolves after ms milliseconds (never when negative), or at the next key when byKey.
  wait(ms, byKey) {
    return new Promise((resolve) => {
      if (byKey && keys.length) {
        resolve();
        return;
      }
      let timer = 0;
      wake = () => {
        if (timer) clearTimeout(timer);
        wake = null;
        resolve();
      };
      wakeOnKey = !!byKey;
      if (ms >= 0) timer = setTimeout(wake, ms);
    });
  },

  present(heap, bits, x, y, width, height) {
    for (let row = y; row < y + height; ++row) {
      const rowBits = bits + row * kBytesPerRow;
      const rowPixels = row * kWidth;
      for (let column = x; column < x + width; ++column) {
        const on = (heap[rowBits + (column >> 3)] >> (7 - (column & 7))) & 1;
        pixels[rowPixels + column] = on ? kOpaqueWhite : kOpaqueBlack;
      }
    }
    context.putImageData(image, 0, 0, x, y, width, height);
    if (hooks.firstFrameAt === null) hooks.firstFrameAt = performance.now();
    hooks.frames++;
  },

  // The text read back from the screen: rows as they change, then the notice that a frame's
  // rows are all in (access.js keeps them).
  screenRow,
  screenTextChanged,

  startTone,
  stopTone,

  stepCompleted() {
    hooks.steps++;
    engineStepped();
  },

  // A lesson's set-up in the address (lesson.js).
  setupText,
  setupRefused,
  settingUp,

  programEnded(status) {
    setupEnded();
    hooks.ended = status;
    setProgramEnded(true);
    const word = status === 0
        ? "The program has ended. Start again (or Enter) runs it again."
        : "The program stopped; its report is on the screen. " +
          "Start again (or Enter) runs it again.";
    // Heard after the report and the row above it.
    sayQuietly(word);
    programStopped(word);
  },

  waitForRestart() {
    restartButton.hidden = false;
    return new Promise((resolve) => {
      restart = () => {
        restart = null;
        restartButton.hidden = true;
        keys.length = 0;
        hooks.ended = null;
        setProgramEnded(false);
        forgetProgramState();
        say(soundNote);
        clearPicture();
        programRestarted();
        resolve();
      };
    });
  },
};

// --- Set-up -----------------------------------------------------------------------------

clearPicture();
fitPicture();
new ResizeObserver(fitPicture).observe(picture);
window.addEventListener("keydown", onKeyDown, true);
// F10 alone would move the focus to the browser's menu on some systems.
window.addEventListener("keyup", (event) => {
  if (functionKeyOf(event) || (topRowKeyOf(event) && programHasKeys())) event.preventDefault();
}, true);
window.addEventListener("pointerdown", startAudio, true);
// A page brought back from the background goes on at once: the wait in progress ends early
// (the program waits again for whatever is left).
document.addEventListener("visibilitychange", () => {
  if (!document.hidden && wake) wake();
});
// Leaving the page (Back, Refresh, closing the tab) asks first from the first key typed, on
// every screen but the title and once the program has ended.
window.addEventListener("beforeunload", (event) => {
  const state = programState();
  const screen = state ? state.screen : "start";
  if (!keyTyped || ["start", "title", "menu"].includes(screen) || programHasEnded()) return;
  event.preventDefault();
  event.returnValue = "";
});
// A click on a page button leaves the focus where it was, so that the keys keep going to the
// program; the keyboard still reaches every button (access.js).
for (const button of document.querySelectorAll("footer button, #keybar button, #help button")) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
}
restartButton.addEventListener("click", () => restart && restart());
if (document.fullscreenEnabled === false || !picture.requestFullscreen) {
  fullscreenButton.hidden = true;  // a phone's browser that has no fullscreen for pages
}
fullscreenButton.addEventListener("click", toggleFullscreen);
muteButton.addEventListener("click", toggleMute);
try {
  setMuted(localStorage.getItem(kMutedSetting) === "1");
} catch {
  // No storage: the sound starts on.
}

// The program has started: the line under the picture says only what it must about the sound.
export function programStarted() {
  say(soundNote);
}

// The program could not run at all (Emscripten's report of why).
export function programAborted(what) {
  say("The program could not run (" + what + "). Reload the page to try again.");
}
