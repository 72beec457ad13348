// What the page tells those who do not see the picture, and the way around the page by
// keyboard alone.
//
// The screen's text: the web host reads the 25 text rows back from the screen through the font,
// as the headless `screen` command does, and hands over each row that changed
// (screenRow, called by the program through page.js); the rows stand in #screen-text, one line a row, a cell that is no
// character a blank. From them the page tells what is showing (currentScene) and announces in a polite live region
// (#announcements) what a person would want to hear as it changes: the menu, each prompt,
// "?Redo from start", the valve-timing and ignition lines after a key, the stroke names as
// they change (at most one a second, so never every step) and the fatal report.
//
// Focus: the picture takes every key the program knows, Tab included. Alt+C moves the focus
// from it to the page's controls, Tab goes through them with a visible focus ring, and Esc on
// a control comes back to the picture.
//
// The help line says how to get F1-F10 on keyboards without them; it opens by itself on the
// first visit, and Keys help opens it again.
import {programHasKeys} from "./focus.js";

const kRows = 25;
const kColumns = 80;
const kStrokeGapMs = 1000;  // stroke names come at most this often
const kAnnouncementsKept = 8;
const kHelpSeen = "fourstroke.helpSeen";  // in localStorage: set once the help has shown
const kPrompts = /^(BORE|STROKE|CONNECTING ROD LENGTH)\?/;
const kStrokes = /^(INTAKE|COMPRESSION|EXPANSION|EXHAUST)\b/;
const kValves = /^(IO|IC|EO|EC): .*/;
const kIgnition = /IGN: *-?\d+ *[A-Z]+/;
const kReport = / at address [0-9A-F]{4}:[0-9A-F]{4}$/;

const canvas = document.getElementById("screen");
const screenText = document.getElementById("screen-text");
const announcements = document.getElementById("announcements");
const help = document.getElementById("help");
const helpToggle = document.getElementById("help-toggle");
const helpClose = document.getElementById("help-close");

const blankRow = " ".repeat(kColumns);
let rows = new Array(kRows).fill(blankRow);
let shown = readScreen(rows);
let strokeAnnouncedAt = -Infinity;
// The screen the program shows as told apart here: "menu", "prompt", "editor", "computing",
// "running", "failed" or "" (blank).
let scene = "";

// --- The screen's text ------------------------------------------------------------------

function clean(text) {
  return text.replace(/\s+/g, " ").trim();
}

// What the rows show, as the page tells it.
function readScreen(lines) {
  const facts = {scene: "", prompt: "", promptAt: -1, promptLine: "", redo: false, stroke: "", ignition: "",
                 valves: new Map(), report: "", menu: [], editor: [], computing: false,
                 legend: false};
  lines.forEach((line, index) => {
    const row = clean(line);
    const left = clean(line.slice(0, 30));  // the texts left of the engine's figure
    if (kReport.test(row) || row === "*Break*") facts.report = row;
    const prompt = kPrompts.exec(row);
    if (prompt) {
      facts.prompt = prompt[0];
      facts.promptAt = index;
      facts.promptLine = row;
      facts.redo = index > 0 && clean(lines[index - 1]) === "?Redo from start";
    }
    const stroke = kStrokes.exec(left);
    if (stroke) facts.stroke = stroke[1];
    const valve = kValves.exec(left);
    if (valve) facts.valves.set(valve[1], valve[0]);
    const ignition = kIgnition.exec(row);
    if (ignition) facts.ignition = clean(ignition[0]);
    if (row.startsWith("What would you like to do") || /^\d\. /.test(row)) facts.menu.push(row);
    if (row.startsWith("Set valve timing") || row.startsWith("press space bar")) {
      facts.editor.push(row);
    }
    if (row.startsWith("COMPUTING")) facts.computing = true;
    if (row.startsWith("F1=SLOW")) facts.legend = true;
  });
  if (facts.report) facts.scene = "failed";
  else if (facts.menu.length) facts.scene = "menu";
  else if (facts.legend) facts.scene = "running";
  else if (facts.computing) facts.scene = "computing";
  else if (facts.editor.length) facts.scene = "editor";
  else if (facts.prompt) facts.scene = "prompt";
  return facts;
}

function announce(text) {
  if (!text) return;
  const line = document.createElement("p");
  line.textContent = text;
  announcements.appendChild(line);
  while (announcements.childElementCount > kAnnouncementsKept) {
    announcements.firstElementChild.remove();
  }
}

// What changed between two readings that a person would want to hear.
function news(before, after) {
  const said = [];
  if (after.scene !== before.scene) {
    if (after.scene === "menu") said.push(after.menu.join(" "));
    if (after.scene === "editor") {
      said.push(["Valve timing.", ...after.valves.values(), ...after.editor].join(" "));
    }
    if (after.scene === "computing") said.push("Computing the engine.");
    if (after.scene === "running") said.push("The engine runs.");
  }
  // A prompt as it comes, with nothing typed yet (after "?Redo from start" or not).
  if (after.promptLine === after.prompt && after.prompt &&
      (after.promptAt !== before.promptAt || after.promptLine !== before.promptLine)) {
    if (after.redo) said.push("?Redo from start");
    said.push(after.prompt);
  }
  if ((after.scene === "editor" || after.scene === "running") && after.scene === before.scene) {
    after.valves.forEach((line, name) => {
      if (before.valves.get(name) !== line) said.push(line);
    });
  }
  if (after.scene === "running") {
    if (after.ignition !== before.ignition && before.scene === "running") said.push(after.ignition);
    const now = performance.now();
    if (after.stroke && after.stroke !== before.stroke && now - strokeAnnouncedAt >= kStrokeGapMs) {
      said.push(after.stroke);
      strokeAnnouncedAt = now;
    }
  }
  if (after.report && after.report !== before.report) said.push(after.report);
  return said;
}

function describe() {
  const facts = readScreen(rows);
  for (const text of news(shown, facts)) announce(text);
  shown = facts;
  scene = facts.scene;
}

function showText() {
  screenText.textContent = rows.map((row) => row + "\n").join("");
}

export function currentScene() {
  return scene;
}

// The program's side (page.js): a row of the screen's text as it changes (1-25), and the
// notice that a frame's rows are all in.
export function screenRow(row, text) {
  if (row >= 1 && row <= kRows) rows[row - 1] = text.padEnd(kColumns).slice(0, kColumns);
}
export function screenTextChanged() {
  showText();
  describe();
}
// The program has ended, and it starts again.
export function programStopped() {
  describe();
}
export function programRestarted() {
  rows = new Array(kRows).fill(blankRow);
  showText();
  describe();
}
showText();

// --- Focus ------------------------------------------------------------------------------

function controls() {
  const selector = "#keybar button, #help button, footer button, footer input, footer a";
  return [.../** @type {NodeListOf<HTMLElement>} */ (document.querySelectorAll(selector))]
      .filter((element) => element.offsetParent !== null || element.getClientRects().length);
}
// Alt+C (page.js): from the picture to the first of the page's controls.
export function focusControls() {
  const first = controls()[0];
  if (first) first.focus();
}
document.addEventListener("keydown", (event) => {
  if (event.key !== "Escape" || event.defaultPrevented || programHasKeys()) return;
  if (!/** @type {Element} */ (event.target).closest("#keybar, #help, footer")) return;
  event.preventDefault();
  canvas.focus();
});

// --- Help -------------------------------------------------------------------------------

function showHelp(open) {
  help.hidden = !open;
  helpToggle.setAttribute("aria-expanded", String(open));
}
helpToggle.addEventListener("click", () => showHelp(help.hidden));
helpClose.addEventListener("click", () => {
  const hadFocus = help.contains(document.activeElement);
  showHelp(false);
  if (hadFocus) helpToggle.focus();
});
// The page shows the help until it has been seen once (index.html decides before the page is
// first shown); from now on it has been.
showHelp(!help.hidden);
try {
  localStorage.setItem(kHelpSeen, "1");
} catch {
  // No storage: shown on every visit.
}
