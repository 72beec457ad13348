// Lesson links in headless Chromium: an engine set up by its address, against the native
// program's headless host given the same set-up (--setup).
//
// Each case opens the built site with a set-up in the address and, once it has been played,
// pauses the engine with F9 (the pause begins between two steps, with the figure whole) and
// compares the canvas with the headless host's screens between the steps of a whole cycle,
// pixel for pixel. A mismatch leaves the actual screen as a PBM file in the output folder.
//
//   node lesson_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY, FOURSTROKE_WEB_OUT as for
//                            web_test.mjs)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  bitsToPbm, differingPixels, readCanvas, runHeadless, servedSiteAndBrowser, test, typeKeys,
} from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const out = process.env.FOURSTROKE_WEB_OUT || path.join(root, "build-web-test");

const kEngine = "bore=4&stroke=4&rod=8";
const kCycle = 73;  // steps of one cycle: crank angles 0 to 720
const kSettingUp = "Setting up…";
const kGauge = { x: 516, y: 50, width: 19, height: 130 };  // the speed bar
const axeScript = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

// axe-core finds no violation on the page as it stands.
async function assertAccessible(page, name) {
  await page.addScriptTag({ path: axeScript });
  const violations = await page.evaluate(async () => (await window.axe.run()).violations
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
  assert.deepEqual(violations, [], `${name}: axe-core`);
}

const served = servedSiteAndBrowser(site, { out });

// A fresh page at `address` (relative to the site), with every error it logs and every text
// its status line has shown.
async function openPage(address, viewport = { width: 1280, height: 800 }) {
  const context = await served.browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("response", (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`);
  });
  await page.addInitScript(() => {
    window.statusTexts = [];
    document.addEventListener("DOMContentLoaded", () => {
      const status = document.getElementById("status");
      if (!status) return;
      new MutationObserver(() => window.statusTexts.push(status.textContent))
        .observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.goto(new URL(address, served.url).href);
  return {
    page,
    context,
    statusTexts: () => page.evaluate(() => window.statusTexts),
    async close() {
      await context.close();
      assert.deepEqual(errors, [], "the page logged errors");
    },
  };
}

function setupState(page) {
  return page.evaluate(() => window.fourstroke.setup);
}

async function setUp(page, timeoutMs = 15000) {
  await page.waitForFunction(() => window.fourstroke.setup === "played", null,
                             { timeout: timeoutMs });
}

// The headless host's screens as the set-up ends (the engine may not have made its first step
// yet) and between the steps of a whole cycle after it.
function cycleScreens(setup) {
  let script = "shot start.pbm\n";
  for (let i = 0; i <= kCycle; ++i) script += `steps 1\nshot ${i}.pbm\n`;
  const { shots } = runHeadless(binary, script, setup);
  return [...shots.values()];
}

// Waits until the canvas shows one of `screens` exactly; fails after timeoutMs.
async function waitForOneOf(page, screens, name, timeoutMs = 5000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const canvas = await readCanvas(page);
    const index = screens.findIndex((screen) => differingPixels(canvas.bits, screen) === 0);
    if (index >= 0) {
      assert.equal(canvas.impure, 0, `${name}: pixels neither black nor white`);
      return index;
    }
    if (Date.now() > until) {
      fs.writeFileSync(path.join(out, `${name}-actual.pbm`), bitsToPbm(canvas.bits));
      fs.writeFileSync(path.join(out, `${name}-expected.pbm`), bitsToPbm(screens[0]));
      assert.fail(`${name}: the canvas is none of the headless host's screens (see ${out})`);
    }
    await page.waitForTimeout(20);
  }
}

test("a set-up in the address plays the headless host's engine: each parameter alone and all " +
     "together", async () => {
  const cases = [
    { name: "engine", setup: kEngine },
    { name: "io", setup: `${kEngine}&io=30` },
    { name: "ic", setup: `${kEngine}&ic=-40` },
    { name: "eo", setup: `${kEngine}&eo=90` },
    { name: "ec", setup: `${kEngine}&ec=-90` },
    { name: "spark", setup: `${kEngine}&spark=-180` },
    { name: "speed", setup: `${kEngine}&speed=11` },
    { name: "all", setup: "bore=3.5&stroke=5&rod=9.25&io=10&ic=-40&eo=40&ec=-10&spark=20&speed=2" },
    // Escaped as a browser or a teacher may write it.
    { name: "escaped", setup: "bore=%204&stroke=4%2E0&rod=%2B8&spark=%2B10" },
  ];
  for (const { name, setup } of cases) {
    const screens = cycleScreens(setup);
    const { page, close, statusTexts } = await openPage(`index.html#${setup}`);
    await setUp(page);
    assert.ok((await statusTexts()).includes(kSettingUp), `${name}: "Setting up…" not shown`);
    assert.notEqual(await page.textContent("#status"), kSettingUp, `${name}: still "Setting up…"`);
    await typeKeys(page, "<F9>");
    await waitForOneOf(page, screens, `setup-${name}`);
    await close();
  }
});

test("keys pressed while the set-up plays come after it", async () => {
  const setup = `${kEngine}&io=-10&spark=-180&speed=3`;
  const { shots } = runHeadless(binary, "type <F10>\nwait 200ms\nshot menu.pbm\n", setup);
  const menu = shots.get("menu.pbm");
  const { page, close } = await openPage(`index.html#${setup}`);
  await page.waitForFunction(() => window.fourstroke.setup === "playing");
  await typeKeys(page, "<F10>");
  assert.equal(await setupState(page), "playing", "the set-up ended before F10 was pressed");
  await setUp(page);
  await waitForOneOf(page, [menu], "setup-then-menu");
  // And it stays: no key of the set-up comes after the menu.
  await page.waitForTimeout(500);
  await waitForOneOf(page, [menu], "setup-then-menu-stays", 0);
  await close();
});

test("a set-up that cannot be played is named on the status line and nothing is played",
     async () => {
  const { shots } = runHeadless(binary, "shot title.pbm\n");
  const title = shots.get("title.pbm");
  const cases = [
    { setup: "bore=4x&stroke=4&rod=8", says: /bore=4x: '4x' is not a number/ },
    { setup: `${kEngine}&io=95`, says: /io=95: the intake opening is a multiple of 10/ },
    { setup: `${kEngine}&speed=0`, says: /speed=0: the speed is a level from 1/ },
    { setup: "spark=10", says: /spark=10: .*needs bore, stroke and rod/ },
    // A second '#': the same words as the command line's --setup gives a whole address.
    { setup: `${kEngine}#x`,
      says: /a lesson address holds one '#', before its set-up, and the set-up none: 'bore=4&stroke=4&rod=8#x'/ },
  ];
  for (const { setup, says } of cases) {
    const { page, close } = await openPage(`index.html#${setup}`);
    await page.waitForFunction(() => window.fourstroke.setup === "refused");
    assert.match(await page.textContent("#status"), says);
    await waitForOneOf(page, [title], `refused-${setup}`);
    await page.waitForTimeout(300);
    await waitForOneOf(page, [title], `refused-stays-${setup}`, 0);
    // The page works as it always does.
    await typeKeys(page, "1");
    await page.waitForFunction(() => window.fourstroke.frames > 1);
    await close();
  }
});

test("an engine that cannot run shows the program's own report", async () => {
  const setup = "bore=4&stroke=4&rod=1.5";
  const report = runHeadless(binary, "shot report.pbm\n", setup);
  assert.equal(report.status, 1);
  const { page, close } = await openPage(`index.html#${setup}`);
  await page.waitForFunction(() => window.fourstroke.ended === 1);
  assert.equal(await setupState(page), "played");
  await waitForOneOf(page, [report.shots.get("report.pbm")], "setup-report");
  assert.match(await page.textContent("#status"), /report is on the screen/);
  await close();
});

// What each ready lesson says the screen shows once its link has been played, read back from
// the headless host's screen for the same set-up.
const kLessonScreens = new Map([
  ["square", [/IO:  0   TDC/, /IC:  0   BDC/, /EO:  0   BDC/, /EC:  0   TDC/, /IGN:   0   TDC/]],
  ["long-stroke", [/IO:  0   TDC/, /IGN:   0   TDC/]],
  ["short-stroke", [/IO:  0   TDC/, /IGN:   0   TDC/]],
  ["short-rod", [/COMPUTING  40   DEGREES/, /Illegal function call/]],
  ["overlap", [/IO:  30 BTDC/, /IC:  40 ABDC/, /EO:  40 BBDC/, /EC:  30 ATDC/]],
  ["advanced-spark", [/IGN:  30  BTDC/]],
  ["retarded-spark", [/IGN:  30  ATDC/]],
]);

test("every link of lessons.html runs as its text says", async () => {
  const { page, close } = await openPage("lessons.html");
  await assertAccessible(page, "lessons.html");
  const lessons = await page.$$eval("#lessons > li", (items) => items.map((item) => ({
    id: item.id, href: item.querySelector("a").getAttribute("href"), text: item.textContent,
  })));
  await close();
  assert.deepEqual(lessons.map(({ id }) => id), [...kLessonScreens.keys()],
                   "each lesson has its check here");
  for (const { id, href } of lessons) {
    const setup = decodeURIComponent(href.slice(href.indexOf("#") + 1));
    assert.match(href, /^index\.html#/, id);
    // The set-up is one the program takes, and its screen shows what the text says.
    const headless = runHeadless(binary, "screen s.txt\nshot start.pbm\n", setup);
    const text = headless.files.get("s.txt").toString();
    for (const shown of kLessonScreens.get(id)) assert.match(text, shown, `${id}: ${shown}`);
    // The link in a page reaches the same screen as the headless host.
    const lesson = await openPage(href);
    await setUp(lesson.page);
    if (headless.status === 1) {
      await lesson.page.waitForFunction(() => window.fourstroke.ended === 1);
      await waitForOneOf(lesson.page, [headless.shots.get("start.pbm")], `lesson-${id}`);
    } else {
      assert.equal(headless.status, 0, id);
      await typeKeys(lesson.page, "<F9>");
      await waitForOneOf(lesson.page, cycleScreens(setup), `lesson-${id}`);
    }
    await lesson.close();
  }
});

// The screen's text, as the page keeps it for screen readers: 25 rows.
async function screenRows(page) {
  const text = await page.evaluate(() => window.fourstroke.screenText());
  return text.split("\n").slice(0, 25);
}

// Waits until the screen's text row (1-25) matches `pattern`.
async function waitForRow(page, row, pattern) {
  await page.waitForFunction(({ row, source }) => {
    const rows = window.fourstroke.screenText().split("\n");
    return new RegExp(source).test(rows[row - 1] || "");
  }, { row, source: pattern.source });
}

// The text of a QR code in a PNG, read by zbarimg (zbar-tools).
function decodeQr(png) {
  const file = path.join(out, "share-qr.png");
  fs.writeFileSync(file, png);
  const run = spawnSync("zbarimg", ["--raw", "-q", file],
                        { encoding: "utf8", timeout: 30000, killSignal: "SIGKILL" });
  assert.equal(run.status, 0, `zbarimg: status ${run.status} ${run.error || ""}${run.stderr}`);
  return run.stdout.replace(/\n$/, "");
}

test("Share gives the address of what runs; opened anew it reaches the same engine; its QR code " +
     "reads back as the address", async () => {
  const { page, context, close } = await openPage("index.html");
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  // Typed by a person: a bore the prompt refuses first, a stroke with a blank in it.
  await typeKeys(page, "1");
  await waitForRow(page, 3, /^BORE\? /);
  await typeKeys(page, "4x<Enter>");
  await waitForRow(page, 4, /^\?Redo from start/);
  await typeKeys(page, "4<Enter>3 .5<Enter>8<Enter>");
  await waitForRow(page, 9, /^Set valve timing/);
  // One function key at a time, each once the screen shows the one before.
  for (const [key, row, shown] of [["<F5>", 12, / 10 B/], ["<F7>", 14, / 10 B/],
                                   ["<F7>", 14, / 20 B/]]) {
    await typeKeys(page, key);
    await waitForRow(page, row, shown);
  }
  await typeKeys(page, "<Space>");
  await waitForRow(page, 25, /^ F1=SLOW/);
  await page.waitForFunction(() => window.fourstroke.steps > 2);
  for (const [key, shown] of [["<F3>", /IGN:  10  ATDC/], ["<F3>", /IGN:  20  ATDC/]]) {
    await typeKeys(page, key);
    await waitForRow(page, 2, shown);
  }
  const stepsBefore = await page.evaluate(() => window.fourstroke.steps);
  await typeKeys(page, "<F2>");
  await page.waitForFunction((steps) => window.fourstroke.steps > steps + 2, stepsBefore);

  await page.getByRole("button", { name: /^Share/ }).click();
  const address = await page.evaluate(() => window.fourstroke.sharedAddress);
  assert.equal(address, new URL("index.html#bore=4&stroke=3%20.5&rod=8&io=10&eo=20&spark=-20&speed=7",
                                served.url).href);
  assert.equal(await page.textContent("#share-address"), address, "the address shown");
  await page.waitForFunction(() => /clipboard/.test(document.getElementById("share-note").textContent));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), address, "copied");
  const qr = page.locator("#share-qr");
  const box = await qr.boundingBox();
  const viewport = page.viewportSize();
  assert.ok(box.width >= 0.6 * Math.min(viewport.width, viewport.height),
            `a QR code of ${box.width} px in a ${viewport.width} x ${viewport.height} page`);
  assert.equal(decodeQr(await qr.screenshot()), address, "the QR code");
  await assertAccessible(page, "the Share dialog");
  await page.keyboard.press("Escape");
  await page.waitForFunction(
      () => !/** @type {HTMLDialogElement} */ (document.getElementById("share-dialog")).open);

  // The address in a new page: the same timing, ignition and gauge as the engine shared.
  await typeKeys(page, "<F9>");
  const shared = await openPage(address);
  await setUp(shared.page);
  await typeKeys(shared.page, "<F9>");
  await shared.page.waitForFunction(() => window.fourstroke.steps > 0);
  await shared.page.waitForTimeout(300);
  const [rows, sharedRows] = [await screenRows(page), await screenRows(shared.page)];
  for (const row of [2, 12, 13, 14, 15]) {
    assert.equal(sharedRows[row - 1], rows[row - 1], `row ${row}`);
  }
  const [canvas, sharedCanvas] = [await readCanvas(page), await readCanvas(shared.page)];
  assert.equal(differingPixels(canvas.bits, sharedCanvas.bits, kGauge), 0, "the gauge");
  await shared.close();

  // Where no engine is set up the address is the page's own, and the dialog says why.
  await typeKeys(page, "<F10>");
  await waitForRow(page, 3, /^What would you like to do/);
  await page.getByRole("button", { name: /^Share/ }).click();
  assert.equal(await page.evaluate(() => window.fourstroke.sharedAddress),
               new URL("index.html", served.url).href);
  assert.match(await page.textContent("#share-note"), /No engine is set up yet/);
  await close();
});

test("#embed shows only the picture and the key bar, whole, at any frame size", async () => {
  for (const [width, height] of [[400, 300], [1280, 720], [300, 400]]) {
    for (const hash of ["embed", `embed&${kEngine}`]) {
      const { page, close } = await openPage(`index.html#${hash}`, { width, height });
      if (hash !== "embed") await setUp(page);
      await page.waitForFunction(() => window.fourstroke.frames > 0);
      const layout = await page.evaluate(() => {
        const box = (element) => element.getBoundingClientRect().toJSON();
        const shown = (element) => element.offsetParent !== null || element === document.body;
        const root = document.documentElement;
        return {
          scroll: [root.scrollWidth, root.scrollHeight, root.clientWidth, root.clientHeight],
          canvas: box(document.getElementById("screen")),
          keys: [...document.querySelectorAll("#keybar button")].map(box),
          others: [...document.querySelectorAll("footer, #status, #help")]
            .filter((element) => shown(element) && element.getBoundingClientRect().height > 0)
            .map((element) => element.id || element.tagName),
        };
      });
      const name = `${hash} at ${width} x ${height}`;
      const [scrollWidth, scrollHeight, clientWidth, clientHeight] = layout.scroll;
      assert.ok(scrollWidth <= clientWidth && scrollHeight <= clientHeight,
                `${name}: scrolls (${scrollWidth} x ${scrollHeight} in ${clientWidth} x ${clientHeight})`);
      const inside = (b) => b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 0.5 &&
                            b.y + b.height <= height + 0.5;
      assert.ok(inside(layout.canvas), `${name}: the picture ${JSON.stringify(layout.canvas)}`);
      assert.ok(Math.abs(layout.canvas.width * 3 - layout.canvas.height * 4) <= 4,
                `${name}: ${layout.canvas.width} x ${layout.canvas.height} is not 4:3`);
      assert.ok(layout.canvas.width >= 0.3 * width, `${name}: a picture of ${layout.canvas.width} px`);
      assert.ok(layout.keys.length >= 25, `${name}: ${layout.keys.length} keys`);
      for (const key of layout.keys) assert.ok(inside(key), `${name}: a key at ${JSON.stringify(key)}`);
      assert.deepEqual(layout.others, [], `${name}: more than the picture and the keys`);
      if (width === 1280 && hash !== "embed") await assertAccessible(page, name);
      await close();
    }
  }
});

test("the one-file page takes a set-up too, and lessons.html beside it in a folder links to it",
     async () => {
  const setup = `${kEngine}&io=20&spark=10`;
  const screens = cycleScreens(setup);
  const served = await openPage(`fourstroke.html#${setup}`);
  await setUp(served.page);
  await typeKeys(served.page, "<F9>");
  await waitForOneOf(served.page, screens, "one-file-setup");
  await served.close();

  // A folder on a stick: the lessons and the one-file page, opened as files.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "fourstroke-lessons-"));
  try {
    for (const name of ["lessons.html", "fourstroke.html"]) {
      fs.copyFileSync(path.join(site, name), path.join(folder, name));
    }
    const { page, close } = await openPage(pathToFileURL(path.join(folder, "lessons.html")).href);
    const links = await page.$$eval("#lessons a", (anchors) => anchors.map((a) => a.getAttribute("href")));
    assert.ok(links.length > 0 && links.every((href) => href.startsWith("fourstroke.html#")),
              `links from a folder: ${links.join(" ")}`);
    await page.click("#advanced-spark a");
    await setUp(page);
    await waitForRow(page, 2, /IGN:  30  BTDC/);
    await close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
