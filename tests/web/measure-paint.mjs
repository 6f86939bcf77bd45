// Measures the page's first paint and the program's first frame (a measurement,
// not a test), for one bundle or for several side by side (each run goes through
// every bundle in turn, so that the machine's load falls on all of them alike):
//
//   node tests/web/measure-paint.mjs [--runs N] [--loads N] [--kbps N] [--no-lighthouse] [NAME=DIR...]
//
// NAME=DIR names a bundle folder (default: after=build-web/bundle); to compare
// with older code, build it in a copy of that tree and name its bundle, e.g.
//   node tests/web/measure-paint.mjs before=/tmp/main-copy/build-web/bundle after=build-web/bundle
//
// Each bundle is served by tools/web/serve.mjs (its gzip copies: Chromium asks for
// no brotli over http). Reported, each a median of N runs (default 3):
// - Lighthouse's four scores, its LCP and CLS, with its mobile preset (a simulated
//   slow 4G, 4x CPU, 412 x 823), in Debian's Chromium, headless. Lighthouse is
//   pinned in tools/measure/lighthouse (installed here with npm ci).
// - the first frame (the program's first payload, counted from the navigation's
//   start) in playwright's Chromium on loopback and with the network throttled to
//   N kbit/s (default 4000) and 40 ms of latency (CDP Network.emulateNetworkConditions),
//   over --loads fresh pages a run (default 3); with the bytes that came before it
//   and its floor: those bytes at that bandwidth plus three round trips (the page,
//   what it names, what its scripts ask for).
//
// Goals: 100 in all four, LCP <= 1.8 s, CLS 0; the throttled first frame within
// 1.05x its floor.
import { execFile, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { BUNDLE, chromiumPath, launchBrowser, noteFirstFrame, serveWithBundleServer, throttle } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const lighthouseDir = resolve(here, "..", "..", "tools", "measure", "lighthouse");

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const runs = option("--runs", 3);
const loads = option("--loads", 3);
const kbps = option("--kbps", 4000);
const noLighthouseAt = args.indexOf("--no-lighthouse");
const withLighthouse = noLighthouseAt < 0;
if (!withLighthouse) args.splice(noLighthouseAt, 1);
const bundles = (args.length ? args : [`after=${BUNDLE}`]).map((a) => {
  const [name, dir] = a.includes("=") ? [a.slice(0, a.indexOf("=")), a.slice(a.indexOf("=") + 1)] : [a, a];
  if (!existsSync(join(dir, "index.html"))) throw new Error(`no bundle in ${dir}`);
  return { name, dir: resolve(dir) };
});
const LATENCY_MS = 40;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function lighthouseBin() {
  const bin = join(lighthouseDir, "node_modules", ".bin", "lighthouse");
  const installed = join(lighthouseDir, "node_modules", ".package-lock.json");
  if (!existsSync(bin) || !existsSync(installed) ||
      readFileSync(join(lighthouseDir, "package-lock.json")).length === 0) {
    const r = spawnSync("npm", ["ci", "--no-audit", "--no-fund", "--loglevel=error"], { cwd: lighthouseDir, stdio: "inherit" });
    if (r.status !== 0) throw new Error("npm ci in tools/measure/lighthouse failed");
  }
  return bin;
}

// (Run beside this process's event loop, which serves the bundle meanwhile.)
async function lighthouse(bin, url) {
  const out = mkdtempSync(join(tmpdir(), "torivel-lighthouse-"));
  const report = join(out, "report.json");
  const failure = await new Promise((ok) => {
    execFile(bin, [url, "--quiet", "--output=json", `--output-path=${report}`, "--chrome-flags=--headless --no-sandbox"], {
      env: { ...process.env, CHROME_PATH: chromiumPath() }, timeout: 180000,
    }, (e, stdout, stderr) => ok(e ? `${e.message} ${stderr}` : null));
  });
  try {
    if (failure || !existsSync(report)) throw new Error(`lighthouse failed: ${failure}`);
    const lhr = JSON.parse(readFileSync(report, "utf8"));
    const score = (id) => Math.round(100 * lhr.categories[id].score);
    return {
      performance: score("performance"), accessibility: score("accessibility"),
      "best-practices": score("best-practices"), seo: score("seo"),
      lcp: lhr.audits["largest-contentful-paint"].numericValue,
      cls: lhr.audits["cumulative-layout-shift"].numericValue,
    };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// One fresh page: the first frame's time and the bytes that came before it.
async function firstFrame(context, url, throttled) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 412, height: 823 });
  const cdp = throttled ? await throttle(context, page, kbps, LATENCY_MS) : await context.newCDPSession(page);
  if (!throttled) await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  await noteFirstFrame(page);
  await page.goto(url);
  const at = await page.waitForFunction(() => window.__firstFrameAt, null, { timeout: 60000 }).then((h) => h.jsonValue());
  const bytes = await page.evaluate((t) => [...performance.getEntriesByType("navigation"),
    ...performance.getEntriesByType("resource")]
    .filter((e) => e.responseEnd <= t).reduce((sum, e) => sum + (e.transferSize || e.encodedBodySize || 0), 0), at);
  await page.close();
  return { at, bytes };
}

const servers = [];
for (const b of bundles) {
  b.server = await serveWithBundleServer(b.dir);
  servers.push(b.server);
  b.lh = [];
  b.loopback = [];
  b.slow = [];
  b.bytes = [];
}
const browser = await launchBrowser();
try {
  const bin = withLighthouse ? lighthouseBin() : null;
  for (let r = 0; r < runs; r++) {
    for (const b of bundles) {
      if (bin) b.lh.push(await lighthouse(bin, b.server.url));
      for (let i = 0; i < loads; i++) {
        b.loopback.push((await firstFrame(browser.context, b.server.url, false)).at);
        const slow = await firstFrame(browser.context, b.server.url, true);
        b.slow.push(slow.at);
        b.bytes.push(slow.bytes);
      }
    }
  }
} finally {
  await browser.close();
  for (const s of servers) await s.close();
}

for (const b of bundles) {
  console.log(`${b.name}: ${b.dir}`);
  if (b.lh.length) {
    const m = (k) => median(b.lh.map((x) => x[k]));
    const all = (k, f) => b.lh.map((x) => f(x[k])).join(", ");
    console.log(`  Lighthouse (mobile), median of ${b.lh.length}: performance ${m("performance")}, accessibility ` +
      `${m("accessibility")}, best practices ${m("best-practices")}, SEO ${m("seo")}; LCP ${(m("lcp") / 1000).toFixed(2)} s, ` +
      `CLS ${m("cls").toFixed(3)}`);
    console.log(`    runs: performance ${all("performance", String)}; LCP ${all("lcp", (v) => (v / 1000).toFixed(2))} s; ` +
      `CLS ${all("cls", (v) => v.toFixed(3))}`);
  }
  const bytes = median(b.bytes);
  const floor = (bytes * 8) / (kbps * 1000) * 1000 + 3 * LATENCY_MS;
  const slow = median(b.slow);
  console.log(`  first frame on loopback: median ${median(b.loopback).toFixed(0)} ms of ${b.loopback.length} loads ` +
    `(${b.loopback.map((x) => x.toFixed(0)).join(", ")})`);
  console.log(`  first frame at ${kbps} kbit/s + ${LATENCY_MS} ms: median ${slow.toFixed(0)} ms of ${b.slow.length} loads ` +
    `(${b.slow.map((x) => x.toFixed(0)).join(", ")}); ${(bytes / 1000).toFixed(0)} KB before it, floor ${floor.toFixed(0)} ms, ` +
    `${(slow / floor).toFixed(3)}x the floor`);
}
console.log("goals: 100 in all four, LCP <= 1.8 s, CLS 0; the throttled first frame within 1.05x its floor");
