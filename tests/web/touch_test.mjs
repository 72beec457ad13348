// The page on a phone and a tablet: a whole run by taps on the key bar alone, against the
// native program's headless host for the same keys; the picture's size and the buttons' on a
// phone; a held button repeating as a held key does; the phone's own keyboard through its field.
//
//   node --test touch_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY, FOURSTROKE_WEB_OUT as for
//                                  web_test.mjs)
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import {
  differingPixels, gifFrames, openPage, readCanvas, runHeadless, servedSiteAndBrowser, test,
  waitForScreen,
} from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const out = process.env.FOURSTROKE_WEB_OUT || path.join(root, "build-web-test");

const kGauge = { x: 516, y: 50, width: 19, height: 130 };  // the speed bar
const kDevices = [
  { name: "phone", contextOptions: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true } },
  { name: "tablet", contextOptions: { viewport: { width: 820, height: 1180 }, hasTouch: true, isMobile: true } },
];
// Every key of the bar, by the name it is found with.
const kKeyNames = [
  "F1 slower", "F2 faster", "F3 retard", "F4 advance", "F5 IO", "F6 IC", "F7 EO", "F8 EC",
  "F9 pause", "F10 menu", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", "-",
  "Backspace", "Enter", "Space",
];

const served = servedSiteAndBrowser(site);

function key(page, name) {
  return page.getByRole("button", { name, exact: true });
}

async function tap(page, ...names) {
  for (const name of names) await key(page, name).tap();
}

function steps(page) {
  return page.evaluate(() => window.fourstroke.steps);
}

function screenText(page) {
  return page.evaluate(() => window.fourstroke.screenText());
}

// The same keys on the headless host: the editor after F5, what a viewer sees of the engine
// running at the default speed, the gauge after F2, and the menu after F10.
const kRun = [
  "type 1", "type 4<Enter>4<Enter>8<Enter>", "type <F5>", "wait 200ms", "shot editor.pbm",
  "type <Space>", "record run.gif 5000ms", "type <F2>", "wait 300ms", "shot faster.pbm",
  "type <F9>", "wait 300ms", "type <Space>", "wait 300ms", "type <F10>", "wait 500ms",
  "shot menu.pbm",
].join("\n") + "\n";

for (const device of kDevices) {
  test(`a whole run by taps only on a ${device.name}`, async () => {
    const expected = runHeadless(binary, kRun);
    const frames = gifFrames(expected.files.get("run.gif")).map((frame) => frame.bits);
    const { page, close } = await openPage(served.browser, served.url, { contextOptions: device.contextOptions });
    await page.waitForFunction(() => window.fourstroke.frames > 0);

    await tap(page, "1", "4", "Enter", "4", "Enter", "8", "Enter", "F5 IO");
    await waitForScreen(page, expected.shots.get("editor.pbm"), `${device.name}-editor`, { out });

    await tap(page, "Space");
    await page.waitForFunction(() => window.fourstroke.steps > 5);
    const canvas = await readCanvas(page);
    assert.ok(frames.some((frame) => differingPixels(frame, canvas.bits) === 0),
              "the running engine shows none of the headless host's frames");

    await tap(page, "F2 faster");
    await waitForScreen(page, expected.shots.get("faster.pbm"), `${device.name}-faster`, { out, rect: kGauge });

    await tap(page, "F9 pause");
    await page.waitForTimeout(200);
    const paused = await steps(page);
    await page.waitForTimeout(300);
    assert.equal(await steps(page), paused, "F9 paused the engine");
    await tap(page, "Space");
    await page.waitForFunction((before) => window.fourstroke.steps > before + 2, paused);

    await tap(page, "F10 menu");
    await waitForScreen(page, expected.shots.get("menu.pbm"), `${device.name}-menu`, { out });
    assert.equal(await page.evaluate(() => document.activeElement.id), "screen",
                 "a tap on a key moved the focus");
    await close();
  });
}

test("on a phone in portrait the picture is the full width and every key is at least 44 x 44",
     async () => {
  const { page, close } = await openPage(served.browser, served.url, { contextOptions: kDevices[0].contextOptions });
  await page.waitForFunction(() => window.fourstroke.frames > 0);
  const { viewport, canvas, bar } = await page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    return { viewport: window.innerWidth, canvas: box(document.getElementById("screen")),
             bar: box(document.getElementById("keybar")) };
  });
  assert.ok(canvas.width >= 0.95 * viewport, `the picture is ${canvas.width} of ${viewport} px wide`);
  assert.ok(Math.abs(canvas.width * 3 - canvas.height * 4) <= 4, `${canvas.width} x ${canvas.height}`);
  assert.ok(bar.top >= canvas.bottom - 1, "the keys sit below the picture");
  for (const name of kKeyNames) {
    const box = await key(page, name).boundingBox();
    assert.ok(box.width >= 44 && box.height >= 44, `${name}: ${box.width} x ${box.height}`);
  }
  const style = await key(page, "Enter").evaluate((button) => {
    const computed = getComputedStyle(button);
    return { touchAction: computed.touchAction, userSelect: computed.userSelect };
  });
  assert.deepEqual(style, { touchAction: "manipulation", userSelect: "none" });

  // Held sideways, the keys sit beside the picture.
  await page.setViewportSize({ width: 844, height: 390 });
  await page.waitForTimeout(100);
  const beside = await page.evaluate(() => ({
    canvas: document.getElementById("screen").getBoundingClientRect().toJSON(),
    bar: document.getElementById("keybar").getBoundingClientRect().toJSON(),
  }));
  assert.ok(beside.bar.left >= beside.canvas.right - 1, "the keys sit beside the picture");
  await close();
});

test("a held button repeats as a held key; the mouse and a pen press the keys too", async () => {
  const { page, close } = await openPage(served.browser, served.url);
  await page.waitForFunction(() => window.fourstroke.frames > 0);
  await page.click("#help-close");  // the first visit's help, over the keys
  await key(page, "1").click();
  await page.waitForFunction(() => window.fourstroke.screenText().includes("BORE?"));
  const boreLine = async () => /BORE\? *(\S*)/.exec(await screenText(page))[1];

  // Held: one key at once, the first repeat after half a second, then about 11 a second.
  const box = await key(page, "4").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.waitForTimeout(300);
  assert.equal(await boreLine(), "4", "before the first repeat");
  await page.waitForTimeout(900);
  await page.mouse.up();
  await page.waitForTimeout(100);
  const typed = await boreLine();
  assert.match(typed, /^4{4,12}$/, "repeats while held");
  await page.waitForTimeout(400);
  assert.equal(await boreLine(), typed, "no key after the button was let go");

  // A pen: pointer events of their own kind.
  await key(page, "Backspace").dispatchEvent("pointerdown", { pointerType: "pen", pointerId: 7, button: 0, isPrimary: true });
  await key(page, "Backspace").dispatchEvent("pointerup", { pointerType: "pen", pointerId: 7, button: 0, isPrimary: true });
  await page.waitForTimeout(100);
  assert.equal(await boreLine(), typed.slice(1), "a pen's press");
  await close();
});

test("the phone's own keyboard types through its field, which keeps nothing", async () => {
  const { page, close } = await openPage(served.browser, served.url, { contextOptions: kDevices[0].contextOptions });
  await page.waitForFunction(() => window.fourstroke.frames > 0);
  await page.locator("#typing").tap();
  assert.equal(await page.evaluate(() => document.activeElement.id), "typing");
  // A virtual keyboard's text arrives as input, without a usable keydown.
  await page.keyboard.insertText("1");
  await page.waitForFunction(() => window.fourstroke.screenText().includes("BORE?"));
  await page.keyboard.insertText("42");
  await page.keyboard.press("Backspace");
  await page.waitForTimeout(200);
  assert.match(await screenText(page), /BORE\? 4 /);
  assert.equal(await page.inputValue("#typing"), "");
  await close();
});
