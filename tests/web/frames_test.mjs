// The page in every frame it is shown in, and nothing lost by a stray key: the embedded view
// in slide frames, a phone upright, sideways and with its own keyboard open, a projector with
// the help open, Share from this computer's own address, a Chromebook's top row, the question
// before leaving and the address that keeps what runs.
//
//   node --test frames_test.mjs    (FOURSTROKE_SITE as for web_test.mjs)
import assert from "node:assert/strict";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchChromium, openPage, servedSiteAndBrowser, typeKeys } from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const kHelpSeen = () => localStorage.setItem("fourstroke.helpSeen", "1");

const served = servedSiteAndBrowser(site);

function open(address, contextOptions = {}, init = kHelpSeen) {
  return openPage(served.browser, served.url + address, { contextOptions, init });
}

async function waitForText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(
    window.fourstroke.screenText()), pattern.source);
}

async function waitForAnnouncement(page, pattern) {
  await page.waitForFunction((source) => [...document.querySelectorAll("#announcements p")]
    .some((p) => new RegExp(source).test(p.textContent)), pattern.source);
}

// Where the picture and each key are, and whether each key's label is whole.
function layout(page) {
  return page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    return {
      canvas: box(document.getElementById("screen")),
      keys: [...document.querySelectorAll("#keybar button")].filter((key) => key.getClientRects().length).map((key) => ({
        name: key.textContent.trim(), box: box(key),
        whole: key.scrollWidth <= key.clientWidth && key.scrollHeight <= key.clientHeight,
      })),
    };
  });
}

test("#embed in slide frames: every key's label whole, every key at least 24 x 24, and 44 x 44 " +
     "where the frame has the room", async () => {
  for (const [width, height, least] of [[400, 300, 24], [800, 600, 44], [960, 540, 44], [1280, 720, 44]]) {
    const { page, close } = await open("index.html#embed", { viewport: { width, height } });
    await page.waitForFunction(() => window.fourstroke.frames > 0);
    const { canvas, keys } = await layout(page);
    const name = `${width} x ${height}`;
    assert.ok(canvas.width >= 0.55 * width || canvas.height >= 0.7 * height, `${name}: a picture of ${canvas.width}`);
    assert.ok(keys.length >= 25, `${name}: ${keys.length} keys`);
    for (const key of keys) {
      assert.ok(key.whole, `${name}: the label of ${key.name} is cut`);
      assert.ok(key.box.width >= least && key.box.height >= least,
                `${name}: ${key.name} is ${key.box.width} x ${key.box.height}`);
    }
    await close();
  }
});

test("a phone upright and sideways, a projector: the picture the full width upright and the " +
     "full height sideways, the help over the keys and never shrinking it, the keys whole", async () => {
  for (const [width, height, options, full] of [
    [390, 844, kPhone, "width"], [844, 390, kPhone, "height"], [1024, 768, {}, ""],
  ]) {
    const name = `${width} x ${height}`;
    const pictures = [];
    for (const help of [false, true]) {
      const { page, close } = await open("index.html", Object.assign({ viewport: { width, height } }, options),
                                         help ? null : kHelpSeen);
      await page.waitForFunction(() => window.fourstroke.frames > 0);
      assert.equal(await page.isVisible("#help"), help, `${name}: the help shown`);
      const { canvas, keys } = await layout(page);
      pictures.push({ width: Math.round(canvas.width), height: Math.round(canvas.height) });
      if (full === "width") assert.equal(Math.round(canvas.width), width, `${name}: the picture's width`);
      if (full === "height") assert.equal(Math.round(canvas.height), height, `${name}: the picture's height`);
      for (const key of keys) assert.ok(key.whole, `${name}: the label of ${key.name} is cut`);
      if (help) {
        // The help's own close button, in view and clickable over whatever it covers.
        await page.click("#help-close");
        assert.equal(await page.isVisible("#help"), false);
      }
      await close();
    }
    assert.deepEqual(pictures[1], pictures[0], `${name}: the picture with the help open`);
  }
});

test("after a reload the keys' help is one click away in view, upright, sideways and on a desk",
     async () => {
  for (const [width, height, options] of [[390, 844, kPhone], [844, 390, kPhone], [1280, 800, {}]]) {
    const { page, close } = await open("index.html", Object.assign({ viewport: { width, height } }, options));
    await page.waitForLoadState("networkidle");  // a reload cuts short what still loads
    await page.reload();
    await page.waitForFunction(() => window.fourstroke.frames > 0);
    assert.equal(await page.isVisible("#help"), false);
    const toggle = page.locator("#keybar-help:visible, #help-toggle:visible").first();
    const box = await toggle.boundingBox();
    assert.ok(box && box.y >= 0 && box.y + box.height <= height, `${width} x ${height}: Keys help at ${JSON.stringify(box)}`);
    await toggle.click();
    assert.equal(await page.isVisible("#help"), true);
    await close();
  }
});

test("typing with a phone's own keyboard keeps the picture in view", async () => {
  const { page, close } = await open("index.html", { viewport: { width: 390, height: 844 }, ...kPhone });
  await waitForText(page, /What would you like to do/);
  await page.tap("#typing");
  // The keyboard opens: the page has what it leaves of the screen.
  await page.setViewportSize({ width: 390, height: 450 });
  await page.keyboard.insertText("1");
  await waitForText(page, /BORE\?/);
  await page.waitForTimeout(100);
  const { canvas } = await layout(page);
  const field = await page.locator("#typing").boundingBox();
  assert.ok(canvas.y >= 0 && canvas.y + canvas.height <= 450, `the picture at ${JSON.stringify(canvas)}`);
  assert.ok(canvas.height >= 250, `a picture of ${canvas.height} px`);
  assert.ok(field.y >= 0 && field.y + field.height <= 450, `the field at ${JSON.stringify(field)}`);
  await close();
});

test("Share from this computer's own address says where the class can open one instead; the QR " +
     "code is still there", async () => {
  const kOnlyHere = /opens only on this computer.*scripts\/web\.sh --lan.*zip on the school's web space/;
  const other = await launchChromium(["--host-resolver-rules=MAP fourstroke.test 127.0.0.1"]);
  try {
    for (const [where, browser, address] of [
      ["127.0.0.1", served.browser, served.url + "index.html"],
      ["localhost", served.browser, served.url.replace("127.0.0.1", "localhost") + "index.html"],
      ["a file", served.browser, pathToFileURL(path.join(site, "fourstroke.html")).href],
      ["a named server", other, served.url.replace("127.0.0.1", "fourstroke.test") + "index.html"],
    ]) {
      const { page, close } = await openPage(browser, address, { init: kHelpSeen });
      await waitForText(page, /What would you like to do/);
      await page.click("#share");
      await page.waitForFunction(() => !/Copying/.test(document.getElementById("share-note").textContent));
      const note = await page.textContent("#share-note");
      if (where === "a named server") assert.doesNotMatch(note, /only on this computer/, where);
      else assert.match(note, kOnlyHere, where);
      assert.ok((await page.locator("#share-qr").boundingBox()).width > 100, `${where}: the QR code`);
      await close();
    }
  } finally {
    await other.close();
  }
});

test("a Chromebook's top row is F1-F10 while the picture has the focus", async () => {
  const { page, close } = await open("index.html");
  await typeKeys(page, "1" + "4<Enter>4<Enter>8<Enter><Space>");
  await waitForAnnouncement(page, /^The engine runs\.$/);
  for (const [code, key, told] of [
    ["BrowserBack", "BrowserBack", /speed 5 of 11/],
    ["BrowserForward", "BrowserForward", /speed 6 of 11/],
    ["BrowserRefresh", "BrowserRefresh", /IGN: 10 ATDC/],
    ["ZoomToggle", "ZoomToggle", /IGN: 0 TDC/],
    ["ShowAllWindows", "LaunchApplication1", /IO: 10 BTDC/],
    ["BrightnessDown", "BrightnessDown", /IC: 10 BBDC/],
    ["BrightnessUp", "BrightnessUp", /EO: 10 BBDC/],
    ["AudioVolumeMute", "AudioVolumeMute", /EC: 10 BTDC/],
    ["AudioVolumeDown", "AudioVolumeDown", /Paused\./],
    ["Space", " ", /The engine runs again\./],
    ["AudioVolumeUp", "AudioVolumeUp", /What would you like to do/],
  ]) {
    const prevented = await page.evaluate(({ code, key }) => {
      const press = new KeyboardEvent("keydown", { code, key, bubbles: true, cancelable: true });
      document.getElementById("screen").dispatchEvent(press);
      return press.defaultPrevented;
    }, { code, key });
    assert.ok(prevented, `${code}: the browser's`);
    await waitForAnnouncement(page, told);
  }
  await close();
});

test("leaving asks first from the first key typed, on every screen but the title; the address " +
     "keeps what runs, so that a reload reopens it", async () => {
  const { page, close } = await open("index.html");
  const asks = () => page.evaluate(() => {
    const leaving = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(leaving);
    return leaving.defaultPrevented;
  });
  const hash = () => page.evaluate(() => location.hash);
  await waitForText(page, /What would you like to do/);
  for (const [keys, shown, asked, address] of [
    ["", /What would you like to do/, false, ""],
    ["1", /BORE\?/, true, ""],
    ["4<Enter>4<Enter>8<Enter><F5>", /IO: +10 BTDC/, true, "#bore=4&stroke=4&rod=8&io=10"],
    ["<Space>", /F1=SLOW/, true, "#bore=4&stroke=4&rod=8&io=10"],
    ["<F2><F4>", /IGN: +10 +BTDC/, true, "#bore=4&stroke=4&rod=8&io=10&spark=10&speed=7"],
    ["<F10>", /What would you like to do/, false, ""],
  ]) {
    await typeKeys(page, keys);
    await waitForText(page, shown);
    if (address) await page.waitForFunction((want) => location.hash === want, address);
    else await page.waitForTimeout(500);
    assert.equal(await hash(), address, `after ${keys}`);
    assert.equal(await asks(), asked, `leaving after ${keys || "nothing"}`);
  }
  // A reload of the running engine's address runs it again.
  await typeKeys(page, "1" + "4<Enter>4<Enter>8<Enter><F5><Space>");
  await waitForText(page, /F1=SLOW/);
  await typeKeys(page, "<F4>");
  await page.waitForFunction(() => location.hash === "#bore=4&stroke=4&rod=8&io=10&spark=10");
  page.once("dialog", (dialog) => dialog.accept());
  await page.reload();
  await page.waitForFunction(() => window.fourstroke.setup === "played");
  await waitForText(page, /IGN: +10 +BTDC/);
  await waitForText(page, /IO: +10 BTDC/);
  await close();
});
