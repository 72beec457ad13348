// The page offline and on a stick: the one-file page opened from a folder (file://), the served
// site reloaded after one visit with its server gone, a new version of the site taken, and the
// web app manifest.
//
//   node --test offline_test.mjs    (FOURSTROKE_SITE, FOURSTROKE_BINARY, FOURSTROKE_WEB_OUT as
//                                    for web_test.mjs)
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  after, before, launchChromium, openPage, runHeadless, serveSite, test, typeKeys, waitForScreen,
} from "./support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const binary = process.env.FOURSTROKE_BINARY || path.join(root, "build-test/fourstroke");
const out = process.env.FOURSTROKE_WEB_OUT || path.join(root, "build-web-test");

let browser;
let shots;
const folders = [];

before(async () => {
  browser = await launchChromium();
  shots = runHeadless(binary, "shot title.pbm\ntype 1\nshot prompt.pbm\n").shots;
});

after(async () => {
  if (browser) await browser.close();
  for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
});

// A copy of the site in a fresh folder (a stick, or a server's folder that changes).
function copySite(names) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "fourstroke-site-"));
  folders.push(folder);
  for (const name of names || fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(folder, name));
  return folder;
}

// Waits until the service worker has kept the site and controls the page.
async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
}

test("fourstroke.html alone in a folder, opened as a file, runs the program", async () => {
  const folder = copySite(["fourstroke.html"]);
  const html = fs.readFileSync(path.join(folder, "fourstroke.html"), "utf8");
  assert.doesNotMatch(html, /src="fourstroke\.js"|fourstroke\.wasm"/, "the page loads another file");
  const { page, close } = await openPage(browser, pathToFileURL(path.join(folder, "fourstroke.html")).href);
  await waitForScreen(page, shots.get("title.pbm"), "one-file-title", { out });
  await typeKeys(page, "1");
  await waitForScreen(page, shots.get("prompt.pbm"), "one-file-prompt", { out });
  await page.click("#help-close");  // the first visit's help, over the keys
  await page.getByRole("button", { name: "Backspace", exact: true }).click();
  assert.equal(await page.evaluate(() => navigator.serviceWorker?.controller ?? null), null);
  await close();
});

test("the served page, after one visit, reloads with the server stopped and shows the title",
     async () => {
  const server = await serveSite(site);
  try {
    const { page, context, close } = await openPage(browser, server.url);
    await waitForScreen(page, shots.get("title.pbm"), "served-title", { out });
    await controlled(page);
    await server.close();
    const gone = await context.request.get(server.url).then(() => false, () => true);
    assert.ok(gone, "the server still answers");
    await page.reload();
    await waitForScreen(page, shots.get("title.pbm"), "offline-title", { out });
    await typeKeys(page, "1");
    await waitForScreen(page, shots.get("prompt.pbm"), "offline-prompt", { out });
    // The page at an address with a query (a lesson's settings) is the same page.
    const again = await context.newPage();
    await again.goto(`${server.url}?from=offline`);
    await waitForScreen(again, shots.get("title.pbm"), "offline-query-title", { out });
    await again.close();
    await close();
  } finally {
    await server.close();
  }
});

test("the first visit fetches each file once; offline, the page links the lessons, and the " +
     "one-file page and the source archive open too", async () => {
  const fetched = new Map();
  // A server that lets the browser keep what it sends for a while, as an ordinary web server does.
  const server = await serveSite(site, {
    cacheControl: "max-age=600",
    onRequest: (name) => fetched.set(name, (fetched.get(name) || 0) + 1),
  });
  try {
    const { page, close } = await openPage(browser, server.url);
    await waitForScreen(page, shots.get("title.pbm"), "first-visit-title", { out });
    await controlled(page);
    const kept = await page.evaluate(async () => {
      const cache = await caches.open((await caches.keys())[0]);
      return (await cache.keys()).map((request) => new URL(request.url).pathname);
    });
    const source = await page.getAttribute("#source", "href");
    for (const name of ["/", "/fourstroke.js", "/fourstroke.wasm", "/lessons.html", "/fourstroke.html",
                        `/${source}`]) {
      assert.ok(kept.includes(name), `${name} not kept: ${kept}`);
    }
    for (const [name, times] of fetched) {
      if (name !== "/service-worker.js") assert.equal(times, 1, `${name} fetched ${times} times`);
    }
    await server.close();
    for (const name of ["fourstroke.html", source]) {
      const response = await page.evaluate(async (file) => {
        const answer = await fetch(file);
        return { status: answer.status, size: (await answer.arrayBuffer()).byteLength };
      }, name);
      assert.equal(response.status, 200, `${name} offline`);
      assert.equal(response.size, fs.statSync(path.join(site, name)).size, `${name} offline`);
    }
    await page.click("#help-close");
    await page.click("#lessons");
    await page.waitForURL(/lessons\.html$/);
    assert.ok(await page.locator("#lessons a").count() > 0, "the lessons offline");
    await close();
  } finally {
    await server.close();
  }
});

test("a new version of the site is installed at the next load after the change and shows at " +
     "the load after that; the manifest makes the site installable", async () => {
  const folder = copySite();
  const server = await serveSite(folder);
  try {
    const { page, context, close } = await openPage(browser, server.url);
    await controlled(page);

    const manifest = await (await context.request.get(`${server.url}fourstroke.webmanifest`)).json();
    assert.equal(manifest.display, "standalone");
    assert.ok(manifest.name.startsWith("fourstroke"));
    assert.equal(manifest.icons[0].sizes, "512x512");
    const icon = await context.request.get(new URL(manifest.icons[0].src, server.url).href);
    assert.equal(icon.status(), 200);

    // A new build: another page and, with it, another version in the service worker.
    const index = path.join(folder, "index.html");
    fs.writeFileSync(index, fs.readFileSync(index, "utf8")
      .replace("<title>", '<meta name="build" content="new"><title>'));
    const worker = path.join(folder, "service-worker.js");
    fs.writeFileSync(worker, fs.readFileSync(worker, "utf8")
      .replace(/const kVersion = "[^"]*"/, 'const kVersion = "new"'));
    const isNew = () => page.evaluate(() => document.querySelector('meta[name="build"]') !== null);

    await page.reload();
    assert.equal(await isNew(), false, "the open run's version changed under it");
    await page.waitForFunction(async () => (await caches.keys()).join() === "fourstroke-new",
                               null, { timeout: 15000, polling: 200 });
    await page.waitForFunction(() => /new version/.test(document.getElementById("status").textContent));
    await page.reload();
    assert.equal(await isNew(), true, "the new version after the next load");
    await waitForScreen(page, shots.get("title.pbm"), "new-version-title", { out });
    await close();
  } finally {
    await server.close();
  }
});
