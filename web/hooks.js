// The page's test hooks, window.fourstroke, read by tests/web and bench/web:
//   tonesStarted  tones the program started, heard or not (page.js)
//   tonesSounded  those sent to Web Audio (page.js)
//   lastToneHz    the last one's frequency (page.js)
//   steps         frame-loop steps completed (page.js)
//   frames        frames drawn (page.js)
//   firstFrameAt  performance.now() of the first frame (page.js)
//   ended         the exit status, null while the program runs (page.js)
//   setup         "none" (no set-up in the address, or not yet read), "playing", "played"
//                 (also when the program ended during it) or "refused" (lesson.js)
//   sharedAddress the address Share made last (lesson.js)
//   screenText    the screen's text (#screen-text) brought up to date first: while the engine
//                 runs the node itself is at most a second behind (access.js)

/**
 * @typedef {object} Hooks
 * @property {number} tonesStarted
 * @property {number} tonesSounded
 * @property {number} lastToneHz
 * @property {number} steps
 * @property {number} frames
 * @property {number | null} firstFrameAt
 * @property {number | null} ended
 * @property {"none" | "playing" | "played" | "refused"} setup
 * @property {string | null} sharedAddress
 * @property {() => string} screenText
 */

/** @type {Hooks} */
export const hooks = {tonesStarted: 0, tonesSounded: 0, lastToneHz: 0, steps: 0, frames: 0,
                      firstFrameAt: null, ended: null, setup: "none", sharedAddress: null,
                      screenText: () => ""};
window.fourstroke = hooks;
