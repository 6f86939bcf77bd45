// The hosting page as an older player meets it, on phones, a tablet and a PC
// window (and one at 200 % zoom, 640 x 400 CSS px), in headless Chromium by touch
// and mouse: 메인으로 on the level summary asks before it ends the run; the stop
// question says what is kept and offers 계속하기 first; right and wrong toasts look
// apart; every text of the menu, dialogs, toast and notices is 24 px or more on a
// phone; no keyboard hints on a touch screen until a key is pressed; and the
// picture large at every size, each page button answering its own option.
// Screenshots land in build-web/test-shots/.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  OPTION_RECTS,
  afterLayerCloses,
  launchBrowser,
  openGame,
  payloadCount,
  payloadsSince,
  serveBundle,
  shot,
  waitForState,
} from "./harness.mjs";

const SIZES = [
  { width: 360, height: 780, phone: true, picture: 300 },
  { width: 390, height: 844, phone: true, picture: 320 },
  { width: 768, height: 1024, picture: 440 },
  { width: 844, height: 390, phone: true, picture: 300 },
  { width: 1024, height: 768, picture: 400 },
  { width: 1280, height: 800, picture: 400 },
  { width: 640, height: 400, picture: 150 },
];
const nameOf = (vp) => `${vp.width}x${vp.height}`;

// The game's own feedback texts, read from its text table.
const language = readFileSync(new URL("../../game/language.cpp", import.meta.url), "utf8");
const textOf = (key) => language.match(new RegExp(`\\{"${key}", "([^"]*)"\\}`))[1];
const RIGHT = textOf("correct");
const WRONG = textOf("wrong");

let server;
let touch;
let mouse;
before(async () => {
  server = await serveBundle();
  touch = await launchBrowser({ hasTouch: true });
  mouse = await launchBrowser();
});
after(async () => {
  await touch?.close();
  await mouse?.close();
  await server?.close();
});

function sessionRows(page) {
  return page.evaluate(() => {
    const M = window.Module;
    try {
      const text = new TextDecoder().decode(M.FS.readFile(M.torivelSessionFile));
      return text.split("\r\n").filter(Boolean).slice(1).map((l) => l.split(","));
    } catch {
      return [];
    }
  });
}

async function startRun(page) {
  await page.click("#start");
  const p = await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4 && p.toastText === "");
  await afterLayerCloses(page);
  return p;
}

const waitForQuestion = (page) => waitForState(page, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));

async function finishLevel(page) {
  for (;;) {
    const p = await waitForQuestion(page);
    if (p.modalVisible) return p;
    await page.focus("#canvas");
    await page.keyboard.press("Space");
    await waitForState(page, (q) => q.toastText !== "");
  }
}

// Every shown text node under `sel` with its font size.
function textSizes(page, sel) {
  return page.$$eval(sel, (roots) => {
    const out = [];
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        const el = t.parentElement;
        const r = el.getBoundingClientRect();
        const cs = getComputedStyle(el);
        if (!t.textContent.trim() || el.closest("[hidden]") || cs.display === "none" || cs.visibility === "hidden" || r.width < 1) continue;
        out.push({ text: t.textContent.trim().slice(0, 20), size: parseFloat(cs.fontSize) });
      }
    }
    return out;
  }, sel);
}

function assertLarge(name, sizes) {
  assert.ok(sizes.length > 0, `${name}: no text`);
  const small = sizes.filter((t) => t.size < 24);
  assert.deepEqual(small, [], `${name}: texts under 24 px`);
}

describe("the stop question and 메인으로 on the level summary", () => {
  for (const vp of [SIZES[1], SIZES[5], SIZES[3]]) {
    const name = nameOf(vp);
    test(`${name}: the question's words, order and focus; 메인으로 asks both ways`, async () => {
      const { page, errors } = await openGame((vp.phone ? touch : mouse).context, server.url, vp);
      const press = (sel) => (vp.phone ? page.tap(sel) : page.click(sel));
      await startRun(page);
      await press("#stop");
      await page.waitForSelector("#confirm-layer", { state: "visible" });
      const ask = await page.evaluate(() => ({
        title: document.getElementById("confirm-title").textContent,
        body: document.getElementById("confirm-body")?.textContent,
        order: [...document.querySelectorAll("#confirm button")].map((b) => b.textContent),
        focused: document.activeElement.id,
        sizes: ["confirm-continue", "confirm-stop"].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return r.width * r.height;
        }),
      }));
      assert.deepEqual([ask.title, ask.body, ask.order, ask.focused],
        ["그만하고 처음 화면으로 갈까요?", "지금까지 한 것은 기록에 남습니다.", ["계속하기", "그만하기"], "confirm-continue"]);
      assert.ok(ask.sizes[0] > ask.sizes[1], `계속하기 is not the larger: ${ask.sizes}`);
      if (vp.phone) assertLarge(`${name} stop question`, await textSizes(page, "#confirm"));
      await shot(page, `senior-${name}-stop-ask`);
      await afterLayerCloses(page);
      await press("#confirm-continue");
      await page.waitForSelector("#confirm-layer", { state: "hidden" });
      await afterLayerCloses(page);

      // The level summary's 메인으로: the same question first.
      await finishLevel(page);
      await afterLayerCloses(page);
      if (vp.phone) assertLarge(`${name} level summary`, await textSizes(page, "#modal-layer"));
      await shot(page, `senior-${name}-summary`);
      const rows = await sessionRows(page);
      const since = await payloadCount(page);
      await press("#modal-secondary");
      await page.waitForSelector("#confirm-layer", { state: "visible" });
      assert.equal(await page.evaluate(() => document.activeElement.id), "confirm-continue");
      await afterLayerCloses(page);
      await press("#confirm-continue");
      await page.waitForSelector("#confirm-layer", { state: "hidden" });
      await page.waitForTimeout(300);
      assert.deepEqual(await payloadsSince(page, since), [], "계속하기 changed the game");
      assert.deepEqual(await sessionRows(page), rows, "계속하기 wrote a row");
      assert.equal(await page.isVisible("#modal"), true, "the summary is gone");
      assert.equal(await page.evaluate(() => document.activeElement.id), "modal-secondary");

      await afterLayerCloses(page);
      await press("#modal-secondary");
      await page.waitForSelector("#confirm-layer", { state: "visible" });
      await afterLayerCloses(page);
      await press("#confirm-stop");
      await waitForState(page, (p) => p.menuVisible);
      await page.waitForTimeout(300);
      const now = await sessionRows(page);
      assert.equal(now.length, rows.length + 1);
      assert.equal(now[now.length - 1][1], "stopped");
      assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["start", "menu"]);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("the final summary's 메인으로 ends nothing and asks nothing", async () => {
    const { page, errors } = await openGame(mouse.context, server.url, SIZES[5]);
    await page.evaluate(() => window.__vantleGameUi.setState(JSON.stringify({
      menuVisible: false, hudVisible: false, modalVisible: true, blockPointer: true,
      leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
      modalKicker: "COMPLETE", modalTitle: "모든 단계를 마쳤습니다", modalBody: "", modalLines: ["전체 점수 83 / 100"],
      primaryAction: "menu", primaryLabel: "메인으로", secondaryAction: "", secondaryLabel: "",
    })));
    await page.click("#modal-primary");
    await page.waitForFunction(() => window.__torivelActions.includes("menu"));
    assert.equal(await page.isVisible("#confirm-layer"), false);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("right and wrong toasts look apart", () => {
  for (const vp of [SIZES[0], SIZES[5]]) {
    test(`${nameOf(vp)}: colour and mark differ, text and reading unchanged`, async () => {
      const { page, errors } = await openGame(touch.context, server.url, vp);
      await startRun(page);
      const seen = {};
      for (let k = 0; k < 40 && !(seen[RIGHT] && seen[WRONG]); k++) {
        const p = await waitForQuestion(page);
        if (p.modalVisible) {
          await page.click("#modal-primary");
          await waitForQuestion(page);
          await afterLayerCloses(page);
          continue;
        }
        await page.tap(`#blocks .block:nth-child(${1 + (k % 4)})`);
        const fb = await waitForState(page, (q) => q.toastText !== "");
        if (seen[fb.toastText]) continue;
        seen[fb.toastText] = await page.$eval("#toast", (el) => {
          const cs = getComputedStyle(el);
          const mark = getComputedStyle(el, "::before").content;
          return { text: el.textContent, bg: cs.backgroundColor, border: cs.borderTopColor, color: cs.color, mark,
            fontSize: parseFloat(cs.fontSize) };
        });
        await shot(page, `senior-${nameOf(vp)}-toast-${fb.toastText === RIGHT ? "right" : "wrong"}`);
      }
      const [r, w] = [seen[RIGHT], seen[WRONG]];
      assert.ok(r && w, `both toasts seen: ${Object.keys(seen)}`);
      assert.deepEqual([r.text, w.text], [RIGHT, WRONG]);
      assert.notEqual(r.bg, w.bg);
      assert.notEqual(r.border, w.border);
      assert.match(r.mark, /✓/);
      assert.ok(w.mark !== "none" && !/✓/.test(w.mark), w.mark);
      // Neither is alarm red: the red channel never leads by far.
      for (const c of [r.border, w.border, r.bg, w.bg]) {
        const [R, G, B] = c.match(/\d+/g).map(Number);
        assert.ok(R < Math.max(G, B) + 40, `a red toast: ${c}`);
      }
      if (vp.width < 500) assert.ok(r.fontSize >= 24 && w.fontSize >= 24);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe("no keyboard hints on a touch screen, until a key", () => {
  for (const vp of SIZES.filter((v) => v.phone)) {
    test(`${nameOf(vp)}: the menu's texts are 24 px or more, the hint hidden, then shown after a key`, async () => {
      const { page, errors } = await openGame(touch.context, server.url, vp);
      const hint = () => page.evaluate(() => [...document.querySelectorAll(".how li")].some((li) =>
        li.textContent.startsWith("키보드") && li.getBoundingClientRect().height > 0));
      assert.equal(await hint(), false, "the keyboard hint shows on a touch screen");
      // The notice the menu shows when records are not kept for good.
      await page.evaluate(() => {
        window.Module.torivelStorage = "local";
        window.dispatchEvent(new Event("torivel-storage"));
      });
      assertLarge(`${nameOf(vp)} menu`, await textSizes(page, "#menu"));
      await shot(page, `senior-${nameOf(vp)}-menu-touch`);
      await page.keyboard.press("Shift");
      assert.equal(await hint(), true, "a key did not bring the hint back");
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("a mouse and keyboard screen shows the hint at once", async () => {
    const { page } = await openGame(mouse.context, server.url, SIZES[5]);
    assert.equal(await page.evaluate(() => document.querySelector(".keys-hint").getBoundingClientRect().height > 0), true);
    await page.close();
  });
});

describe("the picture large at every size, each page button answering its option", () => {
  const sizes = {};
  for (const vp of SIZES) {
    const name = nameOf(vp);
    test(`${name}: picture, targets, and four answers`, async () => {
      const { page, errors } = await openGame(touch.context, server.url, vp);
      let p = await startRun(page);
      await page.evaluate(() => {
        window.__canvasPresses = [];
        const c = document.getElementById("canvas");
        c.addEventListener("mousedown", (e) => {
          const r = c.getBoundingClientRect();
          window.__canvasPresses.push({ x: ((e.clientX - r.left) * 1440) / r.width, y: ((e.clientY - r.top) * 900) / r.height });
        }, true);
      });
      const m = await page.evaluate(() => {
        const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
        const crop = document.getElementById("crop").getBoundingClientRect();
        const c = document.getElementById("canvas").getBoundingClientRect();
        const parts = ["#stop", "#crop", "#blocks .block", ".hud-left", ".hud-right", ".hud-center"].flatMap((s) =>
          [...document.querySelectorAll(s)]).map((el) => {
          const r = el.getBoundingClientRect();
          return { what: el.id || el.className || el.textContent, inside: inside(r), clipped: el.id !== "crop" && el.scrollWidth > el.clientWidth + 1 };
        });
        const blocks = [...document.querySelectorAll("#blocks .block")].map((b) => {
          const r = b.getBoundingClientRect();
          return { w: r.width, h: r.height, fs: parseFloat(getComputedStyle(b).fontSize) };
        });
        return { picture: Math.min(crop.width, crop.height, (272 * c.width) / 1440), parts, blocks,
          scroll: document.scrollingElement.scrollHeight <= innerHeight && document.scrollingElement.scrollWidth <= innerWidth };
      });
      console.log(`${name}: picture ${m.picture.toFixed(0)} px, options ${m.blocks.map((b) => `${b.w.toFixed(0)}x${b.h.toFixed(0)}`).join(" ")} at ${m.blocks[0].fs} px`);
      sizes[name] = m.blocks[0].fs;
      assert.ok(m.picture >= vp.picture, `${name}: the picture is ${m.picture} px`);
      assert.deepEqual(m.parts.filter((x) => !x.inside || x.clipped), [], `${name}: cut off`);
      assert.ok(m.scroll, `${name}: the page scrolls`);
      for (const b of m.blocks) assert.ok(b.w >= 160 && b.h >= 80 && b.fs >= 32, `${name}: an option ${JSON.stringify(b)}`);
      // The option text keeps its CSS size from 1280 x 800 to the same window at 200 %.
      if (name === "640x400") assert.equal(m.blocks[0].fs, sizes["1280x800"]);
      await shot(page, `senior-${name}-play`);

      for (let i = 0; i < 4; i++) {
        const b = await page.$$eval("#blocks .block", (els, k) => els[k].getBoundingClientRect().toJSON(), i);
        const before = await payloadCount(page);
        await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height * 0.7);
        const fb = await waitForState(page, (q) => q.toastText !== "");
        assert.ok([RIGHT, WRONG].includes(fb.toastText));
        const next = await waitForQuestion(page);
        const presses = await page.evaluate(() => window.__canvasPresses.splice(0));
        assert.equal(presses.length, 1, `option ${i}: ${JSON.stringify(presses)}`);
        const r = OPTION_RECTS[i];
        const at = presses[0];
        assert.ok(at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h, `option ${i} pressed at ${at.x}, ${at.y}`);
        const seen = await payloadsSince(page, before);
        assert.equal(seen.filter((q, k) => q.toastText !== "" && (k === 0 || seen[k - 1].toastText === "")).length, 1);
        assert.deepEqual(next.leftLines, ["단계 1", `문항 ${i + 2} / 5`]);
        p = next;
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
