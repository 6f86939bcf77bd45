// The page's first paint, in headless Chromium: it already has the window's own
// layout (no layout shift, upright or sideways, while the records menu's script
// comes late and while the font comes in), it is the menu (the largest paint lies in
// it, before the program is there), a start pressed before the program has
// loaded starts the run once it has, and the wasm is compiled as it streams in,
// its failure still ending in the message and the retry.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BUILD, BUNDLE, launchBrowser, newGamePage, serveBundle, shot, waitForState } from "./harness.mjs";

const font = JSON.parse(readFileSync(join(BUILD, "gen", "torivel-font.json"), "utf8")).file;

let server;
let browser;
before(async () => {
  server = await serveBundle();
  browser = await launchBrowser();
  // Every layout shift and largest paint of the page, from its very start.
  await browser.context.addInitScript(() => {
    window.__shifts = [];
    window.__lcp = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__shifts.push({ value: e.value, at: e.startTime, input: e.hadRecentInput,
        nodes: (e.sources || []).map((s) => (s.node && (s.node.id || s.node.nodeName)) || "?") });
    }).observe({ type: "layout-shift", buffered: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        window.__lcp.push({ at: e.startTime, size: e.size, inMenu: !!(e.element && e.element.closest("#menu")),
          what: e.element ? e.element.outerHTML.slice(0, 80) : "(gone)" });
      }
    }).observe({ type: "largest-contentful-paint", buffered: true });
  });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const later = (ms) => new Promise((ok) => setTimeout(ok, ms));

// Holds each request for `file` until the returned function is called.
async function hold(page, file) {
  let release;
  const released = new Promise((ok) => { release = ok; });
  await page.route(`**/${file}`, async (route) => {
    await released;
    await route.continue().catch(() => {});
  });
  return release;
}

const SIZES = [
  { name: "phone upright", width: 412, height: 823 },
  { name: "small phone upright", width: 360, height: 780 },
  { name: "laptop sideways", width: 1280, height: 800 },
  { name: "phone sideways", width: 823, height: 412 },
];

describe("the first paint has its final layout", () => {
  for (const size of SIZES) {
    test(`${size.name} (${size.width} x ${size.height}): no layout shift while the scripts and the font come late`,
      async () => {
        const { page, errors } = await newGamePage(browser.context, size);
        // The font and the one script of the page's own outside it (its other scripts
        // lie inside it) come late: the browser paints first.
        for (const f of ["records/records-menu.js", font]) {
          await page.route(`**/${f}`, async (route) => {
            await later(f === font ? 900 : 400);
            await route.continue().catch(() => {});
          });
        }
        const releaseWasm = await hold(page, "torivel.wasm");
        await page.goto(server.url, { waitUntil: "commit" });
        await page.waitForFunction(() => document.fonts.status === "loaded" && document.getElementById("menu"));
        await page.evaluate(() => document.fonts.ready);
        await later(300);
        await shot(page, `first-paint-${size.width}x${size.height}`);
        // What shows is the menu, its start button on top of everything.
        assert.equal(await page.evaluate(() => {
          const r = document.getElementById("start").getBoundingClientRect();
          const el = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !!el && el.closest("#start") !== null;
        }), true, "the start button shows");
        releaseWasm();
        await waitForState(page, (p) => p.menuVisible);
        await later(500);
        const shifts = await page.evaluate(() => window.__shifts);
        assert.deepEqual(shifts, [], "layout shifts");
        assert.deepEqual(errors, []);
        await page.close();
      });
  }
});

describe("the menu is the first paint", () => {
  test("before the program is there, the largest paint lies in the menu and the menu is up", async () => {
    const { page } = await newGamePage(browser.context, { width: 412, height: 823 });
    const releaseWasm = await hold(page, "torivel.wasm");
    await page.goto(server.url);
    await page.evaluate(() => document.fonts.ready);
    await later(500);
    const lcp = await page.evaluate(() => window.__lcp);
    assert.ok(lcp.length > 0, "no largest paint");
    assert.equal(lcp[lcp.length - 1].inMenu, true, JSON.stringify(lcp));
    assert.equal(await page.isVisible("#start"), true);
    assert.equal(await page.evaluate(() => window.__torivelPayloads.length), 0, "the program ran already");
    releaseWasm();
    await waitForState(page, (p) => p.menuVisible);
    // The program's menu is the same menu: nothing of it moved.
    assert.deepEqual(await page.evaluate(() => window.__shifts), []);
    await page.close();
  });

  test("a start pressed before the program has loaded starts the run once it has", async () => {
    const { page, errors } = await newGamePage(browser.context, { width: 1440, height: 900 });
    const releaseWasm = await hold(page, "torivel.wasm");
    await page.goto(server.url);
    await page.click("#start", { timeout: 3000 });
    assert.equal(await page.evaluate(() => window.__torivelPayloads.length), 0, "the program ran already");
    await page.waitForSelector("#pictures-status", { state: "visible", timeout: 3000 });
    releaseWasm();
    const p = await waitForState(page, (q) => q.hudVisible && q.contentBlocks.length === 4);
    assert.equal(p.menuVisible, false);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
    assert.equal(await page.isVisible("#menu"), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("the wasm is compiled as it streams in", () => {
  const wasm = readFileSync(join(BUNDLE, "torivel.wasm"));
  const cases = [
    { name: "a wasm cut off halfway", fault: (route) => route.fulfill({ status: 200, contentType: "application/wasm",
      body: wasm.subarray(0, wasm.length >> 1) }) },
    { name: "a wasm that is no wasm", fault: (route) => route.fulfill({ status: 200, contentType: "application/wasm",
      body: "<!doctype html><p>not here" }) },
    { name: "a wasm request that is reset", fault: (route) => route.abort("connectionreset") },
  ];
  for (const c of cases) {
    test(`${c.name}: the message and the retry, then the game from a streamed compile`, async () => {
      const { page, errors } = await newGamePage(browser.context);
      await page.addInitScript(() => {
        const W = window.WebAssembly;
        window.__compiles = { streamed: 0, whole: 0, instantiatedFrom: [] };
        const streaming = W.compileStreaming;
        W.compileStreaming = function (...a) {
          window.__compiles.streamed++;
          return streaming.apply(this, a);
        };
        const compile = W.compile;
        W.compile = function (...a) {
          window.__compiles.whole++;
          return compile.apply(this, a);
        };
        const instantiate = W.instantiate;
        W.instantiate = function (what, ...a) {
          window.__compiles.instantiatedFrom.push(what instanceof W.Module ? "module" : "bytes");
          return instantiate.call(this, what, ...a);
        };
      });
      await page.route("**/torivel.wasm", c.fault);
      await page.goto(server.url);
      await page.waitForSelector("#retry", { state: "visible", timeout: 5000 });
      assert.equal(await page.textContent("#loading-text"), "게임을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.");
      assert.equal(await page.isVisible("#menu"), false, "the menu hides the message");
      await page.unroute("**/torivel.wasm");
      await page.click("#retry");
      await waitForState(page, (p) => p.menuVisible);
      const compiles = await page.evaluate(() => window.__compiles);
      assert.equal(compiles.streamed, 2, JSON.stringify(compiles));
      assert.equal(compiles.whole, 0, JSON.stringify(compiles));
      assert.deepEqual(compiles.instantiatedFrom, ["module"]);
      assert.deepEqual(errors.filter((e) => !/^Failed to load resource/.test(e)), []);
      await page.close();
    });
  }
});
