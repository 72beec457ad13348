// The timing diagram, Step and slow motion in headless Chromium, against the native program's
// headless host given the same set-up.
//
//   node diagram_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY, FOURSTROKE_WEB_OUT as for
//                             web_test.mjs)
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  openPage, runHeadless, servedSiteAndBrowser, typeKeys, waitForScreen,
} from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const out = process.env.FOURSTROKE_WEB_OUT || path.join(root, "build-web-test");
const axeScript = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const kEngine = "bore=4&stroke=4&rod=8";
const served = servedSiteAndBrowser(site, { out });

// With the first visit's help seen: on a landscape screen it opens over the keys.
function open(address, viewport = { width: 1280, height: 800 }) {
  return openPage(served.browser, new URL(address, served.url).href,
                  { contextOptions: { viewport }, init: () => localStorage.setItem("fourstroke.helpSeen", "1") });
}

async function setUp(page) {
  await page.waitForFunction(() => window.fourstroke.setup === "played", null, { timeout: 15000 });
}

function crank(page) {
  return page.getAttribute("#timing-hand", "data-crank").then(Number);
}

// The angles the diagram's events carry.
function eventAngles(page) {
  return page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll("#timing-diagram [data-event]")]
      .map((e) => [e.getAttribute("data-event"), Number(e.getAttribute("data-angle"))])));
}

test("Step: data-crank goes up by 10 a press, the canvas changes once and shows the headless " +
     "host's screen after as many steps", async () => {
  const { page, close } = await open(`index.html#${kEngine}&diagram`);
  await setUp(page);
  await page.waitForFunction(() => window.fourstroke.steps > 3);
  await typeKeys(page, "<F9>");
  await page.waitForTimeout(300);
  const step = page.getByRole("button", { name: /^Step/ });
  // The headless host's screen after each step of its first cycle, by the crank angle drawn.
  let script = "";
  for (let i = 1; i <= 73; ++i) script += `steps 1\nshot ${i}.pbm\nstate ${i}.json\n`;
  const { shots, files } = runHeadless(binary, script, kEngine);
  const screenAt = new Map();
  for (let i = 1; i <= 73; ++i) {
    const angle = JSON.parse(files.get(`${i}.json`).toString()).crank;
    if (!screenAt.has(angle)) screenAt.set(angle, shots.get(`${i}.pbm`));
  }
  for (let press = 0; press < 4; ++press) {
    const before = await crank(page);
    const stepsBefore = await page.evaluate(() => window.fourstroke.steps);
    await step.click();
    const expected = before === 720 ? 0 : before + 10;
    await page.waitForFunction((angle) =>
      document.getElementById("timing-hand").getAttribute("data-crank") === String(angle), expected);
    await page.waitForTimeout(250);
    assert.equal(await crank(page), expected, "paused again after one step");
    assert.equal(await page.evaluate(() => window.fourstroke.steps), stepsBefore + 1, "one step");
    assert.ok(screenAt.has(expected), `a step of the first cycle (${expected})`);
    await waitForScreen(page, screenAt.get(expected), `step-${press}`, { out, timeoutMs: 2000 });
  }
  await close();
});

test("Slow x1/4 makes a quarter of the steps a second; Share keeps it", async () => {
  const { page, close } = await open(`index.html#${kEngine}`);
  await setUp(page);
  const rate = async () => {
    const start = await page.evaluate(() => [window.fourstroke.steps, performance.now()]);
    await page.waitForTimeout(4000);
    const end = await page.evaluate(() => [window.fourstroke.steps, performance.now()]);
    return (end[0] - start[0]) / ((end[1] - start[1]) / 1000);
  };
  await page.waitForTimeout(500);
  const normal = await rate();
  const slow = page.getByRole("button", { name: /^Slow/ });
  await slow.click();
  await slow.click();
  assert.match(await slow.getAttribute("aria-label"), /^Slow ×¼/);
  await page.waitForTimeout(500);
  const quarter = await rate();
  assert.ok(Math.abs(quarter * 4 / normal - 1) <= 0.1,
            `${normal.toFixed(2)} steps a second, then ${quarter.toFixed(2)} at x1/4`);
  await page.getByRole("button", { name: /^Share/ }).click();
  assert.match(await page.evaluate(() => window.fourstroke.sharedAddress), /&slow=4$/);
  await close();

  // slow=10 in the address starts at a tenth.
  const tenth = await open(`index.html#${kEngine}&slow=10`);
  assert.match(await tenth.page.getByRole("button", { name: /^Slow/ }).getAttribute("aria-label"),
               /^Slow ×⅒/);
  await tenth.close();
});

test("F5-F8 move the diagram's marks, its name says the timing in words, and axe-core finds " +
     "nothing with it shown", async () => {
  const { page, close } = await open("index.html#diagram");
  await typeKeys(page, "1");
  await typeKeys(page, "4<Enter>4<Enter>8<Enter>");
  await page.waitForFunction(() => document.querySelector("#timing-diagram [data-event]"));
  assert.deepEqual(await eventAngles(page), { io: 0, ic: 180, eo: 540, ec: 720, spark: 360 });
  const expected = { io: 710, ic: 170, eo: 530, ec: 710 };
  for (const [key, event] of [["<F5>", "io"], ["<F6>", "ic"], ["<F7>", "eo"], ["<F8>", "ec"]]) {
    await typeKeys(page, key);
    await page.waitForFunction(([name, angle]) => document.querySelector(
      `#timing-diagram [data-event="${name}"]`).getAttribute("data-angle") === String(angle),
                               [event, expected[event]]);
  }
  assert.match(await page.getAttribute("#timing-diagram", "aria-label"),
               /intake opens at 10 BTDC and closes at 10 BBDC.*exhaust opens at 10 BBDC and closes at 10 BTDC.*overlap 0 degrees/);
  await typeKeys(page, "<Space>");
  await page.waitForFunction(() => window.fourstroke.steps > 2);
  const check = async (name) => {
    await page.addScriptTag({ path: axeScript });
    const violations = await page.evaluate(async () => (await window.axe.run()).violations
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`));
    assert.deepEqual(violations, [], `${name}: axe-core`);
  };
  await check("the running engine with the diagram");
  // The button hides it and shows it again.
  await page.getByRole("button", { name: "Hide diagram" }).click();
  assert.equal(await page.isVisible("#timing-diagram"), false);
  await page.getByRole("button", { name: "Timing diagram" }).click();
  await page.waitForSelector("#timing-diagram");
  await check("the diagram shown again");
  await close();
});

test("the diagram fits the phone, the tablet and the desktop without covering the picture or " +
     "the keys", async () => {
  const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width &&
                            a.y < b.y + b.height && b.y < a.y + a.height;
  for (const { name, viewport } of [{ name: "phone", viewport: { width: 390, height: 844 } },
                                    { name: "phone sideways", viewport: { width: 844, height: 390 } },
                                    { name: "tablet", viewport: { width: 820, height: 1180 } },
                                    { name: "tablet sideways", viewport: { width: 1180, height: 820 } },
                                    { name: "desktop", viewport: { width: 1280, height: 800 } },
                                    { name: "projector", viewport: { width: 1920, height: 1080 } }]) {
    const { page, close } = await open(`index.html#${kEngine}&diagram`, viewport);
    await setUp(page);
    await page.waitForSelector("#timing-diagram");
    const box = (selector) => page.locator(selector).boundingBox();
    const diagram = await box("#timing-diagram");
    const picture = await box("#screen");
    const keys = await box("#keybar");
    assert.ok(diagram.width >= 120 && diagram.height >= 180, `${name}: a diagram of ` +
              `${diagram.width} x ${diagram.height}`);
    assert.ok(diagram.x >= 0 && diagram.x + diagram.width <= viewport.width + 0.5,
              `${name}: the diagram within the page's width`);
    assert.ok(!overlap(diagram, picture), `${name}: the diagram covers the picture`);
    assert.ok(!overlap(diagram, keys), `${name}: the diagram covers the keys`);
    assert.ok(picture.width >= 0.45 * Math.min(viewport.width, 4 / 3 * viewport.height) ||
              picture.width >= 300, `${name}: the picture stays large (${picture.width} px)`);
    await close();
  }
});
