// What the browser tests add to the page they drive (page.evaluate, addInitScript, addScriptTag),
// for the type check: axe-core, and the records some tests keep in the page.
interface Window {
  axe: typeof import("axe-core");
  statusTexts: string[];
  loadedOnce: boolean;
  functionKeys: boolean[];
}
