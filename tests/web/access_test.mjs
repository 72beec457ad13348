// The page for a screen reader and for the keyboard alone: the screen's text (#screen-text)
// against the headless host's `screen` for the same keys, what the live region announces, the
// picture's label, axe-core on every kind of screen, the way through the page's controls by
// keyboard, the page's own keys, the question before leaving a running engine, the help line.
//
//   node --test access_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY as for web_test.mjs)
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openPage, runHeadless, servedSiteAndBrowser, test, typeKeys } from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const axeScript = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

const kRun = "1" + "4<Enter>4<Enter>8<Enter>";  // to the editor: bore 4, stroke 4, rod 8
const kFatal = "1" + "2<Enter>0<Enter>0<Enter>" + "<Space>";  // Division by zero
const kCycleSteps = 73;

const served = servedSiteAndBrowser(site);

function screenText(page) {
  return page.textContent("#screen-text");
}

async function waitForText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    document.getElementById("screen-text").textContent), pattern.source);
}

function announced(page) {
  return page.evaluate(() => [...document.querySelectorAll("#announcements p")].map((p) => p.textContent));
}

async function waitForAnnouncement(page, pattern) {
  await page.waitForFunction((source) => [...document.querySelectorAll("#announcements p")]
    .some((p) => new RegExp(source).test(p.textContent)), pattern.source);
}

function label(page) {
  return page.getAttribute("#screen", "aria-label");
}

// The headless host's screens for a script: its `screen NAME.txt` files as text.
function headlessScreens(script) {
  const { files } = runHeadless(binary, script);
  return new Map([...files].filter(([name]) => name.endsWith(".txt"))
    .map(([name, data]) => [name.slice(0, -4), data.toString("utf8")]));
}

const blanked = (text) => text.replaceAll("\u2592", " ");

test("#screen-text is the headless host's screen text on the title, a prompt, the editor, the " +
     "running engine and after a fatal failure", async () => {
  const cycle = Array.from({ length: kCycleSteps }, (_, i) => `steps 1\nscreen run${i}.txt\n`).join("");
  const screens = headlessScreens(
    "screen title.txt\ntype 1\ntype 4<Enter>4\nscreen prompt.txt\n" +
    "type <Enter>4<Enter>8<Enter>\nscreen editor.txt\ntype <F5>\nwait 100ms\nscreen editor-f5.txt\n" +
    `type <Space>\n${cycle}`);
  const fatal = headlessScreens(`type ${kFatal}\nwait 2s\nscreen fatal.txt\n`).get("fatal");

  // The cells that the engine's figure and the stroke name leave alone over a whole cycle.
  const cycleScreens = Array.from({ length: kCycleSteps }, (_, i) => [...screens.get(`run${i}`)]);
  const still = cycleScreens[0].map((ch, i) => cycleScreens.every((screen) => screen[i] === ch));
  assert.ok(still.filter((s) => !s).length > 50, "the figure moves");
  const running = [...blanked(screens.get("run0"))];

  const { page, close } = await openPage(served.browser, served.url);
  await waitForText(page, /What would you like to do/);
  assert.equal(await screenText(page), blanked(screens.get("title")));
  await typeKeys(page, "1");
  await typeKeys(page, "4<Enter>4");
  await waitForText(page, /STROKE\? 4/);
  assert.equal(await screenText(page), blanked(screens.get("prompt")));
  await typeKeys(page, "<Enter>4<Enter>8<Enter>");
  await waitForText(page, /EC:/);
  assert.equal(await screenText(page), blanked(screens.get("editor")));
  await typeKeys(page, "<F5>");
  await waitForText(page, /IO: +10 BTDC/);
  assert.equal(await screenText(page), blanked(screens.get("editor-f5")));
  await typeKeys(page, "<Space>");
  await page.waitForFunction(() => window.fourstroke.steps > 3);
  for (let sample = 0; sample < 3; ++sample) {
    const text = [...await screenText(page)];
    assert.equal(text.length, running.length);
    const differing = text.filter((ch, i) => still[i] && ch !== running[i]).length;
    assert.equal(differing, 0, `the running engine's text:\n${text}`);
    await page.waitForTimeout(170);
  }
  await close();

  const failed = await openPage(served.browser, served.url);
  await typeKeys(failed.page, kFatal);
  await failed.page.waitForFunction(() => window.fourstroke.ended === 1);
  assert.equal(await screenText(failed.page), blanked(fatal));
  await failed.close();
});

test("the live region announces the prompts, ?Redo from start, the strokes, the timing lines " +
     "and the fatal report; the picture's label says what is showing", async () => {
  const { page, close } = await openPage(served.browser, served.url);
  await waitForAnnouncement(page, /What would you like to do/);
  assert.match(await label(page), /title and menu/);
  assert.equal(await page.getAttribute("#announcements", "aria-live"), "polite");

  await typeKeys(page, "1");
  await waitForAnnouncement(page, /^BORE\?$/);
  assert.match(await label(page), /a prompt, BORE\?/);
  await typeKeys(page, "x<Enter>");
  await page.waitForFunction(() => document.querySelectorAll("#announcements p").length >= 4);
  assert.deepEqual((await announced(page)).slice(-3), ["BORE?", "?Redo from start", "BORE?"]);
  await typeKeys(page, "4<Enter>4<Enter>8<Enter>");
  await waitForAnnouncement(page, /^Valve timing\. IO: 0 TDC IC: 0 BDC EO: 0 BDC EC: 0 TDC Set valve timing/);
  assert.match(await label(page), /valve-timing editor/);
  const typed = await announced(page);
  assert.ok(!typed.some((text) => /\d/.test(text) && /BORE|STROKE/.test(text)), "typed digits announced");
  await typeKeys(page, "<F5>");
  await waitForAnnouncement(page, /^IO: 10 BTDC$/);

  await typeKeys(page, "<Space>");
  await waitForAnnouncement(page, /^The engine runs\.$/);
  assert.match(await label(page), /running engine/);
  await waitForAnnouncement(page, /^(INTAKE|COMPRESSION|EXPANSION|EXHAUST)$/);
  await typeKeys(page, "<F3>");
  await waitForAnnouncement(page, /^IGN: 10 ATDC$/);
  await typeKeys(page, "<F7>");
  await waitForAnnouncement(page, /^EO: 10 BBDC$/);

  // Over a second and a half at the fastest speed (a stroke each 0.2 s): at most two strokes.
  for (let press = 0; press < 5; ++press) {
    await typeKeys(page, "<F2>");
    await page.waitForTimeout(120);
  }
  const before = (await announced(page)).length;
  await page.waitForTimeout(1500);
  const strokes = (await announced(page)).slice(before - 8)
    .filter((text) => /^(INTAKE|COMPRESSION|EXPANSION|EXHAUST)$/.test(text));
  assert.ok(strokes.length <= 3, `strokes announced: ${strokes}`);
  await close();

  const failed = await openPage(served.browser, served.url);
  await typeKeys(failed.page, kFatal);
  await waitForAnnouncement(failed.page, /^Division by zero at address [0-9A-F]{4}:[0-9A-F]{4}$/);
  await failed.page.waitForFunction(() => window.fourstroke.ended === 1);
  assert.match(await label(failed.page), /fatal failure's report/);
  await failed.close();
});

test("axe-core finds no violation on the title, a prompt, the editor, the running engine and " +
     "after a fatal failure", async () => {
  const check = async (page, scene) => {
    await page.addScriptTag({ path: axeScript });
    const { violations, passes } = await page.evaluate(async () => {
      const results = await window.axe.run();
      return { passes: results.passes.length, violations: results.violations
        .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`) };
    });
    assert.deepEqual(violations, [], `${scene}: axe-core`);
    assert.ok(passes > 10, `${scene}: axe-core checked only ${passes} rules`);
  };
  const { page, close } = await openPage(served.browser, served.url);
  await waitForText(page, /What would you like to do/);
  await check(page, "title");
  await typeKeys(page, "1");
  await waitForText(page, /BORE\?/);
  await check(page, "prompt");
  await typeKeys(page, "4<Enter>4<Enter>8<Enter>");
  await waitForText(page, /EC:/);
  await check(page, "editor");
  await typeKeys(page, "<Space>");
  await page.waitForFunction(() => window.fourstroke.steps > 3);
  await check(page, "running");
  await close();

  const failed = await openPage(served.browser, served.url);
  await typeKeys(failed.page, kFatal);
  await failed.page.waitForFunction(() => window.fourstroke.ended === 1);
  await check(failed.page, "fatal failure");
  await failed.close();
});

test("the picture keeps every key, Tab included; Alt+C leads to the controls, Tab reaches every " +
     "one with a focus ring, Esc comes back", async () => {
  const { page, close } = await openPage(served.browser, served.url);
  await waitForText(page, /What would you like to do/);
  await page.focus("#screen");
  await typeKeys(page, "1");
  await waitForText(page, /BORE\?/);
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "Tab left the picture");

  const controls = await page.evaluate(() =>
    [...document.querySelectorAll("#keybar button, #help button, footer button, footer input, footer a")]
      .filter((element) => element.getClientRects().length)
      .map((element) => element.id || element.textContent.trim()));
  await page.keyboard.press("Alt+c");
  const reached = [];
  for (let i = 0; i < controls.length + 3; ++i) {
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { name: element.id || element.textContent.trim(), inPage: element !== document.body,
               ring: element.matches(":focus-visible") && style.outlineStyle !== "none" &&
                     parseFloat(style.outlineWidth) >= 2 };
    });
    if (!focused.inPage || focused.name === "screen") break;
    assert.ok(focused.ring, `${focused.name}: no focus ring`);
    reached.push(focused.name);
    await page.keyboard.press("Tab");
  }
  assert.deepEqual(reached, controls);
  assert.doesNotMatch(await screenText(page), /BORE\? \S/, "a key of the way reached the program");

  // Enter on a key button is that key; Esc goes back to the picture.
  await page.focus('#keybar [data-key="7"]');
  await page.keyboard.press("Enter");
  await waitForText(page, /BORE\? 7/);
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen");
  await typeKeys(page, "<Backspace>");
  await waitForText(page, /BORE\? +\n/);
  await close();
});

test("Alt+M mutes and is remembered, and the program never sees it; leaving a running engine " +
     "asks first; the help shows once and opens again", async () => {
  const context = await served.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(served.url);
  await waitForText(page, /What would you like to do/);
  assert.equal(await page.isVisible("#help"), true, "the help on the first visit");
  await page.click("#help-close");
  assert.equal(await page.isVisible("#help"), false);
  await typeKeys(page, "1");
  await waitForText(page, /BORE\?/);
  await page.keyboard.press("Alt+m");
  assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true");
  await page.waitForTimeout(100);
  assert.match(await screenText(page), /BORE\? +\n/, "the program got Alt+M");

  // Leaving the menu or a prompt asks nothing; leaving the running engine asks.
  await page.reload();
  await waitForText(page, /What would you like to do/);
  assert.equal(await page.getAttribute("#mute", "aria-pressed"), "true", "muting remembered");
  assert.equal(await page.isVisible("#help"), false, "the help shows once");
  await page.click("#help-toggle");
  assert.equal(await page.isVisible("#help"), true);
  assert.equal(await page.getAttribute("#help-toggle", "aria-expanded"), "true");
  await typeKeys(page, kRun + "<Space>");
  await page.waitForFunction(() => window.fourstroke.steps > 3);
  const dialog = new Promise((resolve) => {
    page.once("dialog", (d) => {
      resolve(d.type());
      d.accept();
    });
    setTimeout(() => resolve("none within 5 s"), 5000);
  });
  await page.close({ runBeforeUnload: true });
  assert.equal(await dialog, "beforeunload");
  await context.close();
});
