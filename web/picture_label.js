// The picture's accessible name: which screen the program shows, from its record
// (program_state.js), never from the screen's text; it changes with the screen, not at a step.
import {subscribe} from "./program_state.js";

const canvas = /** @type {HTMLElement} */ (document.getElementById("screen"));

/** @param {import("./program_state.js").ProgramState} s */
function label(s) {
  switch (s.screen) {
    case "title": return "the title and menu";
    case "menu": return "the menu";
    case "prompt": return "a prompt, " + s.prompt + "?";
    case "valve-timing": return "the valve-timing editor";
    case "running": return "the running engine";
    case "paused": return "the engine, paused";
    case "ended":
      if (s.report === "failure") return "a fatal failure's report";
      return s.report === "break" ? "stopped by a break" : "the program has ended";
    default: return "starting";
  }
}

subscribe((s, before) => {
  if (before && before.screen === s.screen && before.prompt === s.prompt &&
      before.report === s.report) {
    return;
  }
  canvas.setAttribute("aria-label", "The program's screen: " + label(s));
});
