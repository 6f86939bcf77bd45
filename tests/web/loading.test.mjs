// A program file that fails to load, in headless Chromium: an error answer, a
// failed connection, a request that never answers. Each ends within its bound in
// the Korean message with the "다시 시도" button and no uncaught error, and the
// retry starts the game once the file is back.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BUNDLE, launchBrowser, newGamePage, serveBundle, shot, waitForState } from "./harness.mjs";

// The page's bound for a request that brings nothing, shortened for the test.
const STALL_MS = 1500;

let server;
let browser;
before(async () => {
  server = await serveBundle();
  browser = await launchBrowser();
  await browser.context.addInitScript((ms) => {
    window.__torivelLoadStallMs = ms;
  }, STALL_MS);
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const cases = [
  { name: "torivel.wasm answers 404", file: "torivel.wasm", fault: (route) => route.fulfill({ status: 404, body: "" }), bound: 4000 },
  { name: "the wasm request fails", file: "torivel.wasm", fault: (route) => route.abort("failed"), bound: 4000 },
  { name: "the program's script fails", file: "torivel.js", fault: (route) => route.abort("connectionaborted"), bound: 4000 },
  { name: "the wasm request never answers", file: "torivel.wasm", fault: () => {}, bound: STALL_MS + 3000 },
];

describe("a file that fails to load", () => {
  for (const c of cases) {
    test(`${c.name}: the message and the retry button, then the game on retry`, async () => {
      const { page, errors } = await newGamePage(browser.context);
      await page.route(`**/${c.file}`, c.fault);
      const t0 = Date.now();
      await page.goto(server.url);
      await page.waitForSelector("#retry", { state: "visible", timeout: c.bound });
      assert.ok(Date.now() - t0 < c.bound, `${Date.now() - t0} ms`);
      assert.equal(await page.textContent("#loading-text"), "게임을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.");
      assert.equal(await page.textContent("#retry"), "다시 시도");
      assert.equal(await page.evaluate(() => document.activeElement.id), "retry");
      if (c.name.includes("404")) await shot(page, "load-failed");
      // The browser's own log of a failed request is not an error of the page.
      assert.deepEqual(errors.filter((e) => !/^Failed to load resource/.test(e)), []);

      await page.unroute(`**/${c.file}`);
      await page.click("#retry");
      await waitForState(page, (p) => p.menuVisible);
      assert.equal(await page.isVisible("#loading"), false);
      assert.equal(await page.isVisible("#menu"), true);
      assert.deepEqual(errors.filter((e) => !/^Failed to load resource/.test(e)), []);
      await page.close();
    });
  }
});

describe("the page names only files the bundle holds", () => {
  test("every src, href and url() of the page and its styles", () => {
    const html = readFileSync(join(BUNDLE, "index.html"), "utf8");
    // (The page's styles and scripts, the loader among them, lie inside the page.)
    const css = [...html.matchAll(/<style>([^]*?)<\/style>/g)].map((m) => m[1]).join("\n");
    const loader = html;
    const named = [
      ...[...html.matchAll(/\s(?:src|href)="([^"]+)"/g)].map((m) => m[1]),
      ...[...css.matchAll(/url\("?([^")]+)"?\)/g)].map((m) => m[1]),
      ...JSON.parse(loader.match(/var FILES = (\[[^\]]*\])/)[1]),
    ].filter((f) => !/^(data:|https?:)/.test(f));
    assert.ok(named.includes("records/records-menu.js") && named.some((f) => f.startsWith("torivel-font.")), named.join(" "));
    assert.deepEqual(named.filter((f) => !existsSync(join(BUNDLE, f))), [], "named but not in the bundle");
    // The preload and the style ask for the same font file.
    const preload = html.match(/<link rel="preload" href="([^"]+)" as="font"/)[1];
    assert.deepEqual([...css.matchAll(/url\("?([^")]+)"?\)/g)].map((m) => m[1]), [preload]);
  });
});
