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
  return page.evaluate(() => window.fourstroke.screenText());
}

async function waitForText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    window.fourstroke.screenText()), pattern.source);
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

// The headless host's screen as the page shows it: a cell that is no character a blank, a
// blank row an empty line; and a screen's text as whole rows of 80 cells again.
const blanked = (text) => text.replaceAll("\u2592", " ").split("\n")
  .map((row) => (row.trim() ? row : "")).join("\n");
const cells = (text) => text.split("\n").map((row, i, all) => (i < all.length - 1 ? row.padEnd(80) : row))
  .join("\n");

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
  const running = [...cells(blanked(screens.get("run0")))];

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
    const text = [...cells(await screenText(page))];
    assert.equal(text.length, running.length);
    const differing = text.filter((ch, i) => still[i] && ch !== running[i]).length;
    assert.equal(differing, 0, `the running engine's text:\n${text}`);
    await page.waitForTimeout(170);
  }
  // The node itself, as a screen reader reads it, follows the running engine too, at most
  // about a second behind: over three seconds it names more than one stroke.
  const strokesRead = new Set();
  for (let sample = 0; sample < 30; ++sample) {
    const node = await page.textContent("#screen-text");
    const stroke = /^ *(INTAKE|COMPRESSION|EXPANSION|EXHAUST)\b/m.exec(node);
    if (stroke) strokesRead.add(stroke[1]);
    await page.waitForTimeout(100);
  }
  assert.ok(strokesRead.size >= 2, `#screen-text named only ${[...strokesRead]}`);
  await close();

  const failed = await openPage(served.browser, served.url);
  await typeKeys(failed.page, kFatal);
  await failed.page.waitForFunction(() => window.fourstroke.ended === 1);
  assert.equal(await screenText(failed.page), blanked(fatal));
  await failed.close();
});

test("the live region tells how, the title and the menu at load, each prompt and answer with " +
     "what followed it, the valve-timing screen with its keys, the timing lines, the speed, the " +
     "pause, and the fatal report after the row above it; the picture's label says what shows",
     async () => {
  const { page, close } = await openPage(served.browser, served.url);
  await waitForAnnouncement(page, /What would you like to do/);
  assert.match((await announced(page))[0], new RegExp(
    "^fourstroke\\. The program has the keys: .* Alt\\+C moves to the page's buttons, Esc comes " +
    "back\\. ENGINE ANIMATION PROGRAM .* fourstroke 1\\.0\\.0 Hello, .* the F3 or F4 keys\\. " +
    "What would you like to do \\(type number of choice\\)\\? 1\\. See the engine run\\. " +
    "2\\. End program\\.$"));
  assert.match(await label(page), /title and menu/);
  assert.equal(await page.getAttribute("#announcements", "aria-live"), "polite");
  assert.equal(await page.evaluate(() => document.activeElement.id), "screen", "the focus at load");

  await typeKeys(page, "1");
  await waitForAnnouncement(page, /^BORE\?$/);
  assert.match(await label(page), /a prompt, BORE\?/);
  for (const [typed, told] of [
    ["x<Enter>", /^BORE\? x \?Redo from start BORE\?$/],
    ["1E39<Enter>", /^BORE\? 1E39 Overflow \?Redo from start BORE\?$/],
    ["4<Enter>", /^BORE\? 4 STROKE\?$/],
    ["4<Enter>", /^STROKE\? 4 CONNECTING ROD LENGTH\?$/],
  ]) {
    await typeKeys(page, typed);
    await waitForAnnouncement(page, told);
  }
  await typeKeys(page, "8");
  await waitForText(page, /LENGTH\? 8/);
  await typeKeys(page, "<Enter>");
  await waitForAnnouncement(page, /^CONNECTING ROD LENGTH\? 8 Valve timing\. IO: 0 TDC IC: 0 BDC EO: 0 BDC EC: 0 TDC Set valve timing with keys F5-F8\. After setting valves, press space bar to continue\. F5=Intake Open F6=Intake Closed F7=Exhaust Open F8=Exhaust Closed$/);
  assert.match(await label(page), /valve-timing editor/);
  await typeKeys(page, "<F5>");
  await waitForAnnouncement(page, /^IO: 10 BTDC$/);

  await typeKeys(page, "<Space>");
  await waitForAnnouncement(page, /^The engine runs\.$/);
  assert.match(await label(page), /running engine/);
  await waitForAnnouncement(page, /^(INTAKE|COMPRESSION|EXPANSION|EXHAUST)$/);
  for (const [key, told] of [["<F3>", /^IGN: 10 ATDC$/], ["<F7>", /^EO: 10 BBDC$/],
                             ["<F2>", /^speed 7 of 11$/], ["<F1>", /^speed 6 of 11$/]]) {
    await typeKeys(page, key);
    await waitForAnnouncement(page, told);
  }
  await typeKeys(page, "<F9>");
  await waitForAnnouncement(page, /Paused\. Space \(or any key but F1 to F10\) goes on\./);
  assert.match(await label(page), /paused/);
  const paused = (await announced(page)).length;
  await page.waitForTimeout(1500);
  assert.equal((await announced(page)).length, paused, "announced while paused");
  await typeKeys(page, "<Space>");
  await waitForAnnouncement(page, /The engine runs again\./);
  await close();

  const failed = await openPage(served.browser, served.url);
  await typeKeys(failed.page, kFatal);
  await failed.page.waitForFunction(() => window.fourstroke.ended === 1);
  await waitForAnnouncement(failed.page, /The program stopped/);
  assert.match((await announced(failed.page)).slice(-2).join(" "), /COMPUTING DEGREES Division by zero at address 0006:0025 The program stopped; its report is on the screen\. Start again \(or Enter\) runs it again\.$/);
  assert.match(await label(failed.page), /fatal failure's report/);
  assert.match(await failed.page.textContent("#status"), /^The program stopped/);
  await failed.close();
});

test("every stroke is told in order at every speed, or the cycle whole with its pace; never " +
     "more than 1.5 announcements a second", async () => {
  const kListenMs = 3500;
  const strokes = ["INTAKE", "COMPRESSION", "EXPANSION", "EXHAUST"];
  const { page, close } = await openPage(served.browser, served.url);
  await typeKeys(page, kRun + "<Space>");
  await waitForAnnouncement(page, /^The engine runs\.$/);
  await page.evaluate(() => {
    /** @type {any} */ (window).told = [];
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          /** @type {any} */ (window).told.push({ at: performance.now(), text: node.textContent });
        }
      }
    }).observe(document.getElementById("announcements"), { childList: true });
  });
  // Each press once the one before has been taken (presses before that are one press).
  for (let level = 5; level >= 1; --level) {
    await typeKeys(page, "<F1>");
    await waitForAnnouncement(page, new RegExp(`^speed ${level} of 11$`));
  }
  for (let level = 1; level <= 11; ++level) {
    if (level > 1) {
      await typeKeys(page, "<F2>");
      await waitForAnnouncement(page, new RegExp(`^speed ${level} of 11$`));
    }
    const from = await page.evaluate(() => ({ at: performance.now(), steps: window.fourstroke.steps }));
    await page.waitForTimeout(kListenMs);
    const to = await page.evaluate(() => ({ at: performance.now(), steps: window.fourstroke.steps }));
    const heard = (await page.evaluate(() => /** @type {any} */ (window).told))
      .filter((entry) => entry.at >= from.at && !/^speed/.test(entry.text));
    const name = `speed ${level}`;
    assert.ok(heard.length <= 1.5 * kListenMs / 1000 + 1, `${name}: ${heard.map((e) => e.text)}`);
    const summaries = heard.filter((entry) => /^INTAKE, COMPRESSION, EXPANSION, EXHAUST: \d+ cycles a minute$/.test(entry.text));
    const named = heard.filter((entry) => strokes.includes(entry.text)).map((entry) => entry.text);
    assert.equal(summaries.length + named.length, heard.length, `${name}: ${heard.map((e) => e.text)}`);
    assert.ok(heard.length > 0, `${name}: nothing told`);
    heard.forEach((entry, i) => {
      if (i === 0 || !strokes.includes(entry.text) || !strokes.includes(heard[i - 1].text)) return;
      assert.equal(strokes.indexOf(entry.text), (strokes.indexOf(heard[i - 1].text) + 1) % 4,
                   `${name}: ${named.join(" ")}`);
    });
    // The pace told is the engine's: 72 steps a cycle.
    const cycles = (to.steps - from.steps) / 72 * 60000 / (to.at - from.at);
    for (const summary of summaries) {
      const told = Number(/: (\d+) cycles/.exec(summary.text)[1]);
      assert.ok(Math.abs(told - cycles) <= 0.25 * cycles, `${name}: ${told} cycles a minute, not ${cycles}`);
    }
  }
  await close();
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

test("Alt+M mutes and is remembered, and the program never sees it; leaving asks first once a " +
     "key is typed; the help shows once and opens again", async () => {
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

  // Leaving asks from the first key typed: here at a prompt, and below on the running engine.
  const asked = new Promise((resolve) => {
    page.once("dialog", (d) => {
      resolve(d.type());
      d.accept();
    });
  });
  await page.reload();
  assert.equal(await asked, "beforeunload");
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
