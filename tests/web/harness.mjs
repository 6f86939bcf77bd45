// Shared pieces of the browser tests: a static server for the bundle on
// 127.0.0.1, Debian's Chromium driven by playwright-core, and helpers that
// read the page's state the way a player would see it.
// contract: see web/torivel-contract.js
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { after, before } from "node:test";
import { chromium } from "playwright-core";
import { TYPES, createBundleServer } from "../../tools/web/serve.mjs";

// The state payload's fields, in the order of its JSON text.
export { PAYLOAD_FIELDS } from "../../web/torivel-contract.js";

const here = new URL(".", import.meta.url).pathname;
// The served folder (tools/web/bundle.sh lays it out); the web build folder holds it.
export const BUNDLE = resolve(process.env.TORIVEL_WEB_BUNDLE || join(here, "..", "..", "build-web", "bundle"));
export const BUILD = resolve(BUNDLE, "..");
// Screenshots go to a folder of the build, never into the tree or the served folder.
export const SHOTS = resolve(process.env.TORIVEL_WEB_SHOTS || join(BUILD, "test-shots"));

// The option buttons of the 1440 x 900 play screen, in option order.
export const OPTION_RECTS = [
  { x: 160, y: 436, w: 548, h: 126 },
  { x: 732, y: 436, w: 548, h: 126 },
  { x: 160, y: 586, w: 548, h: 126 },
  { x: 732, y: 586, w: 548, h: 126 },
];
export const CANVAS = { w: 1440, h: 900 };


// Serves `dir` with the bundle's own server (tools/web/serve.mjs: its compressed
// copies, its caching) on 127.0.0.1 at a free port: each server is an origin of its
// own, with its own storage and service worker. Returns { url, close }.
export async function serveWithBundleServer(dir) {
  const server = createBundleServer(dir);
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.closeAllConnections();
      return new Promise((ok) => server.close(ok));
    },
  };
}

// Serves `dir` on 127.0.0.1 at a free port. Returns { url, close }. Responses say
// no-store unless `cacheable` (a page that says no-store never enters the
// back/forward cache).
export async function serveBundle(dir = BUNDLE, { cacheable = false } = {}) {
  const root = normalize(dir + sep);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    if (!file.startsWith(root)) {
      res.writeHead(403).end();
      return;
    }
    let body;
    try {
      if (!statSync(file).isFile()) throw new Error("not a file");
      body = readFileSync(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "content-type": TYPES[extname(file)] || "application/octet-stream",
      "cache-control": cacheable ? "no-cache" : "no-store",
    });
    res.end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((ok) => server.close(ok)),
  };
}

export function chromiumPath() {
  const found = spawnSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], { encoding: "utf8" });
  const path = found.stdout.trim();
  if (!path) throw new Error("no chromium on PATH (apt-get install chromium)");
  return path;
}

// Debian's Chromium, headless, with a fresh profile (a new user-data dir that
// playwright passes as --user-data-dir). The profile keeps IndexedDB across
// reloads, as a player's browser does. The service worker stays off unless a
// test asks for it (serviceWorkers: "allow"): the offline tests own it.
// Returns { context, close }.
// backForwardCache: keep the back/forward cache on (playwright turns it off).
export async function launchBrowser({ hasTouch = false, serviceWorkers = "block", backForwardCache = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "torivel-chromium-"));
  const root = process.getuid?.() === 0;
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
  ];
  if (root) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: !root,
    args,
    viewport: { width: 1440, height: 900 },
    hasTouch,
    serviceWorkers,
    acceptDownloads: true,
    ignoreDefaultArgs: backForwardCache ? ["--disable-back-forward-cache"] : [],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The bundle's server and a browser for the tests of the describe (or file) that
// calls this: started before its first test, closed after its last. Returns
// { server, browser }, filled once they are started; options go to launchBrowser.
export function bundleAndBrowser(options) {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serveBundle();
    env.browser = await launchBrowser(options);
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// For the measurements: the page's network throttled to `kbps` kilobit/s each way
// with `latencyMs` of latency (CDP); returns the CDP session.
export async function throttle(context, page, kbps, latencyMs) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  const bytesPerSecond = (kbps * 1000) / 8;
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: latencyMs, downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond,
  });
  return cdp;
}

// For the measurements: window.__firstFrameAt becomes the time (performance.now(),
// from the navigation's start) at which the program hands the page its first payload,
// at the end of its first frame's draw.
export const noteFirstFrame = (page) => page.addInitScript(() => {
  let ui;
  Object.defineProperty(window, "__vantleGameUi", {
    configurable: true,
    get: () => ui,
    set: (v) => {
      const { setState } = v;
      v.setState = (t) => {
        window.__firstFrameAt ??= performance.now();
        return setState(t);
      };
      ui = v;
    },
  });
});

// Opens the page and waits for the game's first payload. A test-only spy keeps every
// payload the page receives in window.__torivelPayloads and every action the game
// takes from it in window.__torivelActions.
export async function openGame(context, url, size = {}) {
  const { page, errors } = await newGamePage(context, size);
  await page.goto(url);
  await waitForState(page, (p) => p.menuVisible);
  return { page, errors };
}

// A page with the spies of openGame and its list of errors, before it loads anything.
// Runs in the page before its scripts: keeps every payload the page receives in
// window.__torivelPayloads and every action the game takes from it in
// window.__torivelActions. (Self-contained: it is handed to the page as text.)
export function payloadSpy() {
  window.__torivelPayloads = [];
  window.__torivelActions = [];
  let ui;
  Object.defineProperty(window, "__vantleGameUi", {
    configurable: true,
    get: () => ui,
    set: (value) => {
      const { setState, consumeAction } = value;
      value.setState = (text) => {
        window.__torivelPayloads.push(JSON.parse(text));
        return setState(text);
      };
      value.consumeAction = () => {
        const action = consumeAction();
        if (action !== null && action !== undefined) window.__torivelActions.push(action);
        return action;
      };
      ui = value;
    },
  });
}

export async function newGamePage(context, { width = 1440, height = 900 } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  await page.addInitScript(payloadSpy);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  return { page, errors };
}

// Where to press option i (0-3) of the question on screen: where the page lays the
// play screen out itself, the centre of its page button (which answers as a press
// at that rectangle's centre); else the centre of the option on the canvas.
export async function optionCentre(page, i) {
  const own = await page.evaluate((k) => {
    const b = document.querySelectorAll("#blocks .block")[k];
    if (!b || getComputedStyle(b).pointerEvents === "none") return null;
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, i);
  if (own) return own;
  const c = await canvasBox(page);
  const s = c.w / 1440;
  const r = OPTION_RECTS[i];
  return { x: c.x + (r.x + r.w / 2) * s, y: c.y + (r.y + r.h / 2) * s };
}

// The latest payload the page received.
// How many payloads the page has had, and those after the first n of them.
export const payloadCount = (page) => page.evaluate(() => window.__torivelPayloads.length);
export const payloadsSince = (page, n) => page.evaluate((i) => window.__torivelPayloads.slice(i), n);
// The centre of a box, as a point to press.
export const centre = (r) => ({ x: r.x + r.width / 2, y: r.y + r.height / 2 });

export function lastPayload(page) {
  return page.evaluate(() => window.__torivelPayloads[window.__torivelPayloads.length - 1] || null);
}

// Waits until the latest payload satisfies `pred` (a function of the payload,
// run in the page) and returns it.
export async function waitForState(page, pred, timeout = 10000) {
  const source = pred.toString();
  const handle = await page.waitForFunction(
    (src) => {
      const list = window.__torivelPayloads || [];
      const p = list[list.length - 1];
      return p && new Function("p", `return (${src})(p)`)(p) ? p : null;
    },
    source,
    { timeout, polling: "raf" },
  );
  return handle.jsonValue();
}

// The page keeps the rest of the gesture that closed its menu or a dialog (a
// double tap's second press, key repeats) from the game for 0.45 s; a person's
// next press comes later than that, and so do the tests'.
export const PRESS_GUARD_MS = 450;
export function afterLayerCloses(page) {
  return page.waitForTimeout(PRESS_GUARD_MS + 50);
}

export function stateOf(p) {
  if (p.menuVisible) return "menu";
  if (p.modalVisible) return p.primaryAction === "next" ? "level_complete" : p.modalKicker === "GUIDE" ? "license" : "game_complete";
  if (p.hudVisible) return p.toastText ? "feedback" : "playing";
  return "unknown";
}

// Colours of the window as shown on screen, at client points [[x, y], ...]: a
// screenshot decoded by the browser itself. (The canvas's own pixels can be right
// while the screen shows something else.)
export async function screenPixels(page, points) {
  const png = (await page.screenshot()).toString("base64");
  return page.evaluate(async ({ data, pts }) => {
    const blob = await (await fetch(`data:image/png;base64,${data}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = c.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return pts.map(([x, y]) => Array.from(ctx.getImageData(Math.floor(x), Math.floor(y), 1, 1).data.slice(0, 3)));
  }, { data: png, pts: points });
}

export async function shot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

// The option whose block text is the right answer is unknown to the page; the
// tests answer by position and read the outcome from the toast.
export async function canvasBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
}
