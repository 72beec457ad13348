// The pictures of the page on a phone and a tablet, for the README and docs/teaching.md:
// docs/web-phone.png (portrait, the key bar under the picture) and docs/web-tablet.png, taken in
// headless Chromium with touch, at the devices' pixel density, with the engine of
// docs/engine.script running.
//
//   scripts/web.sh build && node docs/web-pictures.mjs    (scripts/web.sh installs the npm workspace)
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveSite } from "../tests/web/support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const kDevices = [
  { file: "docs/web-phone.png", viewport: { width: 390, height: 844 }, deviceScaleFactor: 2 },
  { file: "docs/web-tablet.png", viewport: { width: 820, height: 1180 }, deviceScaleFactor: 1 },
];
// The engine of docs/engine.script (bore 3, stroke 3, rod 6), tapped in.
const kTaps = ["1", "3", "Enter", "3", "Enter", "6", "Enter", "Space"];

const server = await serveSite(path.join(root, "build-web"));
const browser = await launchChromium();
try {
  for (const { file, viewport, deviceScaleFactor } of kDevices) {
    const context = await browser.newContext({ viewport, deviceScaleFactor, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // The help line has been read before.
    await page.addInitScript(() => localStorage.setItem("fourstroke.helpSeen", "1"));
    await page.goto(server.url);
    await page.waitForFunction(() => window.fourstroke.frames > 0);
    for (const name of kTaps) await page.getByRole("button", { name, exact: true }).tap();
    // 50 steps in, as docs/engine.script shows it, and paused there.
    await page.waitForFunction(() => window.fourstroke.steps >= 50);
    await page.getByRole("button", { name: "F9 pause", exact: true }).tap();
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(root, file) });
    console.log(`wrote ${file}`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
