// An idle tab sleeps, played in headless Chromium: while nothing changes (the
// menu, a question waiting for its answer) the program runs no frames; a page
// action, a key, a touch, a mouse press and a resize wake it, and it answers in
// the first frame after; the feedback still runs its frames; the page is never
// left with a payload other than what an awake program would give it. A host
// page that cannot wake the program still has its actions taken.
import assert from "node:assert/strict";
import { copyFileSync, mkdtempSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  BUNDLE,
  afterLayerCloses,
  bundleAndBrowser,
  newGamePage,
  optionCentre,
  payloadCount,
  serveBundle,
  waitForState,
} from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;

const env = bundleAndBrowser({ hasTouch: true });

// The game's page, with each payload tagged by the program frame that handed it
// over, counted from the last reset of the frame statistics (the first is 1).
async function openTagged(url = env.server.url) {
  const { page, errors } = await newGamePage(env.browser.context);
  await page.addInitScript(() => {
    window.__torivelFrameOf = [];
    const list = window.__torivelPayloads;
    const push = list.push.bind(list);
    list.push = (p) => {
      window.__torivelFrameOf.push(window.Module._torivel_frame_count() + 1);
      return push(p);
    };
  });
  await page.goto(url);
  await waitForState(page, (p) => p.menuVisible);
  await page.waitForFunction(() => window.Module.torivelPictures === "ready", null, { timeout: 20000 });
  return { page, errors };
}

const frames = (page) => page.evaluate(() => window.Module._torivel_frame_count());
// Payloads since index `n`, each with the frame that handed it over.
const payloadsSince = (page, n) => page.evaluate((i) => window.__torivelPayloads.slice(i).map((p, k) =>
  ({ p, frame: window.__torivelFrameOf[i + k] })), n);

// Waits until the program sleeps, then starts counting its frames afresh.
async function untilAsleep(page) {
  await page.waitForFunction(() => window.Module._torivel_sleeping() === 1, null, { timeout: 10000 });
  await page.evaluate(() => window.Module._torivel_frame_stats_reset());
}

// Waits for the first payload since index `n` that satisfies `pred`; returns it with its frame.
async function nextPayload(page, n, pred) {
  const src = pred.toString();
  await page.waitForFunction(({ i, s }) => window.__torivelPayloads.slice(i).some((p) =>
    new Function("p", `return (${s})(p)`)(p)), { i: n, s: src }, { timeout: 10000 });
  return (await payloadsSince(page, n)).find(({ p }) => new Function("p", `return (${src})(p)`)(p));
}

describe("an idle tab sleeps", () => {
  test("the menu and a waiting question run no frames while nothing changes", async () => {
    const { page, errors } = await openTagged();
    await untilAsleep(page);
    await page.waitForTimeout(1000);
    assert.equal(await frames(page), 0, "frames in 1 s of the idle menu");

    const n = await payloadCount(page);
    await page.click("#start");
    const started = await nextPayload(page, n, (p) => p.hudVisible && p.contentBlocks.length === 4);
    assert.equal(started.frame, 1, "the page's start is taken in the first frame after it");
    await untilAsleep(page);
    await page.waitForTimeout(1000);
    assert.equal(await frames(page), 0, "frames in 1 s of a question waiting for its answer");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a key, a touch, a mouse press and a resize wake it; each answer comes in the first frame, the feedback runs its frames", async () => {
    const { page, errors } = await openTagged();
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    await afterLayerCloses(page);
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("paged")), true);
    const inputs = [
      ["a key", () => page.keyboard.press("Space")],
      ["a touch on the page's option button", async () => { const c = await optionCentre(page, 1); await page.touchscreen.tap(c.x, c.y); }],
      // From the page's play layout to the canvas's own (a window too short for
      // the page's): the press lands on the canvas, at its new place and scale.
      ["a resize, then a mouse press where the option now is", async () => {
        await page.setViewportSize({ width: 1280, height: 380 });
        await page.waitForFunction(() => window.Module._torivel_frame_count() > 0, null, { timeout: 10000 });
        await untilAsleep(page);
        // The move wakes the program too: it comes first, and the press after it sleeps.
        assert.equal(await page.evaluate(() => document.documentElement.classList.contains("paged")), false);
        const c = await optionCentre(page, 2);
        await page.mouse.move(c.x, c.y);
        await untilAsleep(page);
        await page.mouse.down();
        await page.mouse.up();
      }],
      ["a touch on the canvas", async () => { const c = await optionCentre(page, 1); await page.touchscreen.tap(c.x, c.y); }],
    ];
    for (const [what, act] of inputs) {
      await untilAsleep(page);
      const n = await payloadCount(page);
      const question = (await payloadsSince(page, n - 1))[0].p.leftLines.join(" ");
      await act();
      const answered = await nextPayload(page, n, (p) => !!p.toastText);
      assert.equal(answered.frame, 1, `${what}: the answer shows in the first frame after it`);
      const next = await nextPayload(page, n, (p) => p.hudVisible && !p.toastText);
      assert.equal(next.frame - answered.frame, 59, `${what}: the feedback's 60 frames, the answer's own included`);
      assert.notEqual(next.p.leftLines.join(" "), question, `${what}: the next question follows`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("no payload is lost: kept awake, the program gives the sleeping page nothing new", async () => {
    const { page, errors } = await openTagged();
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    await afterLayerCloses(page);
    await untilAsleep(page);
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Space");
    await untilAsleep(page);
    const n = await payloadCount(page);
    const since = await payloadsSince(page, 0);
    assert.ok(since.some(({ p }) => p.toastText), "the answer was shown");
    const last = since[since.length - 1].p;
    assert.equal(last.toastText, "", "asleep after the feedback, on the next question");
    // Awake as the page was before it could sleep: a wake every animation frame.
    await page.evaluate(() => new Promise((done) => {
      const until = performance.now() + 700;
      const tick = () => {
        window.Module.torivelWake();
        if (performance.now() < until) requestAnimationFrame(tick);
        else done();
      };
      requestAnimationFrame(tick);
    }));
    assert.ok(await frames(page) >= 10, "the program ran frames meanwhile");
    assert.equal(await payloadCount(page), n, "and had nothing new for the page");
    const shown = await page.evaluate(() => ({
      center: document.querySelector("#hud .hud-center").textContent,
      toast: document.getElementById("toast").textContent,
      blocks: [...document.querySelectorAll("#blocks .block")].map((b) => b.textContent),
    }));
    assert.deepEqual(shown, { center: last.centerLine, toast: "", blocks: last.contentBlocks.map((b) => b.text) });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("a host page that cannot wake the program", () => {
  let dir;
  let bare;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "torivel-idle-host-"));
    for (const f of ["torivel.js", "torivel.wasm", "torivel-pictures.data"]) symlinkSync(join(BUNDLE, f), join(dir, f));
    copyFileSync(join(here, "fixtures", "bare-host.html"), join(dir, "index.html"));
    bare = await serveBundle(dir);
  });
  after(async () => {
    await bare?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("its start is still taken while the program sleeps", async () => {
    const { page, errors } = await openTagged(bare.url);
    await untilAsleep(page);
    await page.waitForTimeout(1000);
    assert.ok(await frames(page) <= 8, "a few looks a second, not 60 frames");
    await page.click("#bare-start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
