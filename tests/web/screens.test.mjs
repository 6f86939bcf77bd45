// Phones and tablets in headless Chromium, by touch: at 844 x 390 and 1024 x 768
// (the page's play layout, the picture beside the options) every text is 20 px
// or more and every target 44 px or more, and nothing covers the picture; at
// 390 x 844 the page plays held upright, and on once turned
// (tests/web/portrait.test.mjs has the upright layout). Screenshots of each land in
// build-web/test-shots/; the smallest text and target are printed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { afterLayerCloses, bundleAndBrowser, canvasBox, openGame, shot, waitForState } from "./harness.mjs";

// The picture's area on the 1440 x 900 canvas (the board's inner text area).
const PICTURE = { x: 188, y: 158, w: 1064, h: 224 };

const env = bundleAndBrowser({ hasTouch: true });

// The smallest visible text and the smallest visible target (buttons of the page
// and the option buttons on the canvas, which the option labels cover exactly).
function measure(page) {
  return page.evaluate(() => {
    const shown = (el) => {
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el);
      return r.width > 1 && r.height > 1 && cs.visibility !== "hidden" && cs.display !== "none" && !el.closest("[hidden]");
    };
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const el = t.parentElement;
      if (!t.textContent.trim() || el.closest("script") || !shown(el)) continue;
      texts.push({ text: t.textContent.trim(), size: parseFloat(getComputedStyle(el).fontSize) });
    }
    const targets = [...document.querySelectorAll("button")].filter(shown).map((b) => {
      const r = b.getBoundingClientRect();
      return { text: b.textContent, w: r.width, h: r.height };
    });
    const min = (xs, f) => xs.reduce((a, x) => (f(x) < f(a) ? x : a), xs[0]) || null;
    return { text: min(texts, (t) => t.size), target: min(targets, (b) => Math.min(b.w, b.h)), count: texts.length };
  });
}

const rectOf = (page, sel) => page.$eval(sel, (e) => e.getBoundingClientRect().toJSON());
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.width && a.y < b.y + b.h && b.y < a.y + a.height;

function checkSizes(name, m) {
  console.log(`${name}: smallest text ${m.text.size.toFixed(1)} px ("${m.text.text.slice(0, 24)}"), ` +
    (m.target ? `smallest target ${Math.min(m.target.w, m.target.h).toFixed(1)} px ("${m.target.text}")` : "no target"));
  assert.ok(m.text.size >= 20, `${name}: "${m.text.text}" at ${m.text.size} px`);
  if (m.target) assert.ok(m.target.w >= 44 && m.target.h >= 44, `${name}: "${m.target.text}" ${m.target.w} x ${m.target.h}`);
}

describe("phones and tablets", () => {
  for (const vp of [{ width: 844, height: 390 }, { width: 1024, height: 768 }]) {
    test(`${vp.width} x ${vp.height}: large texts and targets, and the picture uncovered`, async () => {
      const { page, errors } = await openGame(env.browser.context, env.server.url, vp);
      const name = `${vp.width}x${vp.height}`;
      checkSizes(`${name} menu`, await measure(page));
      await shot(page, `screen-${name}-menu`);
      await page.tap("#start");
      await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
      await afterLayerCloses(page);
      assert.equal(await page.isVisible("#turn"), false);
      // The picture as shown: its area on the canvas, within the canvas's shown
      // part (the page's play layout shows only the picture's box of it).
      const c = await canvasBox(page);
      const s = c.w / 1440;
      const box = await rectOf(page, "#crop");
      const x = Math.max(c.x + PICTURE.x * s, box.x);
      const y = Math.max(c.y + PICTURE.y * s, box.y);
      const picture = { x, y, w: Math.min(c.x + (PICTURE.x + PICTURE.w) * s, box.right) - x, h: Math.min(c.y + (PICTURE.y + PICTURE.h) * s, box.bottom) - y };
      assert.ok(picture.w > 100 && picture.h > 100, `the picture shows ${JSON.stringify(picture)}`);
      checkSizes(`${name} play`, await measure(page));
      assert.ok(!overlaps(await rectOf(page, "#hud"), picture), "the top bar covers the picture");
      await shot(page, `screen-${name}-play`);
      const b = (await page.$$eval("#blocks .block", (els) => els.map((e) => e.getBoundingClientRect().toJSON())))[3];
      await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
      await waitForState(page, (p) => p.toastText !== "");
      checkSizes(`${name} feedback`, await measure(page));
      assert.ok(!overlaps(await rectOf(page, "#toast"), picture), "the toast covers the picture");
      assert.ok(!overlaps(await rectOf(page, "#hud"), picture), "the top bar covers the picture");
      await shot(page, `screen-${name}-feedback`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("390 x 844: plays held upright, and on after it is turned", async () => {
    const { page, errors } = await openGame(env.browser.context, env.server.url, { width: 390, height: 844 });
    checkSizes("390x844 menu", await measure(page));
    await shot(page, "screen-390x844-menu");
    await page.tap("#start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    await afterLayerCloses(page);
    assert.equal(await page.isVisible("#turn"), false);
    const upright = await measure(page);
    assert.ok(upright.target, "the options are there to press");
    checkSizes("390x844 play", upright);
    await shot(page, "screen-390x844-play");
    // Turned: the same question, in the landscape layout.
    await page.setViewportSize({ width: 844, height: 390 });
    await page.waitForFunction(() => document.documentElement.classList.contains("beside"));
    const turned = await measure(page);
    assert.ok(turned.target, "the options are back");
    checkSizes("390x844 turned", turned);
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
