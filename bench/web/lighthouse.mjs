// Lighthouse's scores of the served site (bench/web/lighthouse.sh runs it): performance,
// accessibility and best practices, for mobile (Lighthouse's default: a mid-range phone on a
// slow 4G line, simulated) and for desktop (its desktop preset), each the median of kRuns, in
// Debian's Chromium with a fresh profile each time.
//
// A benchmark, not a test: it prints the scores (and what kept any below 100) and fails only
// when it cannot measure.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import * as chromeLauncher from "chrome-launcher";
import lighthouse from "lighthouse";
import desktopConfig from "lighthouse/core/config/desktop-config.js";
import { findChromium, serveSite } from "../../tests/web/support.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.FOURSTROKE_SITE || path.join(root, "build-web");
const kRuns = 3;
const kCategories = ["performance", "accessibility", "best-practices"];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

async function audit(url, config) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "fourstroke-lighthouse-"));
  const flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) flags.push("--no-sandbox");
  const chrome = await chromeLauncher.launch({ chromePath: findChromium(), chromeFlags: flags,
                                               userDataDir: profile, logLevel: "silent" });
  try {
    const result = await lighthouse(url, { port: chrome.port, logLevel: "error",
                                           onlyCategories: kCategories }, config);
    const lhr = result.lhr;
    const lost = Object.values(lhr.audits)
      .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== "informative" &&
                     a.scoreDisplayMode !== "manual" && a.scoreDisplayMode !== "notApplicable")
      .map((a) => `${a.id} ${a.displayValue || a.score}`);
    return { scores: kCategories.map((c) => Math.round(lhr.categories[c].score * 100)),
             fcp: lhr.audits["first-contentful-paint"].numericValue,
             lcp: lhr.audits["largest-contentful-paint"].numericValue, lost };
  } finally {
    await chrome.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const server = await serveSite(site);
try {
  /** @type {[string, import("lighthouse").Config | undefined][]} */
  const presets = [["mobile", undefined], ["desktop", desktopConfig]];
  for (const [name, config] of presets) {
    const runs = [];
    for (let i = 0; i < kRuns; ++i) runs.push(await audit(server.url, config));
    const scores = kCategories.map((_, c) => median(runs.map((r) => r.scores[c])));
    console.log(`${name.padEnd(8)} ` + kCategories.map((c, i) => `${c} ${scores[i]}`).join(", ") +
                `; first contentful paint ${median(runs.map((r) => r.fcp)).toFixed(0)} ms, largest ` +
                `${median(runs.map((r) => r.lcp)).toFixed(0)} ms (medians of ${kRuns})`);
    const lost = [...new Set(runs.flatMap((r) => r.lost))];
    if (lost.length) console.log(`         below full marks: ${lost.join("; ")}`);
  }
} finally {
  await server.close();
}
