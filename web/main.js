// The page's side of the browser host, bundled by esbuild (web/web.cmake) into the one script
// that Emscripten puts in front of its loader (--pre-js), where `Module` is the loader's own:
// the program calls the functions of Module.page (page.js's programSide), declared with
// EM_JS in src/hosts/web/web_host.cpp.
import "./keybar.js";
import "./offline.js";
import {programAborted, programSide, programStarted} from "./page.js";

Module.page = programSide;
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.warn(text);
Module.onRuntimeInitialized = programStarted;
Module.onAbort = programAborted;
