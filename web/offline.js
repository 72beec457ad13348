// The page offline: the served site registers its service worker (service-worker.js, written
// by the build: web/make_site.py), which keeps the site's files so that the page loads and runs
// without the server after one visit, and can be installed as an app (fourstroke.webmanifest).
// A new version of the site is fetched in the background and shows at the next load, so that
// a run is never cut short.
//
// Browsers have service workers only in a secure context (https, or http on this machine's own
// address) and never for a file opened from a folder: there, and in the one-file page
// (fourstroke.html, which needs nothing but itself), the page runs as it is.
import {programHasEnded} from "./run_state.js";
import {say} from "./status.js";

// The browser looks for a new version at each load, a moment after it; once the new worker
// has taken over, the page says so: the next load shows the new version.
function keepOffline() {
  const worker = navigator.serviceWorker;
  const register = () => {
    worker.register("service-worker.js").catch((error) => {
      console.warn("The page will not work offline: " + error.message);
    });
  };
  const hadWorker = worker.controller !== null;
  worker.addEventListener("controllerchange", () => {
    if (hadWorker && !programHasEnded()) {
      say("A new version of the page is ready: it shows when the page is loaded again.");
    }
  });
  if (document.readyState === "complete") {
    register();
  } else {
    window.addEventListener("load", register);
  }
}

if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol) &&
    document.documentElement.dataset.oneFile === undefined) {
  keepOffline();
}
