// What of a player's presses reaches the game, played in headless Chromium: the
// rest of the gesture that closed the menu or a dialog (a double tap or click,
// a held Enter) never answers the next question, while a deliberate press
// 0.6 s later does; dialogs keep the keyboard; the guide opens from the menu;
// and the options are buttons that keyboard and assistive technology can press.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  OPTION_RECTS,
  afterLayerCloses,
  bundleAndBrowser,
  canvasBox,
  centre,
  openGame,
  optionCentre,
  payloadCount,
  payloadsSince,
  shot,
  waitForState,
} from "./harness.mjs";

const env = bundleAndBrowser({ hasTouch: true });

const sleepUntil = (page, t) => page.waitForTimeout(Math.max(0, t - Date.now()));
const focusedText = (page) => page.evaluate(() => document.activeElement.textContent);

// Client centre of option `i` on the canvas.
// One press at a point by the mouse or a finger.
function press(page, how, { x, y }) {
  return how === "touch" ? page.touchscreen.tap(x, y) : page.mouse.click(x, y);
}

// Enter held on the focused button for 450 ms: the browser's repeats, then the release.
async function holdEnter(page, t0) {
  await page.keyboard.down("Enter");
  while (Date.now() - t0 < 450) {
    await page.waitForTimeout(35);
    await page.keyboard.down("Enter");  // playwright sends it as a repeat
  }
  await page.keyboard.up("Enter");
}

// Since payload `since`: no answer was given (no feedback toast ever shown), and
// the game stands on question 1 of `level`.
async function assertUnanswered(page, since, level) {
  await waitForState(page, (p) => p.hudVisible);
  const seen = await payloadsSince(page, since);
  assert.ok(seen.some((p) => p.hudVisible), "the game did not start the level");
  assert.deepEqual(seen.filter((p) => p.toastText !== "").map((p) => p.leftLines), [], "a stray press answered");
  const last = seen[seen.length - 1];
  assert.deepEqual(last.leftLines, [`단계 ${level}`, "문항 1 / 5"]);
}

// Answers the rest of the level with Space, until the level dialog shows.
async function finishLevel(page) {
  for (;;) {
    const p = await waitForState(page, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));
    if (p.modalVisible) return p;
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
  }
}

// The option whose button lies under client point `at`, or -1. (In the canvas's
// own layout the buttons cover the canvas's option buttons exactly.)
function optionUnder(page, at) {
  return page.$$eval("#blocks .block", (els, { x, y }) => els.findIndex((b) => {
    const r = b.getBoundingClientRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }), at);
}

// In the page's own play layout (the picture's box and the page's option
// buttons, as at 1440 x 900) and in the canvas's own (the whole canvas
// letterboxed, kept in a window too short for the page's), where the presses
// land on the canvas itself.
const GESTURE_SIZES = [
  { width: 1440, height: 900, layout: "the page's" },
  { width: 1280, height: 380, layout: "the canvas's" },
];
for (const size of GESTURE_SIZES) {
  describe(`the gesture that closed the menu or a dialog never answers, in ${size.layout} layout`, () => {
    let page;
    let errors;
    // Where option 3 shows once a run is on (the menu hides it).
    let option3;
    before(async () => {
      ({ page, errors } = await openGame(env.browser.context, env.server.url, size));
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("paged")), size.layout === "the page's");
      await page.click("#start");
      await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
      option3 = await optionCentre(page, 3);
      await afterLayerCloses(page);
      await page.keyboard.press("Escape");
      await waitForState(page, (p) => p.menuVisible);
      await afterLayerCloses(page);
    });
    after(async () => {
      await page?.close();
    });

    // The first press on 시작하기; the second of a double tap 120 ms later where the
    // menu was (here over option 3); a deliberate press there 0.6 s after the first answers.
    for (const how of ["mouse", "touch", "enter"]) {
      test(`시작하기 by ${how === "enter" ? "a held Enter" : `two ${how} presses 120 ms apart`}`, async () => {
        await waitForState(page, (p) => p.menuVisible);
        const start = centre(await page.$eval("#start", (e) => e.getBoundingClientRect().toJSON()));
        const target = option3;
        const since = await payloadCount(page);
        const t0 = Date.now();
        if (how === "enter") {
          assert.equal(await page.evaluate(() => document.activeElement.id), "start");
          await holdEnter(page, t0);
        } else {
          await press(page, how, start);
          await sleepUntil(page, t0 + 120);
          await press(page, how, target);
        }
        await sleepUntil(page, t0 + 580);
        await assertUnanswered(page, since, 1);
        await sleepUntil(page, t0 + 600);
        if (how === "enter") await page.keyboard.press("Enter");
        else await press(page, how, target);
        const p = await waitForState(page, (p) => p.toastText !== "");
        assert.deepEqual(p.leftLines, ["단계 1", "문항 1 / 5"]);
        await page.keyboard.press("Escape");
        await waitForState(page, (p) => p.menuVisible);
      });
    }

    // 다음 단계 closes the level dialog: the second press of a double tap and the
    // repeats of a held Enter must leave question 1 of the next level alone.
    let level = 1;
    for (const how of ["mouse", "touch", "enter"]) {
      test(`다음 단계 by ${how === "enter" ? "a held Enter" : `two ${how} presses 120 ms apart`}`, async () => {
        if (level === 1) {
          await page.click("#start");
          await waitForState(page, (p) => p.hudVisible);
          await afterLayerCloses(page);
        }
        await finishLevel(page);
        assert.equal(await focusedText(page), "다음 단계");
        if (how === "mouse") {
          // The dialog keeps the keyboard: Tab and Shift+Tab go round its two buttons.
          const round = [];
          for (const key of ["Tab", "Tab", "Shift+Tab", "Shift+Tab", "Tab"]) {
            await page.keyboard.press(key);
            round.push(await page.evaluate(() => [document.getElementById("modal").contains(document.activeElement), document.activeElement.textContent]));
          }
          assert.deepEqual(round, [[true, "메인으로"], [true, "다음 단계"], [true, "메인으로"], [true, "다음 단계"], [true, "메인으로"]]);
          await page.keyboard.press("Shift+Tab");
          assert.equal(await focusedText(page), "다음 단계");
          await shot(page, "input-level-dialog");
        }
        const next = centre(await page.$eval("#modal-primary", (e) => e.getBoundingClientRect().toJSON()));
        const since = await payloadCount(page);
        const t0 = Date.now();
        if (how === "enter") {
          await holdEnter(page, t0);
        } else {
          await press(page, how, next);
          await sleepUntil(page, t0 + 120);
          await press(page, how, next);
        }
        level += 1;
        await sleepUntil(page, t0 + 580);
        await assertUnanswered(page, since, level);
        await sleepUntil(page, t0 + 600);
        // A deliberate press: Enter on the canvas answers the focused option, a
        // press where the button was answers the option under it (if any).
        const under = await optionUnder(page, next);
        if (how === "enter" || under < 0) await page.keyboard.press("Enter");
        else await press(page, how, next);
        const p = await waitForState(page, (p) => p.toastText !== "");
        assert.deepEqual(p.leftLines, [`단계 ${level}`, "문항 1 / 5"]);
      });
    }

    // Escape held until the menu is back: its release lands on 시작하기, yet the
    // game must see it, or it takes Escape for still held and ignores the next one.
    test("a key released after the menu came back counts again in the next game", async () => {
      await page.keyboard.press("Escape");
      await waitForState(page, (p) => p.menuVisible);
      for (let round = 0; round < 2; round++) {
        await afterLayerCloses(page);
        await page.click("#start");
        await waitForState(page, (p) => p.hudVisible);
        await afterLayerCloses(page);
        assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
        await page.keyboard.down("Escape");
        await waitForState(page, (p) => p.menuVisible);
        assert.equal(await page.evaluate(() => document.activeElement.id), "start");
        await page.keyboard.up("Escape");
      }
    });

    test("no errors on the way", () => {
      assert.deepEqual(errors, []);
    });
  });
}

describe("the guide opens from the menu and closes again", () => {
  let page;
  let errors;
  before(async () => {
    ({ page, errors } = await openGame(env.browser.context, env.server.url));
  });

  const guideShown = (p) => p.modalVisible && p.modalKicker === "GUIDE";
  for (const [open, leave] of [["the I key", "Esc"], ["the 게임 안내 button by touch", "its 메인으로 button"], ["a click on 게임 안내", "Enter"]]) {
    test(`${open} opens it, ${leave} leaves it`, async () => {
      await waitForState(page, (p) => p.menuVisible);
      await afterLayerCloses(page);
      if (open === "the I key") await page.keyboard.press("i");
      else if (open.includes("touch")) await page.tap("#guide");
      else await page.click("#guide");
      const p = await waitForState(page, guideShown);
      assert.equal(p.modalTitle, "게임 안내");
      assert.equal(await page.isVisible("#menu"), false);
      assert.equal(await focusedText(page), "메인으로");
      // One button: Tab keeps the keyboard on it.
      await page.keyboard.press("Tab");
      assert.equal(await focusedText(page), "메인으로");
      if (open === "the I key") await shot(page, "input-guide");
      await afterLayerCloses(page);
      if (leave === "Esc") await page.keyboard.press("Escape");
      else if (leave === "Enter") await page.keyboard.press("Enter");
      else await page.tap("#modal-primary");
      await waitForState(page, (p) => p.menuVisible);
      assert.equal(await page.evaluate(() => document.activeElement.id), "start");
    });
  }

  test("I with Ctrl, or outside the menu, does not open it", async () => {
    await afterLayerCloses(page);
    const since = await payloadCount(page);
    await page.keyboard.press("Control+i");
    await page.waitForTimeout(150);
    assert.deepEqual((await payloadsSince(page, since)).filter(guideShown), []);
    assert.deepEqual(errors, []);
  });
});

describe("the options for keyboard and assistive technology", () => {
  let page;
  let errors;
  before(async () => {
    ({ page, errors } = await openGame(env.browser.context, env.server.url));
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    await afterLayerCloses(page);
  });

  test("the top bar is read first, then four buttons named by the options, and nothing more of the picture", async () => {
    const p = await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    const names = p.contentBlocks.map((b) => b.text);
    const tree = await page.locator("#stage").ariaSnapshot();
    const buttons = [...tree.matchAll(/- button "([^"]*)"/g)].map((m) => m[1]);
    assert.deepEqual(buttons, names, tree);
    // Reading order: the level, question and score before the first option.
    const first = tree.indexOf(`button "${names[0]}"`);
    for (const line of [...p.leftLines, p.centerLine, ...p.rightLines]) {
      const at = tree.indexOf(line);
      assert.ok(at >= 0 && at < first, `"${line}" is read before the options:\n${tree}`);
    }
    // Whatever else the tree says in Korean is the announcement of these texts.
    // Longest first: an option such as "무" must not eat into "무엇일까요".
    let rest = tree;
    const known = [...names, ...p.leftLines, p.centerLine, ...p.rightLines, "보기", "게임 화면"];
    for (const t of known.sort((a, b) => b.length - a.length)) rest = rest.split(t).join("");
    assert.deepEqual(rest.match(/[\uac00-\ud7a3]+/g) || [], [], tree);
    assert.deepEqual(await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return [c.getAttribute("aria-label"), c.textContent, c.getAttribute("aria-describedby")];
    }), ["게임 화면", "", null]);
  });

  test("the new question is announced in a live region", async () => {
    const p = await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    const live = await page.$eval("#announce", (e) => [e.getAttribute("aria-live"), e.textContent]);
    assert.equal(live[0], "polite");
    assert.equal(live[1], `단계 1, 문항 1 / 5. 이 그림의 이름은 무엇일까요? 보기: ${p.contentBlocks.map((b) => b.text).join(", ")}`);
  });

  // Focus an option button and press it: that option, at its place on the canvas, answers once.
  for (const [i, key] of [[2, "Enter"], [1, "Space"]]) {
    test(`${key} on option button ${i + 1} answers it exactly once`, async () => {
      const before = await waitForState(page, (p) => p.hudVisible && p.toastText === "" && p.contentBlocks.length === 4);
      const button = page.locator("#blocks .block").nth(i);
      await button.focus();
      const since = await payloadCount(page);
      await page.keyboard.press(key);
      const p = await waitForState(page, (p) => p.toastText !== "");
      assert.deepEqual(p.leftLines, before.leftLines);
      // At the centre of the option's rectangle on the canvas, wherever the canvas lies.
      const m = await page.evaluate(() => [window.__vantleCanvasMetrics.clientX, window.__vantleCanvasMetrics.clientY]);
      const c = await canvasBox(page);
      const r = OPTION_RECTS[i];
      const at = [((m[0] - c.x) * 1440) / c.w, ((m[1] - c.y) * 900) / c.h];
      assert.ok(Math.abs(at[0] - (r.x + r.w / 2)) < 0.5 && Math.abs(at[1] - (r.y + r.h / 2)) < 0.5, `pressed at ${at}`);
      const next = await waitForState(page, (p) => p.hudVisible && p.toastText === "");
      assert.notDeepEqual(next.leftLines, before.leftLines);
      await page.waitForTimeout(300);
      const answers = (await payloadsSince(page, since)).filter((q, k, all) => q.toastText !== "" && (k === 0 || all[k - 1].toastText === ""));
      assert.equal(answers.length, 1, "one answer");
      const live = await page.textContent("#announce");
      assert.ok(live.startsWith(`단계 1, ${next.leftLines[1]}.`), live);
    });
  }

  test("no errors on the way", () => {
    assert.deepEqual(errors, []);
  });
});
