// The page's side of lesson links (src/hosts/web/web_host.cpp, src/lesson/): the set-up in the
// address and the status line while it is played; the Share button, which makes the address
// of what runs now and shows it as a QR code; the embedded view.
//
// A lesson link is index.html#bore=4&stroke=4&rod=8&... (or fourstroke.html#...). The program
// reads the fragment once, as the page loads, and plays its keys; a new fragment typed into
// the address bar loads the page again, so that the new set-up is played from the title.
//
// Share reads what runs from the program's record (program_state.js): the three numbers as
// they were typed at this run's prompts, the valve timing, the spark and the speed, and adds
// the slow motion in force (slow=).
//
// #embed (alone or with a set-up) shows only the picture and the key bar, for a frame in
// slides or a learning platform; index.html marks the page before it is first drawn.
//
// The program calls setupText, setupRefused and settingUp through page.js, which also tells
// setupEnded when the program ends. The QR encoder is the npm package qrcode-generator. Test
// hooks (hooks.js): setup, sharedAddress.
import qrcode from "qrcode-generator";
import {hooks} from "./hooks.js";
import {engineShown, programState} from "./program_state.js";
import {slowMotion} from "./slow_motion.js";
import {say} from "./status.js";

const kSettingUp = "Setting up…";
const kDefaultSpeed = 6;  // the gauge's level the animation starts at
const statusLine = document.getElementById("status");
let statusBefore = "";

// --- The set-up in the address ----------------------------------------------------------

// As the address holds it, its '#' and %XX escapes and all: the program reads it as it reads a
// whole lesson address given to --setup, so that a second '#' is refused the same way.
export function setupText() {
  return location.hash;
}
export function setupRefused(message) {
  hooks.setup = "refused";
  statusLine.classList.add("setup-refused");
  say("This address's set-up cannot be played (" + message + "); the program starts as usual.");
}
export function settingUp(playing) {
  hooks.setup = playing ? "playing" : "played";
  if (playing) {
    statusBefore = statusLine.textContent;
    say(kSettingUp);
  } else if (statusLine.textContent === kSettingUp) {
    say(statusBefore);
  }
}
// An engine that cannot run ends the program during its set-up.
export function setupEnded() {
  if (hooks.setup === "playing") hooks.setup = "played";
}

window.addEventListener("hashchange", () => location.reload());

// --- What runs now ----------------------------------------------------------------------

// The three answers in the order the prompts ask them.
const kAnswerNames = ["bore", "stroke", "rod"];
// Each event's dead centre: an event's degrees before it are its reference minus its angle.
function degreesBefore(event, angle) {
  if (event === "io" || event === "ec") return (angle > 360 ? 720 : 0) - angle;
  if (event === "ic") return 180 - angle;
  if (event === "eo") return 540 - angle;
  return 360 - angle;  // the spark
}

// The set-up of what runs now, as the address's parameters, from the program's record: the
// numbers as typed at this run's prompts, the timing, and with the engine up the spark and
// the speed; the slow motion in force.
function currentSetup() {
  const s = programState();
  const running = engineShown(s);
  if (!s || (!running && s.screen !== "valve-timing") || s.answers.length < kAnswerNames.length) {
    return {params: [], note: "No engine is set up yet"};
  }
  const params = kAnswerNames.map((name, i) => name + "=" + encodeURIComponent(s.answers[i]));
  for (const event of ["io", "ic", "eo", "ec"]) {
    const degrees = degreesBefore(event, s[event]);
    if (degrees !== 0) params.push(event + "=" + degrees);
  }
  if (running) {
    const spark = degreesBefore("spark", s.spark);
    if (spark !== 0) params.push("spark=" + spark);
    if (s.speed !== kDefaultSpeed) params.push("speed=" + s.speed);
  }
  if (slowMotion() !== 1) params.push("slow=" + slowMotion());
  return {params, note: ""};
}

// --- The address holds what runs -------------------------------------------------------
//
// Whenever what runs may have changed (a screen comes, a key changes the timing, the spark or
// the speed), the address is made what Share would make, without a reload, so that Refresh,
// or Back and Forward, reopens the same engine; back at the menu after a run it holds none.
// Left as it is while a set-up plays, at the prompts, and when the screen no longer shows
// all of what runs.

const kAddressDelayMs = 300;
let addressTimer = 0;
let leftMenu = false;

/** @param {boolean} typedHere  a key typed in this page has reached the program */
export function setupMayHaveChanged(typedHere) {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(() => keepAddress(typedHere), kAddressDelayMs);
}

function keepAddress(typedHere) {
  if (hooks.setup === "playing") return;
  const state = programState();
  const atMenu = state !== null && state.screen === "menu";
  let params;
  if (atMenu) {
    if (!typedHere || !leftMenu) return;
    params = [];
  } else {
    const setup = currentSetup();
    if (!setup.params.length || setup.note) return;
    params = setup.params;
    leftMenu = true;
  }
  if (/^#(.*&)?embed(&|=|$)/.test(location.hash)) params = ["embed", ...params];
  const address = location.href.split("#")[0] + (params.length ? "#" + params.join("&") : "");
  if (address !== location.href) history.replaceState(history.state, "", address);
}

// --- Share ------------------------------------------------------------------------------

const shareButton = document.getElementById("share");
const dialog = /** @type {HTMLDialogElement} */ (document.getElementById("share-dialog"));
const addressLink = /** @type {HTMLAnchorElement} */ (document.getElementById("share-address"));
const shareNote = document.getElementById("share-note");
const qrCanvas = /** @type {HTMLCanvasElement} */ (document.getElementById("share-qr"));

// The QR code of `text`, black on white with its quiet zone of 4 modules, one canvas pixel
// a module: CSS scales it up with square-edged pixels.
function drawQr(text) {
  const qr = qrcode(0, "M");
  qr.addData(text, "Byte");
  qr.make();
  const count = qr.getModuleCount();
  const size = count + 8;
  qrCanvas.width = size;
  qrCanvas.height = size;
  const context = qrCanvas.getContext("2d");
  context.fillStyle = "#fff";
  context.fillRect(0, 0, size, size);
  context.fillStyle = "#000";
  for (let row = 0; row < count; ++row) {
    for (let column = 0; column < count; ++column) {
      if (qr.isDark(row, column)) context.fillRect(column + 4, row + 4, 1, 1);
    }
  }
}

async function copy(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

// An address that opens only on the computer that made it: a file, or the computer's own name
// for itself.
function onlyHere() {
  return location.protocol === "file:" ||
         ["localhost", "127.0.0.1", "[::1]"].includes(location.hostname) ||
         location.hostname.endsWith(".localhost") || /^127\./.test(location.hostname);
}
const kOnlyHere = "This address opens only on this computer. For one the class can open, serve " +
    "the site to the room's network with scripts/web.sh --lan, or put the site's zip on the " +
    "school's web space, and share from there";

async function share() {
  const setup = currentSetup();
  const note = [setup.note, onlyHere() ? kOnlyHere : ""].filter((text) => text).join(". ");
  const base = location.href.split("#")[0];
  const address = setup.params.length ? base + "#" + setup.params.join("&") : base;
  hooks.sharedAddress = address;
  addressLink.href = address;
  addressLink.textContent = address;
  drawQr(address);
  shareNote.textContent = (note ? note + ". " : "") + "Copying to the clipboard…";
  if (!dialog.open) dialog.showModal();
  const copied = await copy(address);
  shareNote.textContent = (note ? note + ". " : "") +
      (copied ? "Copied to the clipboard." : "Select the address to copy it.");
}

if (shareButton && dialog) {
  shareButton.addEventListener("click", share);
  document.getElementById("share-close").addEventListener("click", () => dialog.close());
  // A click outside the dialog's box closes it too.
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) dialog.close();
  });
}
