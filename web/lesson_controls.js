// Step and slow motion, the page's buttons in the key bar, carried out by the program's port
// (src/lesson/lesson_port.h): Step, while the engine is paused (F9), runs exactly one more step
// and pauses again, and while it runs pauses it; Slow goes through x1, x1/2, x1/4 and x1/10 of
// the program's time, and says which. The address's slow=2, 4 or 10 starts slowed; Share keeps
// it (slow_motion.js).
import {wakeProgram} from "./page.js";
import {nextSlowMotion, setSlowMotion} from "./slow_motion.js";

const kNames = new Map([[1, "×1"], [2, "×½"], [4, "×¼"], [10, "×⅒"]]);
const kSpoken = new Map([[1, "normal speed"], [2, "half speed"], [4, "a quarter of the speed"],
                         [10, "a tenth of the speed"]]);

const stepButton = /** @type {HTMLButtonElement} */ (document.getElementById("step"));
const slowButton = /** @type {HTMLButtonElement} */ (document.getElementById("slow"));

let stepPresses = 0;

/** The program's side: the presses of Step since it last asked. */
export function takeStepPresses() {
  const presses = stepPresses;
  stepPresses = 0;
  return presses;
}

/** @param {number} value @param {boolean} wake */
function setFactor(value, wake = true) {
  const factor = setSlowMotion(value);
  const shown = slowButton.querySelector("span");
  if (shown) shown.textContent = kNames.get(factor) || "×1";
  slowButton.setAttribute("aria-label", "Slow " + kNames.get(factor) + ", " + kSpoken.get(factor));
  slowButton.title = "Slow motion: " + kSpoken.get(factor);
  // The program's wait in progress takes the new pace from its next step.
  if (wake) wakeProgram();
}

stepButton.addEventListener("click", () => {
  ++stepPresses;
  wakeProgram();
});
slowButton.addEventListener("click", () => {
  setFactor(nextSlowMotion());
});
{
  const slow = location.hash.slice(1).split("&").map((piece) => piece.split("="))
      .find(([name]) => name === "slow");
  setFactor(slow ? Number(slow[1]) : 1, false);
}
