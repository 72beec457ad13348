// What the browser tests and the browser figures share: tests and hooks with a time limit, a
// static server for the built site, headless Chromium, pages that record every error they log,
// the canvas read back as screen bits, keys typed in the headless script's notation, and the
// headless host's shots and screens for the same keys.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import * as nodeTest from "node:test";
import { chromium } from "playwright-core";

export const kWidth = 640;
export const kHeight = 200;
export const kBytesPerRow = kWidth / 8;

// Every test and every hook fails once it has run this long (the longest takes some 15 s).
export const kTestLimitMs = 300000;
// A process asked to end (Chromium, a server) gets this long before it is killed.
export const kEndGraceMs = 5000;
// The headless host runs a test's script in well under a second; one that runs this long is
// killed.
const kHeadlessLimitMs = 60000;

/**
 * @typedef {{ timeout?: number, skip?: boolean | string, todo?: boolean | string,
 *             only?: boolean, concurrency?: number | boolean }} TestOptions
 * @typedef {(context: nodeTest.TestContext) => unknown} TestBody
 * @typedef {(context: unknown) => unknown} HookBody
 */

/**
 * node:test's test, with kTestLimitMs as its time limit unless the options give one.
 * @param {string} name
 * @param {TestOptions | TestBody} options
 * @param {TestBody} [body]
 */
export function test(name, options, body) {
  if (typeof options === "function") return nodeTest.test(name, { timeout: kTestLimitMs }, options);
  return nodeTest.test(name, { timeout: kTestLimitMs, ...options }, body);
}

/**
 * node:test's before and after, with kTestLimitMs as their time limit.
 * @param {HookBody} body
 */
export function before(body) {
  return nodeTest.before(body, { timeout: kTestLimitMs });
}
/** @param {HookBody} body */
export function after(body) {
  return nodeTest.after(body, { timeout: kTestLimitMs });
}

/**
 * Resolves to what `promise` resolves to, or to `fallback` once ms have passed without it.
 * @template T, F
 * @param {Promise<T>} promise
 * @param {number} ms
 * @param {F} fallback
 * @returns {Promise<T | F>}
 */
export function within(promise, ms, fallback) {
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(fallback), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/**
 * Ends a child process this run started: SIGTERM, then SIGKILL if it is still there after
 * kEndGraceMs. Resolves once it has exited.
 * @param {import("node:child_process").ChildProcess} child
 */
export async function endProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  if (await within(exited.then(() => true), kEndGraceMs, false)) return;
  child.kill("SIGKILL");
  await exited;
}

const kTypes = new Map([
  [".html", "text/html; charset=utf-8"],
  [".js", "text/javascript; charset=utf-8"],
  [".wasm", "application/wasm"],
  [".gz", "application/gzip"],
  [".png", "image/png"],
  [".webmanifest", "application/manifest+json"],
]);

// For a test file: serves the site in `dir` and starts Chromium before its tests (making the
// folder `out` for their pictures, when given), and ends both after them. The holder's
// `browser` and `url` are there once the tests run.
/**
 * @param {string} dir
 * @param {{ out?: string }} [options]
 */
export function servedSiteAndBrowser(dir, { out } = {}) {
  const shared = { browser: null, url: null, server: null };
  before(async () => {
    if (out) fs.mkdirSync(out, { recursive: true });
    shared.server = await serveSite(dir);
    shared.url = shared.server.url;
    shared.browser = await launchChromium();
  });
  after(async () => {
    if (shared.browser) await shared.browser.close();
    if (shared.server) await shared.server.close();
  });
  return shared;
}

// Serves `dir` on 127.0.0.1 at a free port. Resolves to { url, close() }; close() also ends
// the connections the browser keeps open, so that the server is gone at once. `cacheControl`:
// what it says of each file's keeping (by default nothing is kept); `onRequest(path)`: told
// of each request.
export function serveSite(dir, { cacheControl = "no-store", onRequest = null } = {}) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    if (onRequest) onRequest(name);
    const file = path.join(root, name.endsWith("/") ? name + "index.html" : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": kTypes.get(path.extname(file)) || "application/octet-stream",
      "Cache-Control": cacheControl,
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
      resolve({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
      });
    });
  });
}

// The chromium on PATH (or $CHROMIUM), headless, with a fresh profile. playwright-core adds
// --no-sandbox itself when running as root.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error("no chromium on PATH (scripts/install-deps.sh test installs it)");
}

// Chromium as a browser server of this run, and the browser connected to it. Its close() ends
// both: the browser is asked to close, and killed when it has not within kEndGraceMs.
export async function launchChromium(extraArgs = []) {
  const server = await chromium.launchServer({
    executablePath: findChromium(),
    // The endpoint by address, not by the name localhost, which a bare system may not resolve.
    host: "127.0.0.1",
    headless: true,
    args: [
      "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required",
      ...extraArgs,
    ],
  });
  try {
    const browser = await chromium.connect(server.wsEndpoint());
    const disconnect = browser.close.bind(browser);
    browser.close = async () => {
      await within(disconnect().catch(() => {}), kEndGraceMs, undefined);
      await endBrowserServer(server);
    };
    return browser;
  } catch (error) {
    await endBrowserServer(server);
    throw error;
  }
}

/** @param {import("playwright-core").BrowserServer} server */
async function endBrowserServer(server) {
  const closed = await within(server.close().then(() => true, () => false), kEndGraceMs, false);
  if (!closed) await server.kill();
}

// A fresh page in a context of its own (contextOptions: a viewport, touch, ...), loading `url`,
// with every error it logs. close() closes the context and fails when the page logged one.
export async function openPage(browser, url, { contextOptions = {}, init = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("requestfailed", (request) => errors.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`);
  });
  if (init) await page.addInitScript(init);
  await page.goto(url);
  return {
    page,
    context,
    errors,
    async close() {
      await context.close();
      assert.deepEqual(errors, [], "the page logged errors");
    },
  };
}

// Waits until the canvas shows `expected` within `rect`; fails after timeoutMs, leaving the
// actual and expected screens as PBM files in `out`.
/**
 * @param {import("playwright-core").Page} page
 * @param {Uint8Array} expected
 * @param {string} name
 * @param {{ out?: string, rect?: { x: number, y: number, width: number, height: number },
 *           timeoutMs?: number }} [options]
 */
export async function waitForScreen(page, expected, name, { out, rect, timeoutMs = 5000 } = {}) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const canvas = await readCanvas(page);
    const differing = differingPixels(canvas.bits, expected, rect);
    if (differing === 0) {
      assert.equal(canvas.impure, 0, `${name}: pixels neither black nor white`);
      return;
    }
    if (Date.now() > until) {
      fs.mkdirSync(out, { recursive: true });
      fs.writeFileSync(path.join(out, `${name}-actual.pbm`), bitsToPbm(canvas.bits));
      fs.writeFileSync(path.join(out, `${name}-expected.pbm`), bitsToPbm(expected));
      assert.fail(`${name}: ${differing} pixels differ from the headless host's (see ${out})`);
    }
    await page.waitForTimeout(20);
  }
}

// The canvas as screen bits (a 1 bit is white, bit 7 of a byte its leftmost pixel), and how
// many of its pixels are neither opaque white nor opaque black.
export async function readCanvas(page) {
  const { bits, impure } = await page.evaluate(({ width, height }) => {
    const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById("screen"));
    const data = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    const packed = new Array((width / 8) * height).fill(0);
    let mixed = 0;
    for (let i = 0; i < width * height; ++i) {
      const r = data[4 * i], g = data[4 * i + 1], b = data[4 * i + 2], a = data[4 * i + 3];
      const white = r === 255 && g === 255 && b === 255;
      if (a !== 255 || (!white && (r || g || b))) mixed++;
      if (white) packed[i >> 3] |= 0x80 >> (i & 7);
    }
    return { bits: packed, impure: mixed };
  }, { width: kWidth, height: kHeight });
  return { bits: Uint8Array.from(bits), impure };
}

// The pixels where a and b differ within a rectangle (the whole screen by default).
export function differingPixels(a, b, rect = { x: 0, y: 0, width: kWidth, height: kHeight }) {
  let count = 0;
  for (let y = rect.y; y < rect.y + rect.height; ++y) {
    for (let x = rect.x; x < rect.x + rect.width; ++x) {
      const i = y * kBytesPerRow + (x >> 3);
      const mask = 0x80 >> (x & 7);
      if ((a[i] & mask) !== (b[i] & mask)) count++;
    }
  }
  return count;
}

// A binary PBM (P4: a 1 bit is black) as screen bits (a 1 bit is white), and back.
export function pbmToBits(buffer) {
  const header = `P4\n${kWidth} ${kHeight}\n`;
  if (buffer.length !== header.length + kBytesPerRow * kHeight ||
      buffer.subarray(0, header.length).toString() !== header) {
    throw new Error("not a 640 x 200 P4 image");
  }
  return Uint8Array.from(buffer.subarray(header.length), (byte) => byte ^ 0xff);
}
export function bitsToPbm(bits) {
  return Buffer.concat([Buffer.from(`P4\n${kWidth} ${kHeight}\n`),
                        Buffer.from(Uint8Array.from(bits, (byte) => byte ^ 0xff))]);
}

// Playwright's name for each key name of the headless script (<Enter>, <F5>, <Ctrl-C>, ...).
const kKeyNames = new Map([
  ["enter", "Enter"], ["esc", "Escape"], ["backspace", "Backspace"], ["tab", "Tab"],
  ["space", " "], ["up", "ArrowUp"], ["down", "ArrowDown"], ["left", "ArrowLeft"],
  ["right", "ArrowRight"], ["home", "Home"], ["end", "End"], ["pgup", "PageUp"],
  ["pgdn", "PageDown"], ["ins", "Insert"], ["del", "Delete"], ["ctrl-c", "Control+c"],
  ["ctrl-break", "Control+Pause"],
]);
for (let n = 1; n <= 10; ++n) kKeyNames.set(`f${n}`, `F${n}`);

// The keys of a script's `type` text, as Playwright key names.
export function scriptKeys(text) {
  const keys = [];
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === "<" && text[i + 1] === "<") {
      keys.push("<");
      ++i;
    } else if (text[i] === "<") {
      const end = text.indexOf(">", i);
      const name = kKeyNames.get(text.slice(i + 1, end).toLowerCase());
      if (end < 0 || !name) throw new Error(`unknown key in ${text}`);
      keys.push(name);
      i = end;
    } else {
      keys.push(text[i]);
    }
  }
  return keys;
}

// Types `text` (script notation) into the page, as a person would: one key at a time.
export async function typeKeys(page, text) {
  for (const key of scriptKeys(text)) await page.keyboard.press(key);
}

// Runs the native program's headless host on `script` in a fresh directory and returns its
// exit status, its shots by file name, as screen bits, and every other file it wrote (a Buffer).
// A lesson's `setup` (bore=4&...), if given, is played first (--setup).
export function runHeadless(binary, script, setup = undefined) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "fourstroke-web-"));
  try {
    fs.writeFileSync(path.join(dir, "run.script"), script);
    const args = ["--headless", ...(setup === undefined ? [] : ["--setup", setup]), "run.script"];
    const run = spawnSync(binary, args, { cwd: dir, encoding: "utf8", timeout: kHeadlessLimitMs,
                                          killSignal: "SIGKILL" });
    // 0: the script ran out or the program ended; 1: it ended after a break or a failure.
    if (run.status !== 0 && run.status !== 1) {
      throw new Error(`fourstroke --headless: status ${run.status} ${run.error || ""}${run.stderr}`);
    }
    const shots = new Map();
    const files = new Map();
    for (const name of fs.readdirSync(dir)) {
      const data = fs.readFileSync(path.join(dir, name));
      if (name.endsWith(".pbm")) shots.set(name, pbmToBits(data));
      else if (name !== "run.script") files.set(name, data);
    }
    return { status: run.status, shots, files };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// --- What a viewer sees, from the headless host's `record` -------------------------------

const kViewHeight = 480;
// The first picture row that shows screen row y (console/view.h).
export function firstViewRowOf(y) {
  return Math.floor((2 * kViewHeight * y + kHeight - 1) / (2 * kHeight));
}

// The image data of a GIF's LZW stream.
function decodeLzw(minimumCodeSize, data, pixelCount) {
  const clear = 1 << minimumCodeSize;
  const end = clear + 1;
  const out = new Uint8Array(pixelCount);
  let written = 0;
  let codeSize = minimumCodeSize + 1;
  const prefix = new Int32Array(4096);
  const suffix = new Uint8Array(4096);
  const first = new Uint8Array(4096);
  for (let i = 0; i < clear; ++i) {
    prefix[i] = -1;
    suffix[i] = i;
    first[i] = i;
  }
  let next = end + 1;
  let previous = -1;
  let bits = 0;
  let bitCount = 0;
  const stack = new Uint8Array(4096);
  for (let i = 0; i < data.length && written < pixelCount;) {
    while (bitCount < codeSize && i < data.length) {
      bits |= data[i++] << bitCount;
      bitCount += 8;
    }
    if (bitCount < codeSize) break;
    const code = bits & ((1 << codeSize) - 1);
    bits >>= codeSize;
    bitCount -= codeSize;
    if (code === clear) {
      codeSize = minimumCodeSize + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code === end) break;
    let entry = code;
    if (code >= next) {
      if (code > next || previous < 0) throw new Error("bad LZW code");
      entry = previous;  // the code being defined: previous + its own first
    }
    let depth = 0;
    for (let c = entry; c >= 0; c = prefix[c]) stack[depth++] = suffix[c];
    const head = stack[depth - 1];
    while (depth > 0 && written < pixelCount) out[written++] = stack[--depth];
    if (code >= next && written < pixelCount) out[written++] = head;
    if (previous >= 0 && next < 4096) {
      prefix[next] = previous;
      suffix[next] = code >= next ? head : first[code];
      first[next] = first[previous];
      ++next;
      if (next === 1 << codeSize && codeSize < 12) ++codeSize;
    }
    previous = code;
  }
  return out;
}

// The frames of a 640 x 480 two-colour GIF, composed, as screen bits through the 4:3 row
// mapping (each screen row read from the first picture row that shows it), with their delays.
export function gifFrames(buffer) {
  let at = 0;
  const u8 = () => buffer[at++];
  const u16 = () => { at += 2; return buffer[at - 2] | (buffer[at - 1] << 8); };
  const subBlocks = () => {
    const parts = [];
    for (let size = u8(); size > 0; size = u8()) {
      parts.push(buffer.subarray(at, at + size));
      at += size;
    }
    return Buffer.concat(parts);
  };
  const colorTable = (flags) => {
    const table = [];
    for (let i = 0; i < 2 << (flags & 7); ++i) {
      table.push(buffer[at] + buffer[at + 1] + buffer[at + 2] > 3 * 127 ? 1 : 0);
      at += 3;
    }
    return table;
  };
  if (!/^GIF8[79]a$/.test(buffer.subarray(0, 6).toString())) throw new Error("not a GIF");
  at = 6;
  const width = u16();
  const height = u16();
  const screenFlags = u8();
  at += 2;  // background colour, aspect
  if (width !== kWidth || height !== kViewHeight) throw new Error(`a ${width} x ${height} GIF`);
  const globalTable = screenFlags & 0x80 ? colorTable(screenFlags) : [0, 1];
  let picture = new Uint8Array(width * height);
  const frames = [];
  let control = { disposal: 0, transparent: -1, delayMs: 0 };
  for (;;) {
    const block = u8();
    if (block === 0x3b || block === undefined) break;
    if (block === 0x21) {
      const label = u8();
      const data = subBlocks();
      if (label === 0xf9) {
        control = { disposal: (data[0] >> 2) & 7, transparent: data[0] & 1 ? data[3] : -1,
                    delayMs: 10 * (data[1] | (data[2] << 8)) };
      }
      continue;
    }
    if (block !== 0x2c) throw new Error(`unknown GIF block ${block}`);
    const left = u16(), top = u16(), w = u16(), h = u16(), flags = u8();
    if (flags & 0x40) throw new Error("interlaced GIF frame");
    const table = flags & 0x80 ? colorTable(flags) : globalTable;
    const minimumCodeSize = u8();
    const indices = decodeLzw(minimumCodeSize, subBlocks(), w * h);
    const before = control.disposal === 3 ? picture.slice() : null;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const index = indices[y * w + x];
        if (index !== control.transparent) picture[(top + y) * width + left + x] = table[index];
      }
    }
    const bits = new Uint8Array(kBytesPerRow * kHeight);
    for (let y = 0; y < kHeight; ++y) {
      const row = firstViewRowOf(y) * width;
      for (let x = 0; x < kWidth; ++x) {
        if (picture[row + x]) bits[y * kBytesPerRow + (x >> 3)] |= 0x80 >> (x & 7);
      }
    }
    frames.push({ bits, delayMs: control.delayMs });
    if (control.disposal === 2) {
      for (let y = top; y < top + h; ++y) picture.fill(0, y * width + left, y * width + left + w);
    } else if (before) {
      picture = before;
    }
    control = { disposal: 0, transparent: -1, delayMs: 0 };
  }
  return frames;
}
