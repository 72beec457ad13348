// What the program is doing, as it publishes it (src/lesson/program_state.h): the screen up,
// the crank angle of the last step drawn, the valve timing and the spark on the crank's own
// 0-720 scale, the speed level, the valves as the screen shows them and the answers typed.
// The web host hands over the record as JSON at every change (Module.page.programState, through
// page.js); the picture's label, Share, the timing diagram and the announcements read it here
// instead of reading the screen's text.

/**
 * @typedef {object} ProgramState
 * @property {string} screen  "start", "title", "menu", "prompt", "valve-timing", "running",
 *                            "paused" or "ended"
 * @property {boolean} paused
 * @property {string} prompt  at a prompt, its question ("BORE"); else ""
 * @property {number} promptNumber  1-3 at a prompt, else 0
 * @property {number} crank
 * @property {boolean} stepDrawn
 * @property {string} stroke  "intake", "compression", "expansion", "exhaust" or ""
 * @property {number} io
 * @property {number} ic
 * @property {number} eo
 * @property {number} ec
 * @property {number} spark
 * @property {number} speed
 * @property {boolean} intakeOpen
 * @property {boolean} exhaustOpen
 * @property {Object<string, string>} timing  each event as the screen says it: "10 BTDC"
 * @property {string[]} answers  the answers taken at the prompts of this run, as typed
 * @property {string} report  once ended: "" a normal end, "failure" a fatal failure, "break"
 */

/** @type {ProgramState | null} */
let current = null;
/** @type {Array<(state: ProgramState, before: ProgramState | null) => void>} */
const listeners = [];

/** The record as last published; null before the program has said anything. */
export function programState() {
  return current;
}

/**
 * Calls `listener` with each new record (and the one before it).
 * @param {(state: ProgramState, before: ProgramState | null) => void} listener
 */
export function subscribe(listener) {
  listeners.push(listener);
}

/** The program's side: the record as JSON. @param {string} json */
export function publishProgramState(json) {
  const before = current;
  current = JSON.parse(json);
  for (const listener of listeners) listener(current, before);
}

/** The page's restart: nothing is known until the program says again. */
export function forgetProgramState() {
  current = null;
}

/** Whether the engine is on the screen, running or paused. @param {ProgramState | null} s */
export function engineShown(s) {
  return s !== null && (s.screen === "running" || s.screen === "paused");
}
