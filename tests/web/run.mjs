// Runs the browser tests one file at a time (the pages' pace is measured in some of them), each
// in a `node --test` of its own, on every Node from 18 on. Every test and hook has its own time
// limit (support.mjs); a file's whole run is ended when it runs past kFileLimitMs all the same,
// with everything it started (Chromium, servers): asked to end, then killed kEndGraceMs later.
//
//   node tests/web/run.mjs [FILE...]    the files named, or else every tests/web/*_test.mjs
//
// The exit status is 0 when every file passed, 1 otherwise.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const kFileLimitMs = 15 * 60 * 1000;
const kEndGraceMs = 5000;

const here = path.dirname(fileURLToPath(import.meta.url));
const files = process.argv.length > 2
  ? process.argv.slice(2)
  : fs.readdirSync(here).filter((name) => name.endsWith("_test.mjs")).sort()
      .map((name) => path.join(here, name));

/** @type {import("node:child_process").ChildProcess | null} */
let running = null;
let stopping = false;  // Ctrl+C or a SIGTERM: no more files

// The file's run and everything it started are one process group.
/** @param {NodeJS.Signals} signal */
function signalGroup(signal) {
  if (!running || running.pid === undefined) return;
  try {
    process.kill(-running.pid, signal);
  } catch {
    // Already gone.
  }
}

/**
 * Runs one file; resolves to whether it passed.
 * @param {string} file
 * @returns {Promise<boolean>}
 */
function runFile(file) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ["--test", file], { stdio: "inherit", detached: true });
    running = child;
    let late = false;
    /** @type {ReturnType<typeof setTimeout> | undefined} */
    let kill;
    const limit = setTimeout(() => {
      late = true;
      console.error(`${file}: still running after ${kFileLimitMs / 1000} s; ended`);
      signalGroup("SIGTERM");
      kill = setTimeout(() => signalGroup("SIGKILL"), kEndGraceMs);
    }, kFileLimitMs);
    child.on("exit", (status) => {
      clearTimeout(limit);
      clearTimeout(kill);
      // Whatever the file's run left behind goes with it.
      signalGroup("SIGKILL");
      running = null;
      resolve(status === 0 && !late);
    });
    child.on("error", (error) => {
      clearTimeout(limit);
      console.error(`${file}: ${error.message}`);
      running = null;
      resolve(false);
    });
  });
}

for (const signal of /** @type {NodeJS.Signals[]} */ (["SIGINT", "SIGTERM"])) {
  process.on(signal, () => {
    stopping = true;
    process.exitCode = 1;
    signalGroup("SIGTERM");
    setTimeout(() => {
      signalGroup("SIGKILL");
      process.exit(1);
    }, kEndGraceMs).unref();
  });
}

const failed = [];
for (const file of files) {
  if (stopping) break;
  if (!(await runFile(file))) failed.push(path.relative(process.cwd(), file));
}
if (failed.length) {
  console.error(`Failed: ${failed.join(", ")}`);
  process.exitCode = 1;
}
