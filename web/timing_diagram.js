// The valve-timing diagram beside the picture (below it on a phone held upright): the SVG the
// program draws (src/lesson/timing_diagram.cpp), given whole whenever the timing changes, and
// between those only the hand, the strip's cursor and the readout moved here at every step,
// from the program's record (program_state.js): one transform and a few words a step, in an
// svg that holds little else (insert).
//
// Pinned for outside tests: the svg's id timing-diagram, each event's data-event and
// data-angle, the hand's data-crank. Its accessible name, the timing in words, comes with the
// SVG, so it changes with the timing, never at a step.
//
// Hidden and shown by the footer's button (remembered), shown at once by the word `diagram`
// in the address; in #embed only with it (#embed&diagram).
import {engineShown, subscribe} from "./program_state.js";

const kShownSetting = "fourstroke.diagramShown";  // in localStorage: "1" when shown

const container = /** @type {HTMLElement} */ (document.getElementById("diagram"));
const toggle = /** @type {HTMLButtonElement} */ (document.getElementById("diagram-toggle"));

let svgText = "";
/** @type {null | {hand: Element, handLine: Element, cursor: Element, crank: Element,
 *                  open: Element, spark: Element, cx: number, cy: number, outer: number,
 *                  inner: number, scale: number}} */
let parts = null;
/** @type {import("./program_state.js").ProgramState | null} */
let last = null;
const written = new Map();  // what each part shows now

function addressHas(word) {
  return location.hash.slice(1).split("&").some((piece) => piece.split("=")[0] === word);
}

/** @param {Element | null} element @param {string} name @param {string} value */
function setOnce(element, name, value) {
  if (!element) return;
  const key = element.id + " " + name;
  if (written.get(key) === value) return;
  written.set(key, value);
  if (name === "text") {
    const text = element.querySelector("text");
    if (text) text.textContent = value;
  } else {
    element.setAttribute(name, value);
  }
}

function openValves(s) {
  if (s.intakeOpen && s.exhaustOpen) return "INTAKE AND EXHAUST";
  if (s.intakeOpen) return "INTAKE";
  if (s.exhaustOpen) return "EXHAUST";
  return "NONE";
}

/** The hand, the cursor and the readout at the record's step. */
function move(s) {
  last = s;
  if (!parts) return;
  const crank = s.crank;
  const turn = crank >= 720 ? 0 : crank % 360;
  const p = parts;
  setOnce(p.hand, "transform", `rotate(${turn} ${p.cx} ${p.cy})`);
  setOnce(p.hand, "data-crank", String(crank));
  setOnce(p.handLine, "y2", String(p.cy - (crank < 360 ? p.outer : p.inner)));
  setOnce(p.cursor, "transform", `translate(${crank * p.scale} 0)`);
  setOnce(p.crank, "text", `CRANK ${crank}  ${s.stroke.toUpperCase()}`);
  setOnce(p.open, "text", "OPEN: " + openValves(s));
  setOnce(p.spark, "text", "SPARK " + s.timing.spark);
}

const kMoving = "#timing-hand, #timing-cursor, #timing-crank, #timing-open, #timing-spark";

// What stands still, as pixels: the svg without what moves, drawn into a canvas behind the
// live svg at the size it is shown (again when that changes).
let stillImage = null;
const stillCanvas = document.createElement("canvas");
stillCanvas.setAttribute("aria-hidden", "true");

function drawStill() {
  if (!stillImage || container.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(container.clientWidth * ratio));
  const height = Math.max(1, Math.round(container.clientHeight * ratio));
  stillCanvas.width = width;
  stillCanvas.height = height;
  const context = stillCanvas.getContext("2d");
  context.fillStyle = "#000";
  context.fillRect(0, 0, width, height);
  context.drawImage(stillImage, 0, 0, width, height);
}
new ResizeObserver(drawStill).observe(container);

// The diagram on the page: what stands still drawn once, as pixels behind (drawStill), and an
// svg over it that holds only the events' marks and what moves. A change in an svg lays out
// and paints the whole of it again, which for the full drawing costs a millisecond and more a
// step; for this one, a small fraction of that.
function insert() {
  written.clear();
  parts = null;
  const full = new DOMParser().parseFromString(svgText, "image/svg+xml").documentElement;
  if (full.nodeName !== "svg") {
    container.replaceChildren();
    return;
  }
  const still = /** @type {Element} */ (full.cloneNode(true));
  for (const element of still.querySelectorAll(kMoving)) element.remove();
  const image = new Image();
  image.onload = () => {
    stillImage = image;
    drawStill();
  };
  image.src = "data:image/svg+xml;charset=utf-8," +
      encodeURIComponent(new XMLSerializer().serializeToString(still));
  const live = /** @type {Element} */ (full.cloneNode(false));
  const title = full.querySelector("title");
  if (title) live.appendChild(title.cloneNode(true));
  for (const mark of full.querySelectorAll("[data-event]")) {
    const copy = /** @type {Element} */ (mark.cloneNode(true));
    for (const tag of copy.querySelectorAll("text")) tag.remove();  // in the image already
    live.appendChild(copy);
  }
  for (const element of full.querySelectorAll(kMoving)) live.appendChild(element.cloneNode(true));
  const svg = /** @type {Element} */ (document.importNode(live, true));
  container.replaceChildren(stillCanvas, svg);
  const number = (name) => Number(svg.getAttribute(name));
  const hand = svg.querySelector("#timing-hand");
  parts = {hand, handLine: hand && hand.querySelector("line"),
           cursor: svg.querySelector("#timing-cursor"), crank: svg.querySelector("#timing-crank"),
           open: svg.querySelector("#timing-open"), spark: svg.querySelector("#timing-spark"),
           cx: number("data-centre-x"), cy: number("data-centre-y"),
           outer: number("data-outer-ring"), inner: number("data-inner-ring"),
           scale: number("data-strip-scale")};
  if (last) move(last);
}

/** The program's side: the diagram drawn anew for a new timing. @param {string} svg */
export function timingDiagram(svg) {
  svgText = svg;
  if (!container.hidden) insert();
}

/** @param {boolean} shown @param {boolean} remember */
function show(shown, remember) {
  container.hidden = !shown;
  toggle.textContent = shown ? "Hide diagram" : "Timing diagram";
  toggle.setAttribute("aria-expanded", String(shown));
  if (shown && svgText) insert();
  if (!shown) parts = null;
  if (!remember) return;
  try {
    localStorage.setItem(kShownSetting, shown ? "1" : "0");
  } catch {
    // No storage: not remembered.
  }
}

subscribe((s) => move(s));
toggle.addEventListener("click", () => show(container.hidden, true));
{
  let remembered = false;
  try {
    remembered = localStorage.getItem(kShownSetting) === "1";
  } catch {
    // No storage: hidden unless the address asks for it.
  }
  const embedded = document.documentElement.classList.contains("embed");
  show(addressHas("diagram") || (!embedded && remembered), false);
}

// Whether the engine is up, for the readout's words before the first step (test hooks).
export function diagramShowsEngine() {
  return engineShown(last);
}
