// The released site in headless Chromium (run by scripts/release.sh --check, and named so that
// the browser tests' *_test.mjs leave it out, since it needs a release): the folder from
// the zip served by Python's file server on a free port, and the one-file build opened from
// disk, each showing the title screen pixel for pixel as the installed program's headless host
// shot it, the version in the footer, with no error and nothing fetched from elsewhere.
//
//   FOURSTROKE_RELEASE_SITE     the site's folder, unpacked from the zip
//   FOURSTROKE_RELEASE_HTML     the one-file build (the case is skipped when it is absent)
//   FOURSTROKE_TITLE_SHOT       the title screen as a 640 x 200 PBM
//   FOURSTROKE_VERSION          the version the footer names
//   FOURSTROKE_WEB_OUT          where a mismatch leaves the actual and expected screens
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { pathToFileURL } from "node:url";
import { bitsToPbm, differingPixels, launchChromium, pbmToBits, readCanvas } from "./support.mjs";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (scripts/release.sh --check sets it)`);
  return value;
}

const site = required("FOURSTROKE_RELEASE_SITE");
const oneFile = process.env.FOURSTROKE_RELEASE_HTML || "";
const title = pbmToBits(fs.readFileSync(required("FOURSTROKE_TITLE_SHOT")));
const version = required("FOURSTROKE_VERSION");
const out = process.env.FOURSTROKE_WEB_OUT || fs.mkdtempSync("/tmp/fourstroke-release-");

let browser;

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
});

// `python3 -m http.server` serving `dir` on 127.0.0.1, on the free port it picks itself.
// Resolves to { url, close() } once it says where it listens.
function servePython(dir) {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", dir], { stdio: ["ignore", "pipe", "pipe"] });
  return new Promise((resolve, reject) => {
    let said = "";
    const timer = setTimeout(() => {
      server.kill();
      reject(new Error(`python3 -m http.server did not start: ${said}`));
    }, 10000);
    // SIGTERM, then SIGKILL if it is still there 5 s later.
    const close = () => new Promise((done) => {
      if (server.exitCode !== null || server.signalCode !== null) return done();
      const killer = setTimeout(() => server.kill("SIGKILL"), 5000);
      server.once("exit", () => {
        clearTimeout(killer);
        done();
      });
      server.kill();
    });
    server.stdout.on("data", (data) => {
      said += data;
      const port = /port (\d+)/.exec(said);
      if (port) {
        clearTimeout(timer);
        resolve({ url: `http://127.0.0.1:${port[1]}/`, close });
      }
    });
    server.stderr.on("data", (data) => { said += data; });
    server.on("exit", (status) => {
      clearTimeout(timer);
      reject(new Error(`python3 -m http.server ended (${status}): ${said}`));
    });
  });
}

// Opens `url` in a fresh page and waits for the title screen; every request must stay on
// `origin` (or be data: or blob:), be answered, and the page must log no error.
async function expectTitle(url, origin, name) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("request", (request) => {
    const target = request.url();
    if (!target.startsWith(origin) && !/^(data|blob):/.test(target)) {
      errors.push(`fetched from elsewhere: ${target}`);
    }
  });
  page.on("requestfailed", (request) => errors.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) errors.push(`${response.status()} ${response.url()}`);
  });
  try {
    await page.goto(url);
    const until = Date.now() + 10000;
    for (;;) {
      const canvas = await readCanvas(page);
      const differing = differingPixels(canvas.bits, title);
      if (differing === 0) {
        assert.equal(canvas.impure, 0, `${name}: pixels neither black nor white`);
        break;
      }
      if (Date.now() > until) {
        fs.writeFileSync(path.join(out, `${name}-actual.pbm`), bitsToPbm(canvas.bits));
        fs.writeFileSync(path.join(out, `${name}-expected.pbm`), bitsToPbm(title));
        assert.fail(`${name}: ${differing} pixels differ from the title screen (see ${out})`);
      }
      await page.waitForTimeout(50);
    }
    const shown = await page.innerText("body");
    assert.ok(shown.includes(`fourstroke ${version}`), `${name}: the page names the version`);
    assert.deepEqual(errors, [], `${name}: the page logged errors`);
  } finally {
    await context.close();
  }
}

test("the site from the zip, served, shows the title screen", async () => {
  for (const name of ["index.html", "fourstroke.js", "fourstroke.wasm"]) {
    assert.ok(fs.existsSync(path.join(site, name)), `the zip holds ${name}`);
  }
  const server = await servePython(site);
  try {
    await expectTitle(server.url, server.url, "zip");
  } finally {
    await server.close();
  }
});

test("the one-file build, opened as a file, shows the title screen",
     { skip: fs.existsSync(oneFile) ? false : `no one-file build (${oneFile || "not given"})` },
     async () => {
  // Alone in a folder of its own, as on a memory stick: nothing beside it to load.
  const dir = fs.mkdtempSync(path.join(out, "one-file-"));
  const copy = path.join(dir, path.basename(oneFile));
  fs.copyFileSync(oneFile, copy);
  await expectTitle(pathToFileURL(copy).href, pathToFileURL(copy).href, "one-file");
});
