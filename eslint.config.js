// ESLint's recommended rules over the page (web/), its browser tests (tests/web/) and its
// browser figures (bench/web/), run by scripts/check-form.sh.
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["**/node_modules/", "build*/", "docs/"] },
  js.configs.recommended,
  {
    // The page's modules, bundled by esbuild; Module is the Emscripten loader's own (main.js).
    files: ["web/**/*.js"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.browser, Module: "writable" },
    },
  },
  {
    // Classic scripts: the loader both pages end with, and the service worker.
    files: ["web/loader.js"],
    languageOptions: { sourceType: "script", globals: globals.browser },
  },
  {
    files: ["web/service-worker.js"],
    languageOptions: { sourceType: "script", globals: globals.serviceworker },
  },
  {
    // Node, and the functions they hand to the page (page.evaluate), which run in the browser.
    files: ["tests/web/**/*.mjs", "bench/web/**/*.mjs", "eslint.config.js"],
    languageOptions: {
      sourceType: "module",
      globals: { ...globals.node, ...globals.browser },
    },
  },
  {
    // The tests' patterns of the screen's text keep its spaces as the screen shows them, column
    // for column ("IO:  0   TDC"), which reads better there than counts.
    files: ["tests/web/**/*.mjs"],
    rules: { "no-regex-spaces": "off" },
  },
];
