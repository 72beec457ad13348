// Figures of the browser build, measured on this machine (bench/web/figures.sh runs it):
//
//   site size        every file of build-web/, uncompressed and gzipped (level 9)
//   time to title    from navigation to the title's first frame in the canvas, in headless
//                    Chromium, a fresh profile and cache each time; the median of 10
//   CPU              Chromium's renderer processes (and all of Chromium's), from
//                    /proc/PID/stat, over 10 s with the engine animating at the default
//                    speed and over 10 s waiting on the menu, as a percentage of one core
//   baseline         the same CPU figures for a page that only flips a block of a canvas of
//                    the same size, drawn the same way, 20 times a second: what Chromium
//                    spends on a frame of any such page, measured in the same run
//   desktop          the window's figures for the same scenes (fourstroke_bench under Xvfb,
//                    measured in the same run), when FOURSTROKE_BENCH names it
//
// A benchmark, not a test: it prints figures and fails only when it cannot measure.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import { launchChromium, serveSite, typeKeys } from "../../tests/web/support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const benchBinary = process.env.FOURSTROKE_BENCH || "";
const kLoads = 10;
const kMeasuredMs = 10000;
const kSettleMs = 1500;
const kTicksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
// The desktop benchmark's engine: bore 2, stroke 2, rod 4.
const kEngineKeys = "1" + "2<Enter>2<Enter>4<Enter>" + "<Space>";

const kBaselinePage = `<!doctype html><html><head><link rel="icon" href="data:,"><style>
  html, body { margin: 0; background: #000; }
  canvas { display: block; margin: auto; width: 1066px; height: 800px; image-rendering: pixelated; }
</style></head><body><canvas width="640" height="200"></canvas><script>
  const context = document.querySelector("canvas").getContext("2d", {alpha: false, desynchronized: true});
  const block = context.createImageData(150, 150);
  window.fourstroke = { steps: 0 };
  (function flip() {
    block.data.fill(window.fourstroke.steps++ % 2 ? 255 : 0);
    context.putImageData(block, 250, 20);
    setTimeout(flip, 50);
  })();
</script></body></html>`;

function siteSize() {
  const files = fs.readdirSync(site).filter((name) => fs.statSync(path.join(site, name)).isFile());
  let raw = 0;
  let gzipped = 0;
  const rows = [];
  for (const name of files.sort()) {
    const data = fs.readFileSync(path.join(site, name));
    const packed = zlib.gzipSync(data, { level: 9 }).length;
    raw += data.length;
    gzipped += packed;
    rows.push(`    ${name.padEnd(36)} ${String(data.length).padStart(8)} ${String(packed).padStart(8)}`);
  }
  return { raw, gzipped, rows };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function timeToTitle(browser, url) {
  const times = [];
  for (let i = 0; i < kLoads; ++i) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.fourstroke && window.fourstroke.firstFrameAt !== null);
    times.push(await page.evaluate(() => window.fourstroke.firstFrameAt));
    await context.close();
  }
  return times;
}

// Every process below `pid`, with its command line.
function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [];
  const todo = [pid];
  while (todo.length) {
    const next = todo.pop();
    for (const child of children.get(next) || []) {
      let commandLine = "";
      try {
        commandLine = fs.readFileSync(`/proc/${child}/cmdline`, "utf8").replace(/\0/g, " ");
      } catch {
        continue;
      }
      found.push({ pid: child, commandLine });
      todo.push(child);
    }
  }
  return found;
}

// CPU seconds (user + system) of a process so far; 0 once it is gone.
function cpuSeconds(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) / kTicksPerSecond;
  } catch {
    return 0;
  }
}

// CPU of the renderers and of all of Chromium over kMeasuredMs, as percentages of one core.
async function measureCpu(page, browserPid) {
  const processes = [{ pid: browserPid, commandLine: "browser" }, ...descendants(browserPid)];
  const renderers = processes.filter((p) => p.commandLine.includes("--type=renderer"));
  const before = processes.map((p) => cpuSeconds(p.pid));
  const started = process.hrtime.bigint();
  const stepsBefore = await page.evaluate(() => window.fourstroke.steps);
  await new Promise((done) => setTimeout(done, kMeasuredMs));
  const stepsAfter = await page.evaluate(() => window.fourstroke.steps);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const used = processes.map((p, i) => cpuSeconds(p.pid) - before[i]);
  const sum = (list) => list.reduce((a, b) => a + b, 0);
  return {
    renderer: (100 * sum(renderers.map((r) => used[processes.indexOf(r)]))) / seconds,
    renderers: renderers.length,
    chromium: (100 * sum(used)) / seconds,
    stepsPerSecond: (stepsAfter - stepsBefore) / seconds,
  };
}

function desktopCpu() {
  if (!benchBinary) return null;
  const json = execFileSync("xvfb-run", ["-a", "-s", "-screen 0 1280x1024x24", benchBinary,
                                         "--benchmark_filter=measureWindowCpu",
                                         "--benchmark_format=json"], { stdio: ["ignore", "pipe", "ignore"] });
  const figures = {};
  for (const run of JSON.parse(json.toString()).benchmarks) {
    figures[run.name.split("/")[1] || run.name] = run.cpu_percent;
  }
  return figures;
}

const size = siteSize();
console.log(`site (build-web/)                          bytes  gzipped`);
for (const row of size.rows) console.log(row);
console.log(`    ${"all".padEnd(36)} ${String(size.raw).padStart(8)} ${String(size.gzipped).padStart(8)}`);

// The browser process is the one with this made-up switch on its command line.
const marker = `--fourstroke-figures=${process.pid}`;
function browserPid() {
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0");
      if (args.includes(marker) && !args.some((arg) => arg.startsWith("--type="))) return Number(entry);
    } catch {
      // Gone meanwhile.
    }
  }
  throw new Error("cannot find Chromium's browser process");
}

const server = await serveSite(site);
const browser = await launchChromium([marker]);
try {
  const times = await timeToTitle(browser, server.url);
  console.log(`navigation to title: median ${median(times).toFixed(0)} ms of ${kLoads} ` +
              `(${Math.min(...times).toFixed(0)}-${Math.max(...times).toFixed(0)} ms)`);

  const pid = browserPid();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.fourstroke.firstFrameAt !== null);
  await page.waitForTimeout(kSettleMs);
  const menu = await measureCpu(page, pid);
  await typeKeys(page, kEngineKeys);
  await page.waitForTimeout(kSettleMs);
  const running = await measureCpu(page, pid);
  console.log(`CPU on the menu:    renderer ${menu.renderer.toFixed(2)}% ` +
              `(${menu.renderers} process), all of Chromium ${menu.chromium.toFixed(2)}%`);
  console.log(`CPU animating:      renderer ${running.renderer.toFixed(2)}% ` +
              `(${running.renderers} process), all of Chromium ${running.chromium.toFixed(2)}%, ` +
              `${running.stepsPerSecond.toFixed(1)} steps a second`);
  await context.close();

  // The baseline: a page that only flips a 150 x 150 block of the same canvas, drawn the same
  // way, 20 times a second. What the browser spends on a frame of any such page.
  const baselineContext = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const baselinePage = await baselineContext.newPage();
  await baselinePage.route(`${server.url}baseline.html`,
                           (route) => route.fulfill({ contentType: "text/html", body: kBaselinePage }));
  await baselinePage.goto(`${server.url}baseline.html`);
  await baselinePage.waitForTimeout(kSettleMs);
  const baseline = await measureCpu(baselinePage, pid);
  console.log(`CPU of the baseline: renderer ${baseline.renderer.toFixed(2)}%, all of Chromium ` +
              `${baseline.chromium.toFixed(2)}%, ${baseline.stepsPerSecond.toFixed(1)} frames a second`);
  console.log(`animating against the baseline: renderer ` +
              `${(running.renderer / baseline.renderer).toFixed(2)} x, all of Chromium ` +
              `${(running.chromium / baseline.chromium).toFixed(2)} x`);
  await baselineContext.close();
} finally {
  await browser.close();
  await server.close();
}

const desktop = desktopCpu();
if (desktop) {
  console.log(`desktop window (Xvfb): menu ${desktop.menu_idle.toFixed(2)}%, ` +
              `animating ${desktop.animating_default_speed.toFixed(2)}%`);
}
