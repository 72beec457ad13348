// The page's side of a lesson's set-up (src/hosts/web/web_host.cpp, src/lesson/): the set-up
// in the address, and the status line while it is played.
//
// A lesson link is index.html#bore=4&stroke=4&rod=8&... (or fourstroke.html#...). The program
// reads the fragment once, as the page loads, and plays its keys; a new fragment typed into
// the address bar loads the page again, so that the new set-up is played from the title.
//
// Emscripten puts this file after page.js in front of its loader (--pre-js), so Module.page is
// there to add to. Test hook: window.fourstroke.setup, "none" (no set-up in the address, or
// not yet read), "playing", "played" (also when the program ended during it) or "refused".
(function () {
  "use strict";

  const kSettingUp = "Setting up…";
  const statusLine = document.getElementById("status");
  const hooks = window.fourstroke;
  hooks.setup = "none";
  let statusBefore = "";

  const page = Module.page;
  // As the address holds it, %XX escapes and all: the program decodes them.
  page.setupText = () => location.hash.slice(1);
  page.setupRefused = (message) => {
    hooks.setup = "refused";
    statusLine.textContent = "This address's set-up cannot be played (" + message +
        "); the program starts as usual.";
  };
  page.settingUp = (playing) => {
    hooks.setup = playing ? "playing" : "played";
    if (playing) {
      statusBefore = statusLine.textContent;
      statusLine.textContent = kSettingUp;
    } else if (statusLine.textContent === kSettingUp) {
      statusLine.textContent = statusBefore;
    }
  };
  // An engine that cannot run ends the program during its set-up.
  const programEnded = page.programEnded;
  page.programEnded = (status) => {
    if (hooks.setup === "playing") hooks.setup = "played";
    programEnded(status);
  };

  window.addEventListener("hashchange", () => location.reload());
})();
