// The hosting page for older eyes and hands at a 1280 x 800 window: type size,
// button size, contrast, the game's own font covering every character shown;
// and the page's side of the contract: payload texts stay text, and only the
// game's three actions can be sent.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";

import { BUILD, afterLayerCloses, bundleAndBrowser, openGame, shot, waitForState } from "./harness.mjs";

const FONT = JSON.parse(readFileSync(join(BUILD, "gen", "torivel-font.json"), "utf8"));
const FONT_FAMILY = "Torivel Noto Sans KR";

// Dialog payloads the game sends at the end of a run and for the guide (reaching
// them by play takes 100 answers, or the I key on a canvas that the menu covers).
const EMPTY = {
  menuVisible: false, hudVisible: false, modalVisible: true, blockPointer: true,
  leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
  modalLines: [], secondaryAction: "", secondaryLabel: "",
};
const GAME_COMPLETE = {
  ...EMPTY, modalKicker: "COMPLETE", modalTitle: "모든 단계를 마쳤습니다",
  modalBody: "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.", modalLines: ["전체 점수 83 / 100"],
  primaryAction: "menu", primaryLabel: "메인으로",
};
const GUIDE = {
  ...EMPTY, modalKicker: "GUIDE", modalTitle: "게임 안내",
  modalBody: "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.",
  primaryAction: "menu", primaryLabel: "메인으로",
};

// Everything the player can see, measured in the page: each element that shows
// text directly, with its type size, colour, the colour behind it (the canvas's
// own pixel for what lies over the canvas), family and text; each visible button
// with its size; and whether any layer needs scrolling.
function survey(page) {
  return page.evaluate(() => {
    const parse = (c) => {
      const m = c.match(/rgba?\(([^)]+)\)/);
      if (!m) return null;
      const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
      return { r, g, b, a };
    };
    const canvas = document.getElementById("canvas");
    const ctx = canvas.getContext("2d");
    const canvasRect = canvas.getBoundingClientRect();
    const visible = (el) => {
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el);
      return r.width > 0 && r.height > 0 && cs.visibility !== "hidden" && cs.display !== "none" && Number(cs.opacity) > 0;
    };
    const behind = (el) => {
      const layers = [];
      for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
        const c = parse(getComputedStyle(n).backgroundColor);
        if (c && c.a > 0) layers.push(c);
        if (c && c.a === 1) break;
        if (n.id === "stage") {
          // Over the canvas: what the canvas drew under the element's centre.
          const r = el.getBoundingClientRect();
          const x = Math.floor(((r.left + r.width / 2 - canvasRect.left) / canvasRect.width) * canvas.width);
          const y = Math.floor(((r.top + r.height / 2 - canvasRect.top) / canvasRect.height) * canvas.height);
          const [pr, pg, pb] = ctx.getImageData(x, y, 1, 1).data;
          layers.push({ r: pr, g: pg, b: pb, a: 1 });
          break;
        }
      }
      let out = { r: 247, g: 250, b: 245 };
      for (const c of layers.reverse()) out = { r: c.r * c.a + out.r * (1 - c.a), g: c.g * c.a + out.g * (1 - c.a), b: c.b * c.a + out.b * (1 - c.a) };
      return out;
    };
    const texts = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const el = t.parentElement;
      if (!t.textContent.trim() || el.closest("script") || el.closest("[hidden]") || !visible(el)) continue;
      const cs = getComputedStyle(el);
      texts.push({
        id: el.id || el.className || el.tagName,
        text: t.textContent.trim(),
        size: parseFloat(cs.fontSize),
        color: parse(cs.color),
        bg: behind(el),
        family: cs.fontFamily.split(",")[0].replace(/["']/g, "").trim(),
      });
    }
    const buttons = [...document.querySelectorAll("button")].filter((b) => !b.closest("[hidden]") && visible(b))
      .map((b) => ({ text: b.textContent, w: b.getBoundingClientRect().width, h: b.getBoundingClientRect().height }));
    const scrolls = [...document.querySelectorAll(".layer")].filter((l) => !l.hidden)
      .some((l) => l.scrollHeight > l.clientHeight + 1 || l.scrollWidth > l.clientWidth + 1);
    return { texts, buttons, scrolls };
  });
}

function contrast(a, b) {
  const lum = ({ r, g, b: bl }) => {
    const f = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(bl);
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

function checkSurvey(name, { texts, buttons, scrolls }) {
  assert.ok(texts.length > 0, `${name}: no text seen`);
  const problems = [];
  for (const t of texts) {
    if (t.size < 20) problems.push(`${t.id} "${t.text}": ${t.size}px`);
    const c = contrast(t.color, t.bg);
    if (c < 4.5) problems.push(`${t.id} "${t.text}": contrast ${c.toFixed(2)}`);
    if (t.family !== FONT_FAMILY) problems.push(`${t.id} "${t.text}": font ${t.family}`);
    const missing = [...t.text].filter((ch) => ch.trim() && !FONT.chars.includes(ch));
    if (missing.length) problems.push(`${t.id} "${t.text}": not in the font: ${missing.join(" ")}`);
  }
  for (const b of buttons) if (b.w < 44 || b.h < 44) problems.push(`button "${b.text}": ${b.w} x ${b.h}`);
  if (scrolls) problems.push("a layer needs scrolling");
  assert.deepEqual(problems, [], name);
}

const env = bundleAndBrowser();

describe("at 1280 x 800 every state is large, clear and in the game's font", () => {
  let page;
  before(async () => {
    ({ page } = await openGame(env.browser.context, env.server.url, { width: 1280, height: 800 }));
    // The text is measured in the page's own font, not a fallback.
    await page.evaluate(() => document.fonts.ready);
    const loaded = await page.evaluate(
      (family) => [...document.fonts].filter((f) => f.family.replace(/"/g, "") === family).map((f) => f.status),
      FONT_FAMILY,
    );
    assert.deepEqual(loaded, ["loaded"]);
  });

  test("menu", async () => {
    checkSurvey("menu", await survey(page));
    await shot(page, "a11y-menu");
  });

  test("playing and feedback", async () => {
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    checkSurvey("playing", await survey(page));
    await afterLayerCloses(page);
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
    checkSurvey("feedback", await survey(page));
    await shot(page, "a11y-feedback");
  });

  test("the level dialog", async () => {
    for (;;) {
      const p = await waitForState(page, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));
      if (p.modalVisible) break;
      await page.keyboard.press("Space");
      await waitForState(page, (p) => p.toastText !== "");
    }
    checkSurvey("level dialog", await survey(page));
    await shot(page, "a11y-level-complete");
  });

  for (const [name, payload] of [["game complete", GAME_COMPLETE], ["guide", GUIDE]]) {
    test(`the ${name} dialog`, async () => {
      await page.evaluate((p) => window.__vantleGameUi.setState(JSON.stringify(p)), payload);
      const dialog = await page.evaluate(() => ({
        title: document.getElementById(document.querySelector("[role=dialog]").getAttribute("aria-labelledby")).textContent,
        focused: document.activeElement.textContent,
        secondaryHidden: document.getElementById("modal-secondary").hidden,
      }));
      assert.deepEqual(dialog, { title: payload.modalTitle, focused: "메인으로", secondaryHidden: true });
      checkSurvey(name, await survey(page));
      await shot(page, `a11y-${name.replace(" ", "-")}`);
    });
  }
});

describe("the page's side of the contract", () => {
  let page;
  before(async () => {
    ({ page } = await openGame(env.browser.context, env.server.url));
  });

  test("payload texts are shown as text, never as markup", async () => {
    const markup = '<img src=x onerror="window.__injected=1"><b>굵게</b>';
    await page.evaluate((m) => {
      window.__vantleGameUi.setState(JSON.stringify({
        menuVisible: false, hudVisible: true, modalVisible: false, blockPointer: false,
        leftLines: [m], rightLines: [m], centerLine: m,
        contentBlocks: [{ x: 160, y: 436, w: 548, h: 126, text: m, fontSize: 49, fontWeight: 800,
          color: "red;background:url(x)", paddingX: 14, paddingY: 8, lineHeight: 1.15 }],
        toastText: m, modalKicker: "", modalTitle: "", modalBody: "", modalLines: [],
        primaryAction: "", primaryLabel: "", secondaryAction: "", secondaryLabel: "",
      }));
    }, markup);
    await page.waitForTimeout(100);
    const seen = await page.evaluate(() => ({
      elements: document.querySelectorAll("#stage img, #stage b").length,
      injected: window.__injected === 1,
      texts: [...document.querySelectorAll(".hud-left div, .hud-center, .hud-right div, .block, #toast")].map((e) => e.textContent),
      colour: getComputedStyle(document.querySelector(".block")).color,
    }));
    assert.deepEqual(seen, { elements: 0, injected: false, texts: Array(5).fill(markup), colour: "rgb(51, 57, 70)" });
  });

  test("Esc in the guide dialog sends the way back to the menu", async () => {
    await page.evaluate((p) => window.__vantleGameUi.setState(JSON.stringify(p)), GUIDE);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.__torivelActions.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions.splice(0)), ["menu"]);
  });

  test("a dialog button for an action the game does not know is not offered", async () => {
    await page.evaluate(() => {
      window.__vantleGameUi.setState(JSON.stringify({
        menuVisible: false, hudVisible: false, modalVisible: true, blockPointer: true,
        leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
        modalKicker: "", modalTitle: "제목", modalBody: "", modalLines: [],
        primaryAction: "quit", primaryLabel: "끝내기", secondaryAction: "menu", secondaryLabel: "메인으로",
      }));
    });
    assert.equal(await page.isVisible("#modal-primary"), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), "modal-secondary");
    // The known action goes to the game (which drops it: the game is in its menu).
    await afterLayerCloses(page);
    await page.click("#modal-secondary");
    await page.waitForFunction(() => window.__torivelActions.length > 0);
    await page.waitForTimeout(100);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), ["menu"]);
  });
});
