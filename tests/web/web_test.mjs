// The browser build in headless Chromium, against the native program's headless host.
//
// Each case loads the built site (build-web/, served here on 127.0.0.1) in a fresh page, types
// keys as a person would (no click first) and compares the canvas with the headless host's
// shots for the same keys, pixel for pixel. A mismatch leaves the actual and expected screens
// as PBM files in the output folder. Every page must log no error.
//
//   node web_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY, FOURSTROKE_WEB_OUT override the
//                         site, the native program and the output folder)
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  bitsToPbm, differingPixels, gifFrames, openPage as openPageIn, readCanvas, runHeadless,
  servedSiteAndBrowser, test, typeKeys, waitForScreen as waitForScreenIn,
} from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const out = process.env.FOURSTROKE_WEB_OUT || path.join(root, "build-web-test");

const kStart = "type 1\ntype 3<Enter>3<Enter>6<Enter>\n";  // bore 3, stroke 3, rod 6
const kGauge = { x: 516, y: 50, width: 19, height: 130 };  // the speed bar
const kPitClockHz = 1193180;

const served = servedSiteAndBrowser(site, { out });

// A fresh page with the program loading, and every error it logs.
function openPage(init) {
  return openPageIn(served.browser, served.url, { init });
}

function hooks(page) {
  return page.evaluate(() => ({ ...window.fourstroke }));
}

// Waits until the canvas shows `expected` within `rect`.
function waitForScreen(page, expected, name, rect = undefined) {
  return waitForScreenIn(page, expected, name, { out, rect });
}

// A script that types each case's keys and shoots the screen after them.
function shotScript(cases) {
  return cases.map(({ keys, name, settle }) =>
    (keys ? `type ${keys}\n` : "") + (settle ? `wait ${settle}\n` : "") + `shot ${name}.pbm\n`)
    .join("");
}

test("the title, a number prompt and the valve-timing editor show the headless host's pixels",
     async () => {
  const cases = [
    { keys: "", name: "title" },
    { keys: "1", name: "prompt" },
    { keys: "35<Backspace>", name: "prompt-typed" },
    { keys: "", name: "prompt-typed", browserKeys: ["Shift", "Control", "Alt", "CapsLock", "F12"] },
    { keys: "<Enter>3<Enter>6<Enter>", name: "editor" },
    { keys: "<F5>", name: "editor-f5" },
    // One function key at a time: presses the program has not yet taken in merge into one.
    { keys: "<F8>", name: "editor-f8" },
    { keys: "<F8>", name: "editor-f8-again" },
  ];
  const { shots } = runHeadless(binary, shotScript(cases));
  assert.ok(differingPixels(shots.get("editor.pbm"), shots.get("editor-f5.pbm")) > 0,
            "F5 changes the intake opening on the headless host");

  const { page, close } = await openPage();
  await page.evaluate(() => { window.loadedOnce = true; });
  for (const { keys, name, browserKeys = [] } of cases) {
    await typeKeys(page, keys);  // the first keys before any click
    for (const key of browserKeys) await page.keyboard.press(key);  // keys the program ignores
    await waitForScreen(page, shots.get(`${name}.pbm`), name);
  }
  assert.equal(await page.evaluate(() => window.loadedOnce), true, "F5 reloaded the page");
  const source = new URL(await page.getAttribute("#source", "href"), served.url);
  if (source.origin === new URL(served.url).origin) {
    assert.equal((await page.request.get(source.href)).status(), 200, "the Source link");
  }
  await close();
});

test("F1 and F2 move the gauge while the engine runs; F10 returns to the menu", async () => {
  // Each press in a step of its own: presses within one step merge into one.
  const cases = [
    { keys: "<Space>", name: "gauge-default", settle: "200ms" },
    { keys: "<F1>", name: "gauge-slow", settle: "300ms" },
    { keys: "<F2>", name: "gauge-back", settle: "300ms" },
    { keys: "<F2>", name: "gauge-fast", settle: "300ms" },
    { keys: "<F10>", name: "menu", settle: "300ms" },
  ];
  // F1 held down: the first press and two repeats, each in a step of its own.
  const held = runHeadless(binary, `${kStart}type <Space>\n` +
                           "type <F1>\nwait 300ms\n".repeat(3) + "shot held.pbm\n").shots;
  const { shots } = runHeadless(binary, kStart + shotScript(cases));
  const gauge = (name) => shots.get(`${name}.pbm`);
  assert.ok(differingPixels(gauge("gauge-default"), gauge("gauge-slow"), kGauge) > 0, "F1: gauge");
  assert.equal(differingPixels(gauge("gauge-default"), gauge("gauge-back"), kGauge), 0, "F2: back");
  assert.ok(differingPixels(gauge("gauge-back"), gauge("gauge-fast"), kGauge) > 0, "F2: gauge");

  const { page, close } = await openPage();
  await typeKeys(page, "1");
  await typeKeys(page, "3<Enter>3<Enter>6<Enter>");
  for (const { keys, name } of cases) {
    await typeKeys(page, keys);
    await waitForScreen(page, shots.get(`${name}.pbm`), name, name === "menu" ? undefined : kGauge);
  }

  await typeKeys(page, "1");
  await typeKeys(page, "3<Enter>3<Enter>6<Enter><Space>");
  const stepsBefore = (await hooks(page)).steps;
  await page.waitForFunction((steps) => window.fourstroke.steps > steps, stepsBefore);
  for (let press = 0; press < 3; ++press) {
    await page.keyboard.down("F1");  // again while down: a repeat
    await page.waitForTimeout(300);
  }
  await page.keyboard.up("F1");
  await waitForScreen(page, held.get("held.pbm"), "held", kGauge);

  // Sent to the background and brought back, the engine goes on.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
  await page.waitForTimeout(300);
  await cdp.send("Page.setWebLifecycleState", { state: "active" });
  const stepsBack = (await hooks(page)).steps;
  await page.waitForFunction((steps) => window.fourstroke.steps > steps + 5, stepsBack);
  await close();
});

test("the engine runs at about 20 steps a second, shows the headless host's frames and clicks " +
     "at the spark", async () => {
  // What a viewer of the window sees over two cycles and more, frame by frame.
  const recorded = runHeadless(binary, `${kStart}type <Space>\nrecord run.gif 8000ms\n`);
  const frames = gifFrames(recorded.files.get("run.gif")).map((frame) => frame.bits);
  assert.ok(frames.length > 150, `only ${frames.length} frames recorded`);

  const { page, close } = await openPage();
  await typeKeys(page, "1");
  await typeKeys(page, "3<Enter>3<Enter>6<Enter><Space>");
  await page.waitForFunction(() => window.fourstroke.steps > 0);

  // The speed, over 3 s of the page's clock.
  const first = await page.evaluate(() => ({ steps: window.fourstroke.steps, at: performance.now() }));
  await page.waitForTimeout(3000);
  const last = await page.evaluate(() => ({ steps: window.fourstroke.steps, at: performance.now() }));
  const stepsPerSecond = (last.steps - first.steps) / ((last.at - first.at) / 1000);
  assert.ok(stepsPerSecond > 17 && stepsPerSecond < 22,
            `${stepsPerSecond.toFixed(1)} steps a second at the default speed`);

  // Frames caught at odd moments: each is one of the window's frames for this engine.
  const caught = new Set();
  for (let sample = 0; sample < 12; ++sample) {
    const canvas = await readCanvas(page);
    assert.equal(canvas.impure, 0, "pixels neither black nor white");
    const index = frames.findIndex((frame) => differingPixels(frame, canvas.bits) === 0);
    if (index < 0) {
      fs.writeFileSync(path.join(out, "running-unmatched.pbm"), bitsToPbm(canvas.bits));
      assert.fail(`a running frame is none of the headless host's frames (see ${out})`);
    }
    caught.add(index);
    await page.waitForTimeout(97 + 31 * sample);
  }
  assert.ok(caught.size >= 5, `the frames caught show only ${caught.size} different frames`);

  // The click: the tones started so far are the headless host's for as many steps.
  const { steps, tonesStarted, tonesSounded, lastToneHz } = await hooks(page);
  const tones = runHeadless(binary, `${kStart}type <Space>\nsteps ${steps}\ntones tones.txt\n`)
    .files.get("tones.txt").toString().trim().split("\n").filter((line) => line);
  assert.ok(tones.length >= 1, "no spark in the headless run");
  assert.equal(tonesStarted, tones.length, `tones started after ${steps} steps`);
  assert.equal(tonesSounded, tonesStarted, "tones the browser let sound");
  const hz = Number(tones.at(-1).split(" ")[1]);
  assert.equal(lastToneHz, kPitClockHz / Math.floor(kPitClockHz / hz), "the tone's frequency");

  await page.screenshot({ path: path.join(out, "page.png") });
  await close();
});

test("the program ends cleanly, a break leaves its report, and both start again", async () => {
  // The headless host goes on reading its script after the end: the shots show what the
  // program left on the screen.
  const ended = runHeadless(binary, shotScript([{ keys: "", name: "title" },
                                                { keys: "2", name: "ended" }])).shots;
  const brokenRun = runHeadless(binary, shotScript([{ keys: "1", name: "prompt" },
                                                    { keys: "<Ctrl-Break>", name: "break" }]));
  assert.equal(brokenRun.status, 1, "the headless host's status after a break");
  const broken = brokenRun.shots;
  const { page, close } = await openPage();
  await waitForScreen(page, ended.get("title.pbm"), "title");
  await typeKeys(page, "2");
  await page.waitForFunction(() => window.fourstroke.ended === 0);
  await waitForScreen(page, ended.get("ended.pbm"), "ended");
  assert.match(await page.textContent("#status"), /ended.*Start again/);
  assert.equal(await page.isVisible("#restart"), true);
  await typeKeys(page, "x");  // ignored once ended
  await typeKeys(page, "<Enter>");
  await waitForScreen(page, ended.get("title.pbm"), "title-again");
  assert.equal((await hooks(page)).ended, null);
  assert.equal(await page.isVisible("#restart"), false);

  await typeKeys(page, "1");
  await waitForScreen(page, broken.get("prompt.pbm"), "prompt");
  await typeKeys(page, "<Ctrl-Break>");
  await page.waitForFunction(() => window.fourstroke.ended === 1);
  await waitForScreen(page, broken.get("break.pbm"), "break");
  assert.match(await page.textContent("#status"), /report is on the screen.*Start again/);
  await page.click("#restart");
  await waitForScreen(page, ended.get("title.pbm"), "title-after-break");
  await close();
});

test("the picture is 4:3 and as large as the page allows; Alt+Enter goes fullscreen; the " +
     "function keys stay the program's; mute",
     async () => {
  const { page, close } = await openPage();
  await page.waitForFunction(() => window.fourstroke.frames > 0);
  for (const [width, height] of [[1280, 800], [700, 1000], [400, 300]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(100);
    const { picture, canvas, rendering } = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      return { picture: box("picture").toJSON(), canvas: box("screen").toJSON(),
               rendering: getComputedStyle(document.getElementById("screen")).imageRendering };
    });
    assert.equal(rendering, "pixelated");
    assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, `${canvas.width} x ${canvas.height}`);
    assert.ok(canvas.width >= picture.width - 1 || canvas.height >= picture.height - 1,
              `${canvas.width} x ${canvas.height} in ${picture.width} x ${picture.height}`);
    assert.ok(Math.abs(canvas.x + canvas.width / 2 - (picture.x + picture.width / 2)) <= 1, "centred");
  }
  await page.keyboard.press("Alt+Enter");
  await page.waitForFunction(() => document.fullscreenElement?.id === "picture");
  await page.keyboard.press("Alt+Enter");
  await page.waitForFunction(() => document.fullscreenElement === null);

  // F1-F10 with any modifier: the browser never acts on them.
  await page.evaluate(() => {
    window.loadedOnce = true;
    window.functionKeys = [];
    window.addEventListener("keydown", (event) => {
      if (/^F\d+$/.test(event.key)) window.functionKeys.push(event.defaultPrevented);
    });
  });
  for (const modifier of ["", "Shift+", "Control+", "Alt+"]) {
    for (let n = 1; n <= 10; ++n) await page.keyboard.press(`${modifier}F${n}`);
  }
  const prevented = await page.evaluate(() => window.functionKeys);
  assert.equal(prevented.length, 40);
  assert.ok(prevented.every((p) => p), "a function key reached the browser");
  assert.equal(await page.evaluate(() => window.loadedOnce), true, "a function key reloaded the page");

  // The sound's button keeps its one name; only its pressed state changes.
  await page.click("#mute");
  assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "the button took the focus");
  assert.equal(await page.getByRole("button", { name: "Mute", exact: true, pressed: true }).count(), 1);
  await page.click("#mute");
  assert.equal(await page.getByRole("button", { name: "Mute", exact: true, pressed: false }).count(), 1);
  await close();
});

test("without WebAssembly or Web Audio the page says so", async () => {
  const bare = await openPage(() => { delete window.WebAssembly; });
  await bare.page.waitForFunction(() => /WebAssembly/.test(document.getElementById("status").textContent));
  await bare.close();

  const { shots } = runHeadless(binary, shotScript([{ keys: "1", name: "prompt" }]));
  const silent = await openPage(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  });
  await typeKeys(silent.page, "1");
  await waitForScreen(silent.page, shots.get("prompt.pbm"), "prompt-silent");
  assert.match(await silent.page.textContent("#status"), /no Web Audio/);
  await silent.close();
});
