// The browser bundle played in headless Chromium: the menu payload, the option
// labels over the canvas's buttons, answering by click, by Space and by touch,
// the level dialog's two ways on, and the session record across a reload.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  CANVAS,
  OPTION_RECTS,
  afterLayerCloses,
  canvasBox,
  lastPayload,
  launchBrowser,
  openGame,
  screenPixels,
  serveBundle,
  shot,
  waitForState,
} from "./harness.mjs";

const TOASTS = ["맞았습니다.", "그림을 다시 한 번 보세요."];
const CSV_HEADER =
  "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions," +
  "hints_used,restarts,score";

let server;
before(async () => {
  server = await serveBundle();
});
after(async () => {
  await server?.close();
});

// The on-screen boxes of the page's option labels.
function blockBoxes(page) {
  return page.$$eval("#blocks .block", (els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el);
      return {
        x: r.left, y: r.top, w: r.width, h: r.height, text: el.textContent,
        fontSize: parseFloat(cs.fontSize), fontWeight: cs.fontWeight, color: cs.color,
        lineHeight: parseFloat(cs.lineHeight), paddingX: parseFloat(cs.paddingLeft),
        paddingY: parseFloat(cs.paddingTop), pointerEvents: cs.pointerEvents,
      };
    }),
  );
}

// Answers the current question by clicking option `index`'s label and returns
// the feedback payload.
async function answerByClick(page, index) {
  const boxes = await blockBoxes(page);
  const b = boxes[index];
  await page.mouse.click(b.x + b.w / 2, b.y + b.h / 2);
  return waitForState(page, (p) => p.toastText !== "");
}

// Waits out the feedback: the next question, or a dialog after the fifth.
function afterFeedback(page) {
  return waitForState(page, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));
}

async function downloadCsv(page) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  return { name: download.suggestedFilename(), text: readFileSync(await download.path(), "utf8") };
}

describe("option labels sit over the canvas's option buttons", () => {
  // The canvas's own layout, kept in windows too short for the page's (which
  // shows the picture larger wherever it fits): letterboxed both ways, the boxes
  // follow the canvas's display scale.
  const viewports = [
    { width: 1280, height: 380 },
    { width: 600, height: 383 },
    { width: 812, height: 375 },
  ];
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  for (const vp of viewports) {
    test(`${vp.width} x ${vp.height}`, async () => {
      const { page, errors } = await openGame(browser.context, server.url, vp);
      await page.click("#start");
      const p = await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
      assert.equal(await page.isVisible("#turn"), false, "the window is too small to play in");
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains("paged")), false);
      const canvas = await canvasBox(page);
      const s = Math.min(vp.width / CANVAS.w, vp.height / CANVAS.h);
      // The canvas keeps 1440:900, fills the window one way and is centred the other.
      assert.ok(Math.abs(canvas.w - CANVAS.w * s) < 0.5 && Math.abs(canvas.h - CANVAS.h * s) < 0.5, JSON.stringify(canvas));
      assert.ok(Math.abs(canvas.x - (vp.width - canvas.w) / 2) < 0.5 && Math.abs(canvas.y - (vp.height - canvas.h) / 2) < 0.5);

      assert.deepEqual(p.contentBlocks.map(({ x, y, w, h }) => ({ x, y, w, h })), OPTION_RECTS);
      const boxes = await blockBoxes(page);
      assert.equal(boxes.length, 4);
      boxes.forEach((b, i) => {
        const r = OPTION_RECTS[i];
        const want = { x: canvas.x + r.x * s, y: canvas.y + r.y * s, w: r.w * s, h: r.h * s };
        for (const k of ["x", "y", "w", "h"]) assert.ok(Math.abs(b[k] - want[k]) < 0.6, `block ${i} ${k}: ${b[k]} vs ${want[k]}`);
        const block = p.contentBlocks[i];
        assert.equal(b.text, block.text);
        assert.ok(Math.abs(b.fontSize - block.fontSize * s) < 0.05, `font ${b.fontSize}`);
        assert.equal(b.fontWeight, "800");
        assert.equal(b.color, "rgb(51, 57, 70)");
        assert.ok(Math.abs(b.lineHeight - block.lineHeight * b.fontSize) < 0.1);
        assert.ok(Math.abs(b.paddingX - block.paddingX * s) < 0.05 && Math.abs(b.paddingY - block.paddingY * s) < 0.05);
        assert.equal(b.pointerEvents, "none");
      });
      // On screen the buttons are where the payload says: white inside, the
      // background just outside.
      const at = (x, y) => [canvas.x + x * s, canvas.y + y * s];
      const r = OPTION_RECTS[3];
      const [inside, outside] = await screenPixels(page, [at(r.x + 30, r.y + 20), at(r.x + 274, r.y - 10)]);
      const near = (got, want, tol) => assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= tol), `${got} vs ${want}`);
      near(inside, [255, 255, 255], 2);
      near(outside, [247, 250, 245], 2);
      await shot(page, `playing-${vp.width}x${vp.height}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe("a run in the browser", () => {
  let browser;
  let page;
  let errors;
  before(async () => {
    browser = await launchBrowser();
    ({ page, errors } = await openGame(browser.context, server.url));
  });
  after(async () => {
    await browser?.close();
  });

  test("the page loads and the menu payload arrives", async () => {
    const p = await lastPayload(page);
    assert.deepEqual(p, {
      menuVisible: true, hudVisible: false, modalVisible: false, blockPointer: true,
      leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
      modalKicker: "", modalTitle: "", modalBody: "", modalLines: [],
      primaryAction: "", primaryLabel: "", secondaryAction: "", secondaryLabel: "",
    });
    assert.equal(await page.isVisible("#menu"), true);
    assert.equal(await page.isVisible("#loading"), false);
    assert.equal(await page.isVisible("#hud"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "start");
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [1440, 900]);
    await shot(page, "menu");
  });

  test("while the menu is up a press never reaches the canvas", async () => {
    await page.mouse.click(8, 890);
    await page.waitForTimeout(150);
    assert.equal((await lastPayload(page)).menuVisible, true);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), []);
  });

  let score = 0;
  test("the start button gives playing with the top bar", async () => {
    await page.click("#start");
    const p = await waitForState(page, (p) => p.hudVisible);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start"]);
    assert.deepEqual([p.leftLines, p.centerLine, p.rightLines], [["단계 1", "문항 1 / 5"], "이 그림의 이름은 무엇일까요?", ["점수 0"]]);
    assert.equal(p.blockPointer, false);
    assert.deepEqual(
      await page.$$eval("#hud .hud-left div, #hud .hud-center, #hud .hud-right div", (els) => els.map((e) => e.textContent)),
      ["단계 1", "문항 1 / 5", "이 그림의 이름은 무엇일까요?", "점수 0"],
    );
    // The game asked for the canvas's focus after acting on the start.
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
    await afterLayerCloses(page);
  });

  test("clicking a label answers and the toast shows the feedback", async () => {
    const p = await answerByClick(page, 1);
    assert.ok(TOASTS.includes(p.toastText), p.toastText);
    if (p.toastText === TOASTS[0]) score += 1;
    assert.deepEqual(p.rightLines, [`점수 ${score}`]);
    const toast = await page.$eval("#toast", (el) => ({
      text: el.textContent, live: el.getAttribute("aria-live"), role: el.getAttribute("role"),
      visible: el.getBoundingClientRect().height > 0,
    }));
    assert.deepEqual(toast, { text: p.toastText, live: "polite", role: "status", visible: true });
    await shot(page, "feedback");
    const next = await afterFeedback(page);
    assert.deepEqual(next.leftLines, ["단계 1", "문항 2 / 5"]);
    assert.equal(await page.$eval("#toast", (el) => el.textContent), "");
  });

  test("Space on the canvas answers the focused option", async () => {
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
    await page.keyboard.press("Space");
    const p = await waitForState(page, (p) => p.toastText !== "");
    assert.ok(TOASTS.includes(p.toastText));
    if (p.toastText === TOASTS[0]) score += 1;
    assert.deepEqual(p.leftLines, ["단계 1", "문항 2 / 5"]);
    await afterFeedback(page);
  });

  test("the fifth answer brings the level dialog, with focus on its main button", async () => {
    let p;
    for (let q = 3; q <= 5; q++) {
      const fb = await answerByClick(page, q % 4);
      if (fb.toastText === TOASTS[0]) score += 1;
      p = await afterFeedback(page);
    }
    assert.equal(p.modalVisible, true);
    assert.equal(p.blockPointer, true);
    assert.deepEqual(p.modalLines, [`이번 단계 점수 ${score} / 5`]);
    const dialog = await page.evaluate(() => {
      const d = document.querySelector("[role=dialog]");
      const label = document.getElementById(d.getAttribute("aria-labelledby"));
      const visible = (el) => !el.hidden && el.getBoundingClientRect().height > 0;
      return {
        label: label.textContent,
        kicker: document.getElementById("modal-kicker").textContent,
        lines: [...document.querySelectorAll("#modal-lines li")].map((li) => li.textContent),
        buttons: [...d.querySelectorAll("button")].filter(visible).map((b) => [b.tagName, b.textContent]),
        focused: document.activeElement.textContent,
      };
    });
    assert.deepEqual(dialog, {
      label: "단계를 마쳤습니다",
      kicker: "ROUND CLEAR",
      lines: [`이번 단계 점수 ${score} / 5`],
      buttons: [["BUTTON", "다음 단계"], ["BUTTON", "메인으로"]],
      focused: "다음 단계",
    });
    await shot(page, "level-complete");
  });

  test("while a dialog is up a press beside it never reaches the canvas", async () => {
    // On the canvas, a press in level_complete would start the next level.
    await page.mouse.click(20, 880);
    await page.waitForTimeout(150);
    assert.equal((await lastPayload(page)).modalVisible, true);
  });

  test("다음 단계 starts level 2, and 메인으로 in its dialog ends the run", async () => {
    // By keyboard: Enter on the focused main button (the game hears keys only on its canvas).
    await page.keyboard.press("Enter");
    let p = await waitForState(page, (p) => p.hudVisible);
    assert.deepEqual([p.leftLines, p.rightLines], [["단계 2", "문항 1 / 5"], ["점수 0"]]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
    await afterLayerCloses(page);
    for (let q = 1; q <= 5; q++) {
      await answerByClick(page, q % 4);
      p = await afterFeedback(page);
    }
    assert.equal(p.primaryAction, "next");
    // 메인으로 ends the run: it asks first, and 그만하기 there confirms.
    await page.click("#modal-secondary");
    await page.waitForSelector("#confirm-layer", { state: "visible" });
    assert.equal((await lastPayload(page)).modalVisible, true);
    await afterLayerCloses(page);
    await page.click("#confirm-stop");
    p = await waitForState(page, (p) => p.menuVisible);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start", "next", "menu"]);
    assert.equal(await page.evaluate(() => document.activeElement.id), "start");
    assert.deepEqual(errors, []);
    await afterLayerCloses(page);
  });

  test("the record holds the stopped run, and still does after a reload", async () => {
    const rowOf = (csv) => {
      const lines = csv.split("\r\n").filter(Boolean);
      assert.equal(lines[0], CSV_HEADER);
      return lines.slice(1).map((l) => l.split(","));
    };
    const first = await downloadCsv(page);
    assert.equal(first.name, "brelix_27_picture_naming_sessions.csv");
    const rows = rowOf(first.text);
    assert.equal(rows.length, 1);
    const [row] = rows;
    assert.equal(row[0], "brelix_27_picture_naming");
    assert.equal(row[1], "stopped");
    assert.equal(Number(row[7]) + Number(row[8]), 10, "correct + wrong answers");
    assert.equal(row[11], row[7], "score = correct answers");

    // The row reached IndexedDB; a reload loads it back before the first frame.
    await page.waitForFunction(() => window.Module.torivelLogSyncs >= 1);
    await page.reload();
    await waitForState(page, (p) => p.menuVisible);
    const again = await downloadCsv(page);
    assert.equal(again.text, first.text);
    assert.match(await page.textContent("#download-status"), /내려받았습니다/);
  });

  test("a run left by closing or reloading the page is recorded as stopped", async () => {
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible);
    await afterLayerCloses(page);
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
    await page.reload();
    await waitForState(page, (p) => p.menuVisible);
    const lines = (await downloadCsv(page)).text.split("\r\n").filter(Boolean);
    assert.equal(lines.length, 3);
    const row = lines[2].split(",");
    assert.equal(row[1], "stopped");
    assert.equal(Number(row[7]) + Number(row[8]), 1);
  });
});

describe("a phone turned: touches map through the canvas metrics", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser({ hasTouch: true });
  });
  after(async () => {
    await browser?.close();
  });

  // 812 x 375: a phone sideways, its browser's bars taking height; the page's
  // play layout does not fit, and the canvas is letterboxed at the sides.
  test("tapping a label answers, letterboxed at 812 x 375", async () => {
    const { page, errors } = await openGame(browser.context, server.url, { width: 812, height: 375 });
    const fresh = await downloadCsvStatus(page);
    assert.match(fresh, /없습니다/);
    await page.tap("#start");
    await waitForState(page, (p) => p.hudVisible);
    await afterLayerCloses(page);
    // The finger's position goes through the page's metrics. A tap in the 24 px gap
    // between options 2 and 3 answers nothing; one on label 3 answers. Off by the
    // letterbox (106 px here) the first would hit option 3.
    const canvas = await canvasBox(page);
    const s = canvas.w / CANVAS.w;
    const gap = { x: canvas.x + 720 * s, y: canvas.y + (OPTION_RECTS[3].y + 63) * s };
    await page.touchscreen.tap(gap.x, gap.y);
    await page.waitForTimeout(200);
    assert.equal((await lastPayload(page)).toastText, "");
    const b = (await blockBoxes(page))[3];
    await page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
    const p = await waitForState(page, (p) => p.toastText !== "");
    assert.ok(TOASTS.includes(p.toastText));
    assert.deepEqual(await page.evaluate(() => {
      const m = window.__vantleCanvasMetrics;
      return [m.left, m.top, m.width, m.height, m.viewportWidth, m.viewportHeight];
    }), [106, 0, 600, 375, 812, 375]);
    await shot(page, "tablet-feedback");
    assert.deepEqual(errors, []);
  });
});

async function downloadCsvStatus(page) {
  await page.click("#download");
  return page.textContent("#download-status");
}

describe("rows a closing page kept in localStorage", () => {
  // A page closed while IndexedDB was still writing keeps the session file in
  // localStorage; the next load puts back whatever rows IndexedDB did not get.
  const header = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared," +
    "correct_actions,wrong_actions,hints_used,restarts,score";
  const row = "brelix_27_picture_naming,stopped,2025-03-14T10:02:07,2025-03-14T10:02:12,5,ko,0,1,0,0,0,1";
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("go back into the file once, and the copy is dropped", async () => {
    await browser.context.addInitScript(([h, r]) => {
      if (!sessionStorage.getItem("seeded")) {
        sessionStorage.setItem("seeded", "1");
        localStorage.setItem("torivel-session-rows", h + "\r\n" + r + "\r\n");
      }
    }, [header, row]);
    const { page } = await openGame(browser.context, server.url);
    assert.equal((await downloadCsv(page)).text, header + "\r\n" + row + "\r\n");
    await page.waitForFunction(() => window.localStorage.getItem("torivel-session-rows") === null ||
      window.localStorage.getItem("torivel-session-rows").split("\r\n").filter(Boolean).length === 2);
    await page.reload();
    await waitForState(page, (p) => p.menuVisible);
    assert.equal((await downloadCsv(page)).text, header + "\r\n" + row + "\r\n", "the row is not put back twice");
  });
});
