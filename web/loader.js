// Starts the program: the script make_site.py puts at the end of both pages. The program needs
// WebAssembly; without it the page says so instead of starting it. The served page loads
// fourstroke.js; the one-file page (fourstroke.html) holds the program itself, as the text of
// the <script type="text/plain" id="program"> in front of this one.
//
// A classic script in the oldest form, not a module: it must run in a browser too old for the
// program, to say so.
(function () {
  var status = document.getElementById("status");
  if (typeof WebAssembly !== "object" || typeof Promise !== "function") {
    status.textContent = "This browser cannot run WebAssembly, which the program needs: " +
        "try a current Chromium, Firefox or Safari.";
    return;
  }
  var script = document.createElement("script");
  var program = document.getElementById("program");
  if (program) {
    script.text = program.textContent;
  } else {
    script.src = "fourstroke.js";
    script.onerror = function () {
      status.textContent = "The program could not be loaded (fourstroke.js is missing). " +
          "Reload the page to try again.";
    };
  }
  document.body.appendChild(script);
})();
