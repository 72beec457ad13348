// The page's side of lesson links (src/hosts/web/web_host.cpp, src/lesson/): the set-up in the
// address and the status line while it is played; the Share button, which makes the address
// of what runs now and shows it as a QR code; the embedded view.
//
// A lesson link is index.html#bore=4&stroke=4&rod=8&... (or fourstroke.html#...). The program
// reads the fragment once, as the page loads, and plays its keys; a new fragment typed into
// the address bar loads the page again, so that the new set-up is played from the title.
//
// Share reads what runs only from what the screen shows, as a person would: the valve timing
// and the ignition lines from the screen's text (#screen-text, the rows read back through the
// font), the speed from the gauge's bar in the picture, and the three numbers from the prompt
// lines as they were answered in this run (kept from the screen's text as they show).
//
// #embed (alone or with a set-up) shows only the picture and the key bar, for a frame in
// slides or a learning platform; index.html marks the page before it is first drawn.
//
// The program calls setupText, setupRefused and settingUp through page.js, which also tells
// setupEnded when the program ends. The QR encoder is the npm package qrcode-generator. Test
// hooks (hooks.js): setup, sharedAddress.
import qrcode from "qrcode-generator";
import {hooks} from "./hooks.js";
import {say} from "./status.js";

const kSettingUp = "Setting up…";
const kRows = 25;
const statusLine = document.getElementById("status");
const screenText = document.getElementById("screen-text");
const canvas = document.getElementById("screen");
let statusBefore = "";

// --- The set-up in the address ----------------------------------------------------------

// As the address holds it, %XX escapes and all: the program decodes them.
export function setupText() {
  return location.hash.slice(1);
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

// --- What the screen shows --------------------------------------------------------------

function screenRows() {
  const rows = screenText ? screenText.textContent.split("\n") : [];
  while (rows.length < kRows) rows.push("");
  return rows.slice(0, kRows).map((row) => row.padEnd(80));
}

// The numbers as they were answered at the prompts of this run, kept as the screen shows
// them: the lowest line of each prompt is the answer being typed, or the one taken. They are
// read until the valve-timing editor has been shown (later keys print over those rows), and
// forgotten when the next run's prompts appear.
const kPrompts = [{name: "bore", prompt: "BORE? "}, {name: "stroke", prompt: "STROKE? "},
                  {name: "rod", prompt: "CONNECTING ROD LENGTH? "}];
let typed = {};
function notePrompts() {
  const rows = screenRows();
  if (typed.complete) {
    if (!rows[0].startsWith("PLEASE ENTER YOUR ENGINE PARAMETERS:")) return;
    typed = {};
  }
  for (const asked of kPrompts) {
    for (let r = kRows - 1; r >= 0; --r) {
      if (!rows[r].startsWith(asked.prompt)) continue;
      // An answer that reaches the last column goes on in the row below.
      let answer = rows[r].slice(asked.prompt.length);
      for (let next = r + 1; next < kRows && rows[next - 1][79] !== " "; ++next) {
        answer += rows[next];
      }
      typed[asked.name] = answer.trim();
      break;
    }
  }
  if (rows[8].startsWith("Set valve timing with keys F5-F8.")) typed.complete = true;
}
if (screenText) {
  new MutationObserver(notePrompts).observe(screenText, {childList: true, characterData: true,
                                                         subtree: true});
}

// An event's figures, columns 14-18 of its row: the offset, then the side letter; degrees
// before the dead centre, negative after it. null when the row does not show them.
function signedDegrees(row, label, labelColumn, offsetColumn, sideColumn) {
  if (row.slice(labelColumn - 1, labelColumn - 1 + label.length) !== label) return null;
  const offset = row.slice(offsetColumn - 1, sideColumn - 1).trim();
  if (!/^\d+$/.test(offset)) return null;
  const side = row[sideColumn - 1];
  if (side === "B") return Number(offset);
  if (side === "A") return -Number(offset);
  return side === " " && Number(offset) === 0 ? 0 : null;
}

// The gauge's level, 1-11, from the lit bar in columns 516-534 (the frame's top edge is row
// 50): it starts at the speed's level row after F2 and at the animation's start, one row lower
// after F1, and at row 179 alone at the slowest. null when the picture shows no such bar.
function gaugeLevel() {
  const data = canvas.getContext("2d").getImageData(525, 0, 1, 200).data;
  const lit = (y) => data[4 * y] === 255;
  let top = 51;
  while (top < 180 && !lit(top)) ++top;
  for (let y = top; y <= 179; ++y) if (!lit(y)) return null;
  for (let delay = 0; delay <= 1000; delay += 100) {
    const level = Math.round(Math.fround(Math.fround(delay * Math.fround(0.13)) + 50));
    if (top === level || top === level + 1 || (delay === 1000 && top === 179)) {
      return 11 - delay / 100;
    }
  }
  return null;
}

// The set-up of what runs now, as the address's parameters, and what could not be read.
function currentSetup() {
  const rows = screenRows();
  const running = rows[24].startsWith(" F1=SLOW   F2=FAST");
  const editing = rows[8].startsWith("Set valve timing with keys F5-F8.");
  if (!running && !editing) return {params: [], note: "No engine is set up yet"};
  if (kPrompts.some((asked) => typed[asked.name] === undefined)) {
    return {params: [], note: "The numbers typed in this run are no longer on the screen"};
  }
  const params = kPrompts.map((asked) => asked.name + "=" + encodeURIComponent(typed[asked.name]));
  const left = [];
  // The four timing lines, rows 12-15.
  ["io", "ic", "eo", "ec"].forEach((name, i) => {
    const degrees = signedDegrees(rows[11 + i], name.toUpperCase() + ": ", 10, 14, 18);
    if (degrees === null) left.push(name);
    else if (degrees !== 0) params.push(name + "=" + degrees);
  });
  if (running) {
    const spark = signedDegrees(rows[1], "IGN:", 59, 64, 69);
    if (spark === null) left.push("spark");
    else if (spark !== 0) params.push("spark=" + spark);
    const speed = gaugeLevel();
    if (speed === null) left.push("speed");
    else if (speed !== 6) params.push("speed=" + speed);
  }
  return {params, note: left.length ? "Not on the screen, so left out: " + left.join(", ") : ""};
}

// --- Share ------------------------------------------------------------------------------

const shareButton = document.getElementById("share");
const dialog = document.getElementById("share-dialog");
const addressLink = document.getElementById("share-address");
const shareNote = document.getElementById("share-note");
const qrCanvas = document.getElementById("share-qr");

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
  } catch (error) {
    return false;
  }
}

async function share() {
  const setup = currentSetup();
  const note = setup.note;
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
