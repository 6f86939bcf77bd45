// Phones and a tablet held upright, in headless Chromium by touch: the play
// screen in one column (top bar, question, the canvas's picture enlarged, the
// options as the page's buttons), each option button answering exactly its
// option, a tap on the picture answering nothing, and a turn mid-question
// changing nothing. Then 그만하기, which asks once and ends the run as Escape
// (in play) or 메인으로 (on the level summary) does, whatever the fingers do.
// Screenshots land in build-web/test-shots/; the measured sizes are printed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  OPTION_RECTS,
  afterLayerCloses,
  bundleAndBrowser,
  centre,
  openGame,
  payloadCount,
  payloadsSince,
  shot,
  waitForState,
} from "./harness.mjs";

const TOASTS = ["맞았습니다.", "그림을 다시 한 번 보세요."];
const PORTRAIT = [
  { width: 360, height: 780, picture: 200 },
  { width: 390, height: 844, picture: 220 },
  { width: 768, height: 1024, picture: 360 },
];

const env = bundleAndBrowser({ hasTouch: true });

const boxOf = (page, sel) => page.$eval(sel, (e) => e.getBoundingClientRect().toJSON());
const optionTexts = (p) => p.contentBlocks.map((b) => b.text);

// The session rows the game has written so far (the file the page offers for download).
function sessionRows(page) {
  return page.evaluate(() => {
    const M = window.Module;
    let text = "";
    try {
      text = new TextDecoder().decode(M.FS.readFile(M.torivelSessionFile));
    } catch {
      return [];
    }
    return text.split("\r\n").filter(Boolean).slice(1).map((l) => l.split(","));
  });
}

// Every press that reaches the canvas, as the canvas point it maps to (the game
// takes a mouse press at its own position, a touch through the page's metrics).
function recordCanvasPresses(page) {
  return page.evaluate(() => {
    window.__canvasPresses = [];
    const c = document.getElementById("canvas");
    for (const type of ["mousedown", "touchstart"]) {
      c.addEventListener(type, (e) => {
        const r = c.getBoundingClientRect();
        const pt = type === "touchstart" ? e.changedTouches[0] : e;
        window.__canvasPresses.push({
          type,
          x: ((pt.clientX - r.left) * 1440) / r.width,
          y: ((pt.clientY - r.top) * 900) / r.height,
        });
      }, true);
    }
  });
}
const takeCanvasPresses = (page) => page.evaluate(() => window.__canvasPresses.splice(0));

// The shown parts of the play screen, each with whether it lies wholly inside the
// viewport and whether the element found at its centre and near its corners is
// itself (or inside it): nothing else lies over it.
function playScreenParts(page) {
  return page.evaluate(() => {
    const parts = [
      ["where", document.querySelector("#hud .hud-left")],
      ["score", document.querySelector("#hud .hud-right")],
      ["question", document.querySelector("#hud .hud-center")],
      ["stop", document.getElementById("stop")],
      ["picture", document.getElementById("crop")],
      ...[...document.querySelectorAll("#blocks .block")].map((b, i) => [`option ${i}`, b]),
    ];
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    // What is painted on top, whether or not it takes presses.
    const all = document.createElement("style");
    all.textContent = "* { pointer-events: auto !important; }";
    document.head.append(all);
    const found = parts.map(([name, el]) => {
      const r = el.getBoundingClientRect();
      const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= vw && r.bottom <= vh;
      const probes = [[0.5, 0.5], [0.1, 0.15], [0.9, 0.15], [0.1, 0.85], [0.9, 0.85]];
      const covered = probes.filter(([fx, fy]) => {
        const hit = document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy);
        return !hit || !(el === hit || el.contains(hit));
      }).map(([fx, fy]) => {
        const hit = document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy);
        return hit ? hit.id || hit.className || hit.tagName : "nothing";
      });
      const cs = getComputedStyle(el);
      return { name, inside, covered, w: r.width, h: r.height, fontSize: parseFloat(cs.fontSize) };
    });
    all.remove();
    return found;
  });
}

// The canvas's displayed scale, and the 256 px picture's displayed side.
async function pictureSide(page) {
  const m = await page.evaluate(() => ({ ...window.__vantleCanvasMetrics }));
  const c = await boxOf(page, "#canvas");
  // The metrics the game maps touches through are the canvas's displayed box.
  assert.deepEqual([m.left, m.top, m.width, m.height], [c.left, c.top, c.width, c.height]);
  return (256 * m.width) / 1440;
}

async function startRun(page) {
  await page.tap("#start");
  const p = await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4 && p.toastText === "");
  await afterLayerCloses(page);
  return p;
}

function waitForQuestion(page) {
  return waitForState(page, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));
}

describe("held upright", () => {
  for (const vp of PORTRAIT) {
    const name = `${vp.width}x${vp.height}`;
    test(`${name}: all on one screen, large, and each option button answers its option`, async () => {
      const { page, errors } = await openGame(env.browser.context, env.server.url, vp);
      await shot(page, `portrait-${name}-menu`);
      let p = await startRun(page);
      assert.equal(await page.isVisible("#turn"), false, "the page asks to turn the screen");
      await recordCanvasPresses(page);

      const parts = await playScreenParts(page);
      for (const part of parts) {
        assert.ok(part.inside, `${name}: ${part.name} is outside the screen`);
        assert.deepEqual(part.covered, [], `${name}: ${part.name} lies under another element`);
      }
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= window.innerHeight), true);
      const options = parts.filter((x) => x.name.startsWith("option"));
      assert.equal(options.length, 4);
      const side = await pictureSide(page);
      const minH = Math.min(...options.map((o) => o.h));
      const minFs = Math.min(...options.map((o) => o.fontSize));
      const small = parts.filter((x) => x.name !== "picture").reduce((a, x) => (x.fontSize < a.fontSize ? x : a));
      console.log(`${name}: picture ${side.toFixed(0)} px (box ${parts.find((x) => x.name === "picture").w.toFixed(0)} px wide), ` +
        `options ${minH.toFixed(0)} px tall with ${minFs.toFixed(1)} px text, smallest text ${small.fontSize} px (${small.name})`);
      assert.ok(side >= vp.picture, `${name}: the picture is ${side} px`);
      assert.ok(minH >= 64 && minFs >= 28, `${name}: options ${minH} px tall, text ${minFs} px`);
      assert.ok(small.fontSize >= 20);
      await shot(page, `portrait-${name}-play`);

      // A tap on the picture reaches the canvas inside the board, and answers nothing.
      const since = await payloadCount(page);
      const pic = centre(await boxOf(page, "#crop"));
      await page.touchscreen.tap(pic.x, pic.y);
      await page.waitForTimeout(300);
      assert.deepEqual((await payloadsSince(page, since)).filter((q) => q.toastText !== ""), [], "the picture answered");
      const onPicture = await takeCanvasPresses(page);
      assert.ok(onPicture.length >= 1);
      for (const at of onPicture) assert.ok(at.y > 130 && at.y < 410, `a tap on the picture at canvas y ${at.y}`);

      // Each option button, by touch: one press, inside that option's rectangle;
      // one toast; then the next question.
      for (let i = 0; i < 4; i++) {
        const b = await page.$$eval("#blocks .block", (els, k) => els[k].getBoundingClientRect().toJSON(), i);
        const before = await payloadCount(page);
        await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height * 0.8);
        const fb = await waitForState(page, (q) => q.toastText !== "");
        assert.ok(TOASTS.includes(fb.toastText));
        if (i === 0) await shot(page, `portrait-${name}-feedback`);
        const next = await waitForQuestion(page);
        const presses = await takeCanvasPresses(page);
        assert.equal(presses.length, 1, `option ${i}: ${JSON.stringify(presses)}`);
        const r = OPTION_RECTS[i];
        const at = presses[0];
        assert.ok(at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h, `option ${i} pressed at ${at.x}, ${at.y}`);
        const seen = await payloadsSince(page, before);
        const toasts = seen.filter((q, k) => q.toastText !== "" && (k === 0 || seen[k - 1].toastText === ""));
        assert.equal(toasts.length, 1, `option ${i}: ${toasts.length} answers`);
        assert.deepEqual(next.leftLines, ["단계 1", `문항 ${i + 2} / 5`]);
        assert.notDeepEqual(optionTexts(next), optionTexts(p));
        p = next;
      }
      assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("turning mid-question keeps the question, the focus and the record", async () => {
    const { page, errors } = await openGame(env.browser.context, env.server.url, { width: 390, height: 844 });
    const q = await startRun(page);
    await page.tap("#blocks .block:nth-child(2)");
    await waitForState(page, (p) => p.toastText !== "");
    const p = await waitForQuestion(page);
    await recordCanvasPresses(page);
    const rows = await sessionRows(page);
    await page.focus("#blocks .block:nth-child(3)");
    const since = await payloadCount(page);
    const turns = [{ width: 844, height: 390 }, { width: 390, height: 844 }, { width: 1024, height: 768 }, { width: 768, height: 1024 }];
    for (const [i, vp] of turns.entries()) {
      await page.setViewportSize(vp);
      await page.waitForTimeout(250);
      await shot(page, `portrait-turn-${i}-${vp.width}x${vp.height}`);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), p.contentBlocks[2].text);
      assert.equal(await page.isVisible("#turn"), false);
    }
    const seen = await payloadsSince(page, since);
    assert.deepEqual(seen.filter((x) => x.toastText !== "" || !x.hudVisible), [], "the turn answered or left the question");
    const last = seen.length ? seen[seen.length - 1] : p;
    assert.deepEqual([last.leftLines, optionTexts(last)], [p.leftLines, optionTexts(p)]);
    assert.deepEqual(await sessionRows(page), rows);
    assert.deepEqual(await takeCanvasPresses(page), []);
    // The focused option still answers itself, by keyboard, upright again.
    await page.keyboard.press("Enter");
    await waitForState(page, (x) => x.toastText !== "");
    const [at] = await takeCanvasPresses(page);
    const r = OPTION_RECTS[2];
    assert.ok(at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h, `pressed at ${at.x}, ${at.y}`);
    assert.notDeepEqual(optionTexts(q), optionTexts(p));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a screen too small even upright asks for a larger one, and plays once it is", async () => {
    const { page, errors } = await openGame(env.browser.context, env.server.url, { width: 300, height: 460 });
    await startRun(page);
    assert.equal(await page.isVisible("#turn"), true);
    assert.equal(await page.textContent("#turn-title"), "창을 더 크게 해 주세요");
    await shot(page, "portrait-300x460-request");
    const since = await payloadCount(page);
    await page.touchscreen.tap(150, 400);
    await page.waitForTimeout(200);
    assert.deepEqual((await payloadsSince(page, since)).filter((p) => p.toastText), []);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForFunction(() => document.getElementById("turn").hidden);
    await page.tap("#blocks .block:nth-child(4)");
    await waitForState(page, (p) => p.toastText !== "");
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// Answers the rest of the level with Space on the canvas, until its summary shows.
async function finishLevel(page) {
  for (;;) {
    const p = await waitForQuestion(page);
    if (p.modalVisible) return p;
    await page.focus("#canvas");
    await page.keyboard.press("Space");
    await waitForState(page, (q) => q.toastText !== "");
  }
}

describe("그만하기 asks once, and ends the run as Escape does", () => {
  // Where the run stands, and the stop button shown there.
  const places = [
    { where: "play", stop: "#stop", reach: async () => {} },
    { where: "the level summary", stop: "#modal-stop", reach: finishLevel },
  ];
  const screens = [
    { width: 390, height: 844, tap: true },
    { width: 1280, height: 800, tap: false },
  ];

  for (const vp of screens) {
    for (const place of places) {
      const name = `${vp.width}x${vp.height}, ${place.where}`;
      const press = async (page, sel) => {
        if (vp.tap) await page.tap(sel);
        else await page.click(sel);
      };

      test(`${name}: 계속하기 changes nothing, 그만하기 writes one stopped row and shows the menu`, async () => {
        const { page, errors } = await openGame(env.browser.context, env.server.url, vp);
        await startRun(page);
        await place.reach(page);
        await afterLayerCloses(page);
        if (place.where === "the level summary") {
          // Its 그만하기 lies clear of the dialog, both on the screen.
          const [stop, dialog] = [await boxOf(page, "#modal-stop"), await boxOf(page, "#modal")];
          const vpBox = { left: 0, top: 0, right: vp.width, bottom: vp.height };
          for (const r of [stop, dialog]) {
            assert.ok(r.left >= vpBox.left && r.top >= vpBox.top && r.right <= vpBox.right && r.bottom <= vpBox.bottom, JSON.stringify(r));
          }
          assert.ok(stop.bottom <= dialog.top || stop.right <= dialog.left, "그만하기 lies over the dialog");
        }
        const rows = await sessionRows(page);
        const since = await payloadCount(page);
        const focused = await page.evaluate(() => document.activeElement.id || document.activeElement.textContent);

        await press(page, place.stop);
        await page.waitForSelector("#confirm-layer", { state: "visible" });
        assert.equal(await page.textContent("#confirm-title"), "그만하고 처음 화면으로 갈까요?");
        assert.deepEqual(await page.$$eval("#confirm button", (bs) => bs.map((b) => b.textContent)), ["계속하기", "그만하기"]);
        for (const sel of ["#confirm-stop", "#confirm-continue"]) {
          const b = await page.$eval(sel, (e) => ({ ...e.getBoundingClientRect().toJSON(), fs: parseFloat(getComputedStyle(e).fontSize) }));
          assert.ok(b.height >= 64 && b.width >= 180 && b.fs >= 24, `${sel}: ${JSON.stringify(b)}`);
        }
        await shot(page, `stop-${vp.width}x${vp.height}-${place.where.replace(/ /g, "-")}-ask`);
        await afterLayerCloses(page);
        await press(page, "#confirm-continue");
        await page.waitForSelector("#confirm-layer", { state: "hidden" });
        await page.waitForTimeout(200);
        assert.deepEqual(await payloadsSince(page, since), [], "계속하기 changed the game");
        assert.deepEqual(await sessionRows(page), rows);
        assert.equal(await page.evaluate(() => document.activeElement.id || document.activeElement.textContent), focused);

        await afterLayerCloses(page);
        await press(page, place.stop);
        await page.waitForSelector("#confirm-layer", { state: "visible" });
        await afterLayerCloses(page);
        await press(page, "#confirm-stop");
        await waitForState(page, (p) => p.menuVisible);
        await page.waitForTimeout(300);
        const after = await sessionRows(page);
        assert.equal(after.length, rows.length + 1);
        const row = after[after.length - 1];
        assert.equal(row[1], "stopped");
        const answered = place.where === "play" ? 0 : 5;
        assert.equal(Number(row[7]) + Number(row[8]), answered);
        assert.equal(await page.isVisible("#menu"), true);
        assert.equal(await page.isVisible("#confirm-layer"), false);
        assert.equal(await page.evaluate(() => document.activeElement.id), "start");
        const actions = await page.evaluate(() => window.__torivelActions);
        assert.deepEqual(actions, place.where === "play" ? ["start"] : ["start", "menu"]);
        assert.deepEqual(errors, []);
        await page.close();
      });
    }

    // A double tap's second press lands where the next screen has its button:
    // the question's 그만하기 after the top bar's, 시작하기 after the question's.
    test(`${vp.width}x${vp.height}: double taps on 그만하기 and on its answer act once`, async () => {
      const { page, errors } = await openGame(env.browser.context, env.server.url, vp);
      const startAt = centre(await boxOf(page, "#start"));
      await startRun(page);
      const before = await sessionRows(page);
      const tap = (at) => (vp.tap ? page.touchscreen.tap(at.x, at.y) : page.mouse.click(at.x, at.y));
      const doubleTap = async (sel, second) => {
        const t0 = Date.now();
        await tap(centre(await boxOf(page, sel)));
        await page.waitForTimeout(Math.max(0, t0 + 120 - Date.now()));
        await tap(second);
      };
      await tap(centre(await boxOf(page, "#stop")));
      await page.waitForSelector("#confirm-layer", { state: "visible" });
      const yesAt = centre(await boxOf(page, "#confirm-stop"));
      await afterLayerCloses(page);
      await tap(centre(await boxOf(page, "#confirm-continue")));
      await page.waitForSelector("#confirm-layer", { state: "hidden" });
      await afterLayerCloses(page);

      await doubleTap("#stop", yesAt);
      await page.waitForTimeout(400);
      assert.equal(await page.isVisible("#confirm-layer"), true, "the second tap answered the question");
      assert.equal((await sessionRows(page)).length, before.length);
      await afterLayerCloses(page);
      const since = await payloadCount(page);
      await doubleTap("#confirm-stop", startAt);
      await waitForState(page, (p) => p.menuVisible);
      await page.waitForTimeout(600);
      const rows = (await sessionRows(page)).slice(before.length);
      assert.deepEqual(rows.map((r) => r[1]), ["stopped"]);
      assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"], "the second tap started a run");
      assert.equal((await payloadsSince(page, since)).pop().menuVisible, true);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
