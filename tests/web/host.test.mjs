// The program on a host page of its own (fixtures/bare-host.html) that offers
// only __vantleGameUi, __vantleCanvasMetrics and Module.canvas, none of the
// game page's scripts: the pictures still come, so a start from the page's
// consumeAction begins a run; and a picture request that stops answering ends
// within its bound and is tried again, as on the game's page.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BUNDLE, launchBrowser, newGamePage, serveBundle, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const PICTURES = "**/torivel-pictures.data";

let dir;
let server;
let browser;
before(async () => {
  // The bundle's program files beside the bare page, and nothing more.
  dir = mkdtempSync(join(tmpdir(), "torivel-bare-host-"));
  for (const f of ["torivel.js", "torivel.wasm", "torivel-pictures.data"]) symlinkSync(join(BUNDLE, f), join(dir, f));
  copyFileSync(join(here, "fixtures", "bare-host.html"), join(dir, "index.html"));
  server = await serveBundle(dir);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function openBare() {
  const { page, errors } = await newGamePage(browser.context);
  await page.goto(server.url);
  await waitForState(page, (p) => p.menuVisible);
  return { page, errors };
}

async function startRun(page) {
  await page.click("#bare-start");
  await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4, 20000);
  assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
}

describe("a host page with only the two page objects", () => {
  test("the pictures arrive and a start from consumeAction begins a run", async () => {
    const { page, errors } = await openBare();
    // Nothing of our loader here, and the program keeps its bounded fetch to itself.
    assert.deepEqual(await page.evaluate(() => [typeof window.torivelFetchWhole, typeof window.torivelBoundedFetch]), ["undefined", "undefined"]);
    await page.waitForFunction(() => window.Module.torivelPictures === "ready", null, { timeout: 20000 });
    await startRun(page);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a picture request that never answers is cut at the stall bound, tried three times, then again on retry", async () => {
    const stallMs = 1500;
    const { page, errors } = await newGamePage(browser.context);
    await page.addInitScript((ms) => {
      window.__torivelLoadStallMs = ms;
    }, stallMs);
    let requests = 0;
    await page.route(PICTURES, () => {
      requests += 1;
    });
    const t0 = Date.now();
    await page.goto(server.url);
    await waitForState(page, (p) => p.menuVisible);
    // Three stalls and the two pauses between them (1 s, 2 s).
    await page.waitForFunction(() => window.Module.torivelPictures === "failed", null, { timeout: 3 * stallMs + 3000 + 10000 });
    assert.ok(Date.now() - t0 >= 3 * stallMs + 3000, `${Date.now() - t0} ms`);
    assert.equal(requests, 3);
    // The start waits for the pictures; the retry brings them.
    await page.click("#bare-start");
    await page.unroute(PICTURES);
    await page.evaluate(() => window.Module.torivelRetryPictures());
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4, 20000);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
    assert.deepEqual(errors.filter((e) => !/^Failed to load resource/.test(e)), []);
    await page.close();
  });
});
