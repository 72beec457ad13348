// The slow motion in force: how many times slower the program's time runs (1, 2, 4 or 10).
// Set by the Slow button and the address's slow= (lesson_controls.js); read by the program's
// port and by Share, which keeps it in the address.

const kFactors = [1, 2, 4, 10];

let factor = 1;

/** The program's side and Share's: 1, 2, 4 or 10. */
export function slowMotion() {
  return factor;
}

/** Takes a factor the program knows; any other value is 1. @param {number} value */
export function setSlowMotion(value) {
  factor = kFactors.includes(value) ? value : 1;
  return factor;
}

/** The factor after the one in force, round from x1/10 to x1 again. */
export function nextSlowMotion() {
  return kFactors[(kFactors.indexOf(factor) + 1) % kFactors.length];
}
