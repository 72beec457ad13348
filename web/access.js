// What the page tells those who do not see the picture, and the way around the page by
// keyboard alone.
//
// The screen's text: the web host reads the 25 text rows back from the screen through the font,
// as the headless `screen` command does, and hands over each row that changed (screenRow,
// called by the program through page.js); the rows stand in #screen-text, one line a row, a
// cell that is no character a blank and a blank row an empty line. From them the page tells
// what is showing (the picture's label, and currentScene for the rest of the page) and
// announces in a polite live region (#announcements) what a person would want to hear as it
// changes:
// - at load, how the keys reach the program, then the title, then the menu (later only the
//   menu);
// - each prompt, each answer as it is taken ("BORE? 4") and what came between the answer and
//   the next prompt ("Overflow", "?Redo from start");
// - the valve-timing screen with its keys line, and each timing or ignition line a key changed;
// - the speed as a level after F1 and F2 ("speed 7 of 11"), F9's pause with how to go on, and
//   the run going on again;
// - every stroke in order while strokes last long enough to be told (at most one each
//   kStrokeGapMs); where they come faster, every kSummaryGapMs a summary naming the four in
//   order with the cycles a minute, never a subset of the strokes;
// - at the end, the report and the row above it (where it failed), then the page's own word.
//
// Focus: the picture is a text box that calls itself a program, so that a screen reader passes
// it the keys (focus mode, index.html says why not role=application); it has the focus from the start (not in #embed, where the frame's page decides)
// and takes every key the program knows, Tab included. Alt+C moves the focus from it to the
// page's controls, Tab goes through them with a visible focus ring, and Esc on a control comes
// back to the picture.
//
// The help line says how to get F1-F10 on keyboards without them; it opens by itself on the
// first visit, and Keys help opens it again.
import {programHasKeys} from "./focus.js";
import {hooks} from "./hooks.js";
import {setupMayHaveChanged} from "./lesson.js";
import {programState, subscribe} from "./program_state.js";

const kRows = 25;
const kColumns = 80;
const kStrokeGapMs = 700;  // stroke names come at most this often
const kSummaryGapMs = 6000;  // a summary of the cycle at most this often
const kStrokeNames = ["INTAKE", "COMPRESSION", "EXPANSION", "EXHAUST"];
const kAnnouncementsKept = 8;
const kHelpSeen = "fourstroke.helpSeen";  // in localStorage: set once the help has shown
const kPrompts = /^(BORE|STROKE|CONNECTING ROD LENGTH)\?/;
const kStrokes = /^(INTAKE|COMPRESSION|EXPANSION|EXHAUST)\b/;
const kValves = /^(IO|IC|EO|EC): .*/;
const kIgnition = /IGN: *-?\d+ *[A-Z]+/;
const kReport = / at address [0-9A-F]{4}:[0-9A-F]{4}$/;
const kGreeting = "fourstroke. The program has the keys: type them as it asks, with no " +
    "screen-reader command. Alt+C moves to the page's buttons, Esc comes back.";
const kSpeedLevels = 11;
const kGreetingDelayMs = 1500;
const kSpeedSettleMs = 300;
const kTextRefreshMs = 1000;  // #screen-text while the engine runs

const canvas = document.getElementById("screen");
const screenText = document.getElementById("screen-text");
const announcements = document.getElementById("announcements");
const help = document.getElementById("help");
const helpToggle = document.getElementById("help-toggle");
const helpClose = document.getElementById("help-close");

const blankRow = " ".repeat(kColumns);
let rows = new Array(kRows).fill(blankRow);
let shown = readScreen(rows);
let greeted = false;
// The screen the program shows as told apart here: "menu", "prompt", "editor", "computing",
// "running", "failed" or "" (blank).
let scene = "";
// The running engine as told: when each of the last strokes began, when a stroke or summary
// was last said, the stroke waiting for its turn, the pause.
const strokeStarts = [];
let strokeSaidAt = -Infinity;
let summarySaidAt = -Infinity;
let waitingStroke = "";
let strokeTimer = 0;
let paused = false;
let speedDueAt = 0;  // when the speed may be told after F1 or F2 (0: not asked)
let typedHere = false;  // a key typed in this page has reached the program

// --- The screen's text ------------------------------------------------------------------

function clean(text) {
  return text.replace(/\s+/g, " ").trim();
}

// What the rows show, as the page tells it.
function readScreen(lines) {
  const facts = {scene: "", prompt: "", promptAt: -1, promptLine: "", prompts: [], stroke: "",
                 ignition: "", valves: new Map(), report: "", reportAt: -1, menu: [], menuAt: -1,
                 editor: [], keysLine: "", computing: false, legend: false};
  lines.forEach((line, index) => {
    const row = clean(line);
    const left = clean(line.slice(0, 30));  // the texts left of the engine's figure
    if (kReport.test(row) || row === "*Break*") {
      facts.report = row;
      facts.reportAt = index;
    }
    const prompt = kPrompts.exec(row);
    if (prompt) {
      facts.prompt = prompt[0];
      facts.promptAt = index;
      facts.promptLine = row;
      facts.prompts.push(index);
    }
    const stroke = kStrokes.exec(left);
    if (stroke) facts.stroke = stroke[1];
    const valve = kValves.exec(left);
    if (valve) facts.valves.set(valve[1], valve[0]);
    const ignition = kIgnition.exec(row);
    if (ignition) facts.ignition = clean(ignition[0]);
    if (row.startsWith("What would you like to do") || /^\d\. /.test(row)) {
      if (facts.menuAt < 0) facts.menuAt = index;
      facts.menu.push(row);
    }
    if (row.startsWith("Set valve timing") || row.startsWith("press space bar")) {
      facts.editor.push(row);
    }
    if (row.startsWith("F5=Intake Open")) facts.keysLine = row;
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

// What is announced within one task of the page goes in one line: the browser tells a screen
// reader of the lines added in a task in an order of its own. `alone`: a line of its own,
// whose order against the others does not matter (the speed).
let openLine = null;
function announce(text, alone = false) {
  if (!text) return;
  // The rows ride along: one frame of the page for both.
  catchUpText();
  if (openLine && !alone) {
    openLine.textContent += " " + text;
    return;
  }
  const line = document.createElement("p");
  line.textContent = text;
  announcements.appendChild(line);
  while (announcements.childElementCount > kAnnouncementsKept) {
    announcements.firstElementChild.remove();
  }
  if (alone) return;
  openLine = line;
  setTimeout(() => {
    openLine = null;
  }, 0);
}

// The rows from `from` to `to` (not included) that show something, each cleaned.
function shownRows(lines, from, to) {
  return lines.slice(Math.max(from, 0), to).map(clean).filter((row) => row);
}

// What changed between two readings that a person would want to hear.
function news(before, after, lines) {
  const said = [];
  // An answer taken: the prompt above the new one (or the last one, as the valve-timing
  // screen comes) with what was typed, and what was printed after it.
  const newPrompt = after.prompt && after.promptLine === after.prompt &&
      (after.promptAt !== before.promptAt || after.promptLine !== before.promptLine);
  if (newPrompt && after.prompts.length > 1) {
    const answeredAt = after.prompts[after.prompts.length - 2];
    said.push(...shownRows(lines, answeredAt, after.promptAt));
  }
  // The last answer as it was shown before the valve-timing screen printed over its row.
  if (after.scene === "editor" && before.scene === "prompt" && before.promptLine !== before.prompt) {
    said.push(before.promptLine);
  }
  if (after.scene !== before.scene) {
    if (after.scene === "menu") {
      if (greeted) {
        said.push(after.menu.join(" "));
      } else {
        greet([kGreeting, shownRows(lines, 0, after.menuAt).join(" "), after.menu.join(" ")]);
      }
      greeted = true;
    }
    if (after.scene === "editor") {
      said.push(["Valve timing.", ...after.valves.values(), ...after.editor, after.keysLine]
                    .filter((text) => text).join(" "));
    }
    if (after.scene === "computing") said.push("Computing the engine.");
    if (after.scene === "running") said.push("The engine runs.");
  }
  if (newPrompt) said.push(after.prompt);
  if ((after.scene === "editor" || after.scene === "running") && after.scene === before.scene) {
    after.valves.forEach((line, name) => {
      if (before.valves.get(name) !== line) said.push(line);
    });
  }
  if (after.scene === "running" && before.scene === "running" && after.ignition !== before.ignition) {
    said.push(after.ignition);
  }
  if (after.report && after.report !== before.report) {
    // The row above the report says where the program was (the progress line, a prompt).
    said.push(...shownRows(lines, 0, after.reportAt).slice(-1), after.report);
  }
  return said;
}

// The first words: once the page has loaded and a screen reader has said so (what comes
// sooner is lost in its own words on the load).
function greet(texts) {
  const then = () => setTimeout(() => {
    if (scene === "menu") announce(texts.join(" "));
  }, kGreetingDelayMs);
  if (document.readyState === "complete") then();
  else window.addEventListener("load", then, {once: true});
}

// --- The running engine -----------------------------------------------------------------

function sayStroke(name, now) {
  announce(name);
  strokeSaidAt = now;
}

// How long a stroke lasts now, from the last few; Infinity until two have been timed.
function strokeMs() {
  if (strokeStarts.length < 3) return Infinity;
  return (strokeStarts[strokeStarts.length - 1] - strokeStarts[0]) / (strokeStarts.length - 1);
}

function strokeBegan(name) {
  const now = performance.now();
  strokeStarts.push(now);
  if (strokeStarts.length > 5) strokeStarts.shift();
  const ms = strokeMs();
  if (ms < kStrokeGapMs || waitingStroke) {
    // Faster than they can be told one by one: the cycle as a whole, from its first stroke.
    clearTimeout(strokeTimer);
    waitingStroke = "";
    if (name === kStrokeNames[0] && now - summarySaidAt >= kSummaryGapMs && ms < Infinity) {
      announce(kStrokeNames.join(", ") + ": " + Math.round(60000 / (4 * ms)) + " cycles a minute");
      summarySaidAt = now;
      strokeSaidAt = now;
    }
    return;
  }
  const due = strokeSaidAt + kStrokeGapMs;
  if (now >= due) {
    sayStroke(name, now);
    return;
  }
  // The last one is still being told: this one follows as soon as it may.
  waitingStroke = name;
  strokeTimer = setTimeout(() => {
    if (waitingStroke && scene === "running" && !paused) sayStroke(waitingStroke, performance.now());
    waitingStroke = "";
  }, due - now);
}

function stopStrokes() {
  clearTimeout(strokeTimer);
  waitingStroke = "";
  strokeStarts.length = 0;
  summarySaidAt = -Infinity;
}

// The speed level as the program's record has it, after F1 or F2.
function saySpeed() {
  const state = programState();
  if (!state) return;
  announce("speed " + state.speed + " of " + kSpeedLevels, true);
  // The pace changes: its strokes are timed again.
  stopStrokes();
}

// --- From the program and the page (page.js) --------------------------------------------

// `after`: the page's own words, told after what the screen shows.
function describe(after = "") {
  const facts = readScreen(rows);
  // One announcement a reading, its parts in order (parts announced apart may be heard in
  // another order, or not at all).
  announce([...news(shown, facts, rows), after].filter((text) => text).join(" "));
  if (facts.scene === "running" && facts.stroke && facts.stroke !== shown.stroke && !paused) {
    strokeBegan(facts.stroke);
  }
  if (facts.scene !== "running") {
    stopStrokes();
    paused = false;
  }
  if (facts.scene !== shown.scene) setupMayHaveChanged(typedHere);
  shown = facts;
  scene = facts.scene;
}

// One text node a row, so that a change touches only the rows it changed. While the engine
// runs, the rows are put in with each announcement and otherwise at most every
// kTextRefreshMs (one timer): the moving figure's cells read as characters now and then, and
// each change there would cost the browser a whole frame of the page. Every other screen, a
// key (and the change that follows it), the pause and a reader of the text (hooks.screenText)
// bring them up to date at once.
const rowTexts = rows.map(() => document.createTextNode("\n"));
screenText.replaceChildren(...rowTexts);
let textBehind = false;  // rows has changes #screen-text does not show yet
let textShownAt = -Infinity;
let textTimer = 0;
let keyPending = false;  // a key has been given since the rows were last put in
function showText() {
  keyPending = false;
  textBehind = false;
  clearTimeout(textTimer);
  textTimer = 0;
  textShownAt = performance.now();
  // A blank row is an empty line, which a screen reader reads as blank (a line of spaces it
  // passes over in silence).
  rows.forEach((row, index) => {
    const line = (row.trim() ? row : "") + "\n";
    if (rowTexts[index].data !== line) rowTexts[index].data = line;
  });
}
function catchUpText() {
  if (textBehind) showText();
}
// The screen's text as it is now, for whatever reads it while the engine runs.
hooks.screenText = () => {
  catchUpText();
  return screenText.textContent || "";
};

export function currentScene() {
  return scene;
}

// A key the program is given (page.js), before the program takes it.
export function keyGiven(key) {
  typedHere = true;
  catchUpText();
  keyPending = true;
  if (typeof key !== "string") return;
  // The speed is told once the presses have stopped coming.
  if ((key === "F1" || key === "F2") && scene === "running") speedDueAt = performance.now() + kSpeedSettleMs;
  if (/^F[1-8]$/.test(key)) setupMayHaveChanged(typedHere);
}

// F9's pause and the run going on again, as the program's record has them.
subscribe((state, before) => {
  if (!before) return;
  if (state.screen === "paused" && before.screen === "running") {
    paused = true;
    catchUpText();
    stopStrokes();
    announce("Paused. Space (or any key but F1 to F10) goes on.");
  } else if (state.screen === "running" && before.screen === "paused") {
    paused = false;
    announce("The engine runs again.");
  }
});

// A step of the frame loop is done.
export function engineStepped() {
  if (speedDueAt && performance.now() >= speedDueAt) {
    speedDueAt = 0;
    saySpeed();
  }
}

// The program's side (page.js): a row of the screen's text as it changes (1-25), and the
// notice that a frame's rows are all in.
export function screenRow(row, text) {
  if (row >= 1 && row <= kRows) rows[row - 1] = text.padEnd(kColumns).slice(0, kColumns);
}
export function screenTextChanged() {
  textBehind = true;
  describe();
  if (scene !== "running" || paused || keyPending) {
    showText();
  } else if (!textTimer) {
    textTimer = setTimeout(showText, Math.max(0, textShownAt + kTextRefreshMs - performance.now()));
  }
}
// The program has ended, and the page's word on it (after the report, which says more).
export function programStopped(word) {
  catchUpText();
  describe(word);
}
export function programRestarted() {
  rows = new Array(kRows).fill(blankRow);
  showText();
  describe();
}
showText();
if (!document.documentElement.classList.contains("embed")) canvas.focus();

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

// Keys help in the footer, and its twin among the keys where the footer is out of sight (a
// phone held sideways).
const helpToggles = [helpToggle, document.getElementById("keybar-help")];
function showHelp(open) {
  help.hidden = !open;
  for (const toggle of helpToggles) toggle.setAttribute("aria-expanded", String(open));
}
for (const toggle of helpToggles) toggle.addEventListener("click", () => showHelp(help.hidden));
helpClose.addEventListener("click", () => {
  const hadFocus = help.contains(document.activeElement);
  showHelp(false);
  if (hadFocus) (helpToggles.find((toggle) => toggle.getClientRects().length) || helpToggle).focus();
});
// The page shows the help until it has been seen once (index.html decides before the page is
// first shown); from now on it has been.
showHelp(!help.hidden);
try {
  localStorage.setItem(kHelpSeen, "1");
} catch {
  // No storage: shown on every visit.
}
