// What the timing diagram costs the page (bench/web/diagram_figures.sh runs it): the engine at
// the default speed for kMeasuredMs with the diagram hidden and then shown, in one run:
//
//   per step   the page's time in the program's record handler (Module.page.programState:
//              reading the record, the picture's label and, shown, the diagram's hand, cursor
//              and readout), in ms a step: the mean and the 99th percentile
//   with layout  the same handler fed 400 steps' records at once, each followed by the
//              layout the browser makes before a frame: the whole of a step's cost in the page
//   CPU        Chromium's renderer processes, from /proc/PID/stat, as a percentage of one core
//   steps      steps a second, which the diagram must not slow
//
// A benchmark, not a test: it prints figures and fails only when it cannot measure.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveSite } from "../../tests/web/support.mjs";
import { cpuSeconds } from "./processes.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const kMeasuredMs = 10000;
const kSettleMs = 1500;
const marker = `--fourstroke-diagram-figures=${process.pid}`;

// Chromium's renderer processes: below the browser process, the one with our marker.
function renderers() {
  const parents = new Map();
  const commands = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      commands.set(Number(entry), fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0"));
    } catch {
      // Gone meanwhile.
    }
  }
  const browser = [...commands].find(([, args]) => args.includes(marker) &&
                                                   !args.some((a) => a.startsWith("--type=")));
  if (!browser) throw new Error("cannot find Chromium's browser process");
  const below = (pid) => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === browser[0]) return true;
    return false;
  };
  return [...commands].filter(([pid, args]) => below(pid) && args.join(" ").includes("--type=renderer"))
    .map(([pid]) => pid);
}

async function measure(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.fourstroke.setup === "played", null, { timeout: 20000 });
  await page.waitForTimeout(kSettleMs);
  const mine = renderers();  // one page at a time
  // Every call of the record's handler timed, from here on.
  await page.evaluate(() => {
    const global = /** @type {any} */ (window);
    const handler = global.Module.page.programState;
    global.recordTimes = [];
    global.Module.page.programState = (json) => {
      const start = performance.now();
      handler(json);
      global.recordTimes.push(performance.now() - start);
    };
  });
  const cpuBefore = mine.map(cpuSeconds);
  const stepsBefore = await page.evaluate(() => window.fourstroke.steps);
  const started = process.hrtime.bigint();
  await page.waitForTimeout(kMeasuredMs);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const stepsAfter = await page.evaluate(() => window.fourstroke.steps);
  const cpu = mine.map((pid, i) => cpuSeconds(pid) - cpuBefore[i]).reduce((a, b) => a + b, 0);
  const times = (await page.evaluate(() => /** @type {any} */ (window).recordTimes))
    .sort((a, b) => a - b);
  const shown = await page.isVisible("#timing-diagram");
  const withLayoutMs = await page.evaluate(() => {
    const record = {screen: "running", paused: false, prompt: "", promptNumber: 0, crank: 0,
                    stepDrawn: true, stroke: "intake", io: 0, ic: 180, eo: 540, ec: 720,
                    spark: 360, speed: 6, intakeOpen: true, exhaustOpen: false,
                    timing: {io: "TDC", ic: "BDC", eo: "BDC", ec: "TDC", spark: "TDC"},
                    answers: ["4", "4", "8"], report: ""};
    const strokes = ["intake", "compression", "expansion", "exhaust"];
    const records = [];
    for (let i = 0; i < 400; ++i) {
      record.crank = (i % 73) * 10;
      record.stroke = strokes[Math.min(3, Math.floor(record.crank / 180))];
      records.push(JSON.stringify(record));
    }
    const start = performance.now();
    for (const json of records) {
      /** @type {any} */ (window).Module.page.programState(json);
      document.body.getBoundingClientRect();
    }
    return (performance.now() - start) / records.length;
  });
  await context.close();
  const steps = stepsAfter - stepsBefore;
  return {
    shown,
    withLayoutMs,
    perStepMs: times.reduce((a, b) => a + b, 0) / Math.max(steps, 1),
    p99Ms: times.length ? times[Math.min(times.length - 1, Math.floor(times.length * 0.99))] : 0,
    cpu: (100 * cpu) / seconds,
    stepsPerSecond: steps / seconds,
  };
}

const server = await serveSite(site);
const browser = await launchChromium([marker]);
try {
  const engine = "index.html#bore=4&stroke=4&rod=8";
  const hidden = await measure(browser, new URL(engine, server.url).href);
  const shown = await measure(browser, new URL(engine + "&diagram", server.url).href);
  if (hidden.shown || !shown.shown) throw new Error("the diagram is not where it should be");
  const line = (name, f) => `  ${name.padEnd(16)} ${f.perStepMs.toFixed(4).padStart(8)} ms a step` +
      `  (p99 a call ${f.p99Ms.toFixed(3)} ms; with layout ${f.withLayoutMs.toFixed(4)} ms)  renderer ${f.cpu.toFixed(1).padStart(5)} % of a core` +
      `  ${f.stepsPerSecond.toFixed(1)} steps/s`;
  console.log("The page's cost with the timing diagram, engine at the default speed, " +
              `${kMeasuredMs / 1000} s each:`);
  console.log(line("diagram hidden", hidden));
  console.log(line("diagram shown", shown));
  console.log(`  the diagram's own: ${(shown.withLayoutMs - hidden.withLayoutMs).toFixed(4)} ms a step, ` +
              `${(shown.cpu - hidden.cpu).toFixed(1)} points of a core`);
} finally {
  await browser.close();
  await server.close();
}
