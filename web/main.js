// The page's side of the browser host, bundled by esbuild (web/web.cmake) into the one script
// that Emscripten puts in front of its loader (--pre-js), where `Module` is the loader's own:
// the program calls the functions of Module.page (page.js's programSide), declared with
// EM_JS in src/hosts/web/web_host.cpp.
import "./keybar.js";
import "./offline.js";
import "./picture_label.js";
import {takeStepPresses} from "./lesson_controls.js";
import {slowMotion} from "./slow_motion.js";
import {programAborted, programSide, programStarted} from "./page.js";
import {publishProgramState} from "./program_state.js";
import {timingDiagram} from "./timing_diagram.js";

// The program's record, the timing diagram, Step and slow motion are the lesson's parts.
// (Object.assign, not a spread: Emscripten's optimizer reads the script and knows no spread.)
Module.page = Object.assign({}, programSide, {programState: publishProgramState, timingDiagram,
                                              slowMotion, takeStepPresses});
Module.print = (text) => console.log(text);
Module.printErr = (text) => console.warn(text);
Module.onRuntimeInitialized = programStarted;
Module.onAbort = programAborted;
