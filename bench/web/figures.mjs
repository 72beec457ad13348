// Figures of the browser build, measured on this machine (bench/web/figures.sh runs it):
//
//   site size        every file of build-web/, uncompressed and gzipped (level 9); the one-file
//                    page (fourstroke.html) is among them
//   time to title    from navigation to the title's first frame in the canvas, in headless
//                    Chromium, a fresh profile and cache each time; the median of 10
//   CPU              Chromium's renderer processes (and all of Chromium's), from
//                    /proc/PID/stat, over 10 s with the engine animating at the default
//                    speed and over 10 s waiting on the menu, as a percentage of one core
//   baseline         the same CPU figures for a page that only flips a block of a canvas of
//                    the same size, drawn the same way, 20 times a second: what Chromium
//                    spends on a frame of any such page, measured in the same run
//   bare page        like for like: a page with the same canvas (desynchronized, no alpha,
//                    the same size on the page) that at 20 frames a second moves a block of
//                    the engine's size over a one-bit frame and puts only the changed rows,
//                    converted from bits as the page converts them; the page against it
//   sound            the page animating with its sound on (the audio context resumed for each
//                    click and suspended after it) and with the Sound button off, and the
//                    difference in points of a core
//   desktop          the window's figures for the same scenes (fourstroke_bench under Xvfb,
//                    measured in the same run), when FOURSTROKE_BENCH names it
//   pace             steps a second at the default and the fastest speed, over kPaceMs: the
//                    page's from its step count; the window's from a recording of it
//                    (bench/web/window_record.sh, when FOURSTROKE_BINARY names the native
//                    program), where each spark is one cycle of 73 steps and the GIF's delays
//                    come from the real clock
// The page is measured as it opens, with the key bar showing.
//
// A benchmark, not a test: it prints figures and fails only when it cannot measure.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import {
  gifFrames, launchChromium, runHeadless, serveSite, typeKeys,
} from "../../tests/web/support.mjs";
import { cpuSeconds, descendants } from "./processes.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const benchBinary = process.env.FOURSTROKE_BENCH || "";
const nativeBinary = process.env.FOURSTROKE_BINARY || "";
const kPaceMs = 12000;
const kCycleSteps = 73;
const kLoads = 10;
const kMeasuredMs = 10000;
const kSettleMs = 1500;
// The desktop benchmark's engine: bore 2, stroke 2, rod 4.
const kEngineKeys = "1" + "2<Enter>2<Enter>4<Enter>" + "<Space>";
const kFaster = 5;  // F2 presses from the default speed to the fastest
const kWindowEngineKeys = ["1", "2", "Return", "2", "Return", "4", "Return", "space"];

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

// The bare page: what a page that draws the program's frames the way this one does costs with
// nothing else in it. A one-bit 640 x 200 frame in which a 64 x 130 block (the size of the
// engine's moving parts) moves a pixel a frame, the changed rectangle converted to pixels and
// put, 20 times a second on a timer.
const kBarePage = `<!doctype html><html><head><link rel="icon" href="data:,"><style>
  html, body { margin: 0; background: #000; }
  canvas { display: block; margin: auto; width: 1066px; height: 800px; image-rendering: pixelated; }
</style></head><body><canvas width="640" height="200"></canvas><script>
  const kWidth = 640, kHeight = 200, kBytesPerRow = kWidth / 8;
  const context = document.querySelector("canvas").getContext("2d", {alpha: false, desynchronized: true});
  const image = context.createImageData(kWidth, kHeight);
  const pixels = new Uint32Array(image.data.buffer);
  pixels.fill(0xff000000);
  context.putImageData(image, 0, 0);
  const bits = new Uint8Array(kBytesPerRow * kHeight);
  window.fourstroke = { steps: 0 };
  function block(x, on) {
    for (let y = 40; y < 170; ++y) {
      for (let column = x; column < x + 64; ++column) {
        if ((column + y) % 3 === 0) {
          const i = y * kBytesPerRow + (column >> 3);
          bits[i] = on ? bits[i] | (0x80 >> (column & 7)) : bits[i] & ~(0x80 >> (column & 7));
        }
      }
    }
  }
  function present(x, y, width, height) {
    for (let row = y; row < y + height; ++row) {
      const rowBits = row * kBytesPerRow;
      const rowPixels = row * kWidth;
      for (let column = x; column < x + width; ++column) {
        const on = (bits[rowBits + (column >> 3)] >> (7 - (column & 7))) & 1;
        pixels[rowPixels + column] = on ? 0xffffffff : 0xff000000;
      }
    }
    context.putImageData(image, 0, 0, x, y, width, height);
  }
  let x = 270;
  (function frame() {
    const step = window.fourstroke.steps++;
    block(x, false);
    x = 270 + (step % 40 < 20 ? step % 20 : 20 - step % 20);
    block(x, true);
    present(x - 1, 40, 66, 130);
    setTimeout(frame, 50);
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


// --- Pace ---------------------------------------------------------------------------------

// The page's steps a second over kPaceMs.
async function pageSteps(page) {
  const first = await page.evaluate(() => ({ steps: window.fourstroke.steps, at: performance.now() }));
  await page.waitForTimeout(kPaceMs);
  const last = await page.evaluate(() => ({ steps: window.fourstroke.steps, at: performance.now() }));
  return (last.steps - first.steps) / ((last.at - first.at) / 1000);
}

// When each frame of a recording begins, in ms from its start.
function frameTimes(frames) {
  const at = [];
  let t = 0;
  for (const frame of frames) {
    at.push(t);
    t += frame.delayMs;
  }
  return at;
}

const lit = (bits, i) => (bits[i >> 3] >> (7 - (i & 7))) & 1;

// The pixels of the spark's flash (as indices into the screen), from the headless host's
// recording of the engine: lit in a frame shown at each spark (a tone's start; the recording
// ends at the WAV's end) and in no other frame, which leaves out the piston and the rod,
// whose place at the spark they take again at the other top dead centre.
function sparkPixels() {
  const { files } = runHeadless(nativeBinary, "type 1\ntype 2<Enter>2<Enter>4<Enter>\n" +
    "type <Space>\nrecord run.gif 8000ms\ntones tones.txt\ntones tones.wav\n");
  const wav = files.get("tones.wav");
  const endMs = ((wav.length - 44) / 2 / 44100) * 1000;
  const frames = gifFrames(files.get("run.gif"));
  const at = frameTimes(frames).map((t) => t + endMs - 8000);
  const sparks = files.get("tones.txt").toString().trim().split("\n").filter(Boolean)
    .map((line) => Number(line.split(" ")[0])).filter((t) => t >= at[0]);
  if (sparks.length < 2) throw new Error("fewer than two sparks in the headless recording");
  const nearSpark = (i) => sparks.findIndex((t) => at[i] >= t - 20 && at[i] <= t + 120);
  const pixels = [];
  for (let p = 0; p < 640 * 200; ++p) {
    const seen = new Set();
    let elsewhere = false;
    frames.forEach((frame, i) => {
      if (!lit(frame.bits, p)) return;
      const spark = nearSpark(i);
      if (spark < 0) elsewhere = true;
      else seen.add(spark);
    });
    if (!elsewhere && seen.size === sparks.length) pixels.push(p);
  }
  if (pixels.length < 8) throw new Error(`the spark has only ${pixels.length} pixels`);
  return pixels;
}

// Steps a second of a recording: one cycle (kCycleSteps) from each spark to the next; a spark
// is a run of frames that show nine tenths of its pixels.
function recordedSteps(gif, spark) {
  const frames = gifFrames(gif);
  const at = frameTimes(frames);
  const sparkAt = [];
  let inSpark = false;
  frames.forEach((frame, i) => {
    const shown = spark.filter((p) => lit(frame.bits, p)).length >= 0.9 * spark.length;
    if (shown && !inSpark) sparkAt.push(at[i]);
    inSpark = shown;
  });
  if (sparkAt.length < 3) throw new Error(`only ${sparkAt.length} sparks recorded`);
  return (kCycleSteps * (sparkAt.length - 1)) / ((sparkAt.at(-1) - sparkAt[0]) / 1000);
}

// The window's steps a second at the default speed and the fastest, recorded over kPaceMs each.
function windowSteps() {
  if (!nativeBinary) return null;
  const spark = sparkPixels();
  const record = (keys) => {
    const gif = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "fourstroke-pace-")), "run.gif");
    execFileSync(path.join(root, "bench/web/window_record.sh"),
                 [nativeBinary, gif, String((kSettleMs + kPaceMs) / 1000), ...keys],
                 { stdio: ["ignore", "ignore", "inherit"] });
    const data = fs.readFileSync(gif);
    fs.rmSync(path.dirname(gif), { recursive: true, force: true });
    return recordedSteps(data, spark);
  };
  return {
    default: record(kWindowEngineKeys),
    fastest: record([...kWindowEngineKeys, ...new Array(kFaster).fill("F2")]),
  };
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

const pace = {};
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
  // The same with the Sound button off: no audio context resumed or suspended at the clicks.
  await page.click("#mute");
  await page.waitForTimeout(kSettleMs);
  const runningMuted = await measureCpu(page, pid);
  await page.click("#mute");
  console.log(`CPU on the menu:    renderer ${menu.renderer.toFixed(2)}% ` +
              `(${menu.renderers} process), all of Chromium ${menu.chromium.toFixed(2)}%`);
  console.log(`CPU animating:      renderer ${running.renderer.toFixed(2)}% ` +
              `(${running.renderers} process), all of Chromium ${running.chromium.toFixed(2)}%, ` +
              `${running.stepsPerSecond.toFixed(1)} steps a second`);
  console.log(`CPU animating muted: renderer ${runningMuted.renderer.toFixed(2)}%, all of ` +
              `Chromium ${runningMuted.chromium.toFixed(2)}%: the sound costs ` +
              `${(running.chromium - runningMuted.chromium).toFixed(2)} points`);
  pace.pageDefault = await pageSteps(page);
  for (let press = 0; press < kFaster; ++press) {
    await typeKeys(page, "<F2>");
    await page.waitForTimeout(150);
  }
  await page.waitForTimeout(kSettleMs);
  pace.pageFastest = await pageSteps(page);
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

  // Like for like: the bare page that draws frames the way this one does, and nothing else.
  const bareContext = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const barePage = await bareContext.newPage();
  await barePage.route(`${server.url}bare.html`,
                       (route) => route.fulfill({ contentType: "text/html", body: kBarePage }));
  await barePage.goto(`${server.url}bare.html`);
  await barePage.waitForTimeout(kSettleMs);
  const bare = await measureCpu(barePage, pid);
  console.log(`CPU of the bare page: renderer ${bare.renderer.toFixed(2)}%, all of Chromium ` +
              `${bare.chromium.toFixed(2)}%, ${bare.stepsPerSecond.toFixed(1)} frames a second`);
  const perStepUs = (figure) => (figure.chromium - bare.chromium) * 1e4 / running.stepsPerSecond;
  console.log(`animating against the bare page: all of Chromium ` +
              `${(running.chromium / bare.chromium).toFixed(2)} x, muted ` +
              `${(runningMuted.chromium / bare.chromium).toFixed(2)} x; beyond it ` +
              `${perStepUs(running).toFixed(0)} us of CPU a step (muted ` +
              `${perStepUs(runningMuted).toFixed(0)} us), each step one wait`);
  await bareContext.close();
} finally {
  await browser.close();
  await server.close();
}

const windowPace = windowSteps();
const paceLine = (name, page, window) => console.log(
  `steps a second, ${name}: page ${page.toFixed(2)}` +
  (window ? `, window ${window.toFixed(2)} (${(page / window).toFixed(3)} x)` : ""));
paceLine("default", pace.pageDefault, windowPace?.default);
paceLine("fastest", pace.pageFastest, windowPace?.fastest);

const desktop = desktopCpu();
if (desktop) {
  console.log(`desktop window (Xvfb): menu ${desktop.menu_idle.toFixed(2)}%, ` +
              `animating ${desktop.animating_default_speed.toFixed(2)}%`);
}
