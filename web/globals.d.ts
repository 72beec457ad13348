// The globals the page's modules meet: Emscripten's Module, the loader's own object that
// main.js fills in, and the test hooks (hooks.js), which the browser tests read too.
import type {Hooks} from "./hooks.js";

declare global {
  var Module: {
    page?: object;
    print?: (text: string) => void;
    printErr?: (text: string) => void;
    onRuntimeInitialized?: () => void;
    onAbort?: (what: unknown) => void;
  };
  interface Window {
    fourstroke: Hooks;
    webkitAudioContext?: typeof AudioContext;
  }
}
