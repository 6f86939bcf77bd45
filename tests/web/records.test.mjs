// The progress view in headless Chromium: opened from the menu's "기록 보기"
// with a 30-session record plus garbage rows written into the browser's session
// file, and as records.html with the same file picked through the file chooser.
// Chart drawn, rows newest first, skip count told, sizes and contrast as the
// players need them; the chart code is not part of the game's first load.
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { gzipSync } from "node:zlib";

import { formatDate, formatTime, readRecords } from "../../web/records/records-core.js";
import { BUILD, BUNDLE, launchBrowser, openGame, serveBundle, shot, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const FIXTURE = join(here, "fixtures", "records-30.csv");
const FIXTURE_TEXT = readFileSync(FIXTURE, "utf8");
const EXPECTED = readRecords(FIXTURE_TEXT).sessions.slice().reverse()
  .map((s) => [formatDate(s.start), formatTime(s.start)]);
const SKIPPED = "읽을 수 없는 줄 7개는 건너뛰었습니다.";

// What a person sees of the view, read in the page: the table's first two
// columns, the chart's inked pixels, and every text's size and contrast.
function inspectView(page) {
  return page.evaluate(() => {
    const view = document.querySelector("#records-view, .rv-standalone");
    const rows = Array.from(view.querySelectorAll(".rv-table tbody tr"))
      .map((tr) => Array.from(tr.children).slice(0, 2).map((c) => c.textContent));
    const canvas = view.querySelector(".rv-chart canvas");
    let line = 0;
    let bars = 0;
    if (canvas) {
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
        if (a < 200) continue;
        if (Math.abs(r - 0x2f) < 24 && Math.abs(g - 0x6b) < 24 && Math.abs(b - 0x3a) < 24) line++;
        if (r > 230 && g > 190 && g < 225 && b < 190) bars++;
      }
    }
    const rgb = (s) => (s.match(/[\d.]+/g) || []).map(Number);
    const lum = ([r, g, b]) => {
      const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
      return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
    };
    const backdrop = (el) => {
      for (let e = el; e; e = e.parentElement) {
        const c = rgb(getComputedStyle(e).backgroundColor);
        if (c.length === 3 || (c.length === 4 && c[3] > 0.9)) return c.slice(0, 3);
      }
      return [255, 255, 255];
    };
    const texts = [];
    const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (!n.textContent.trim() || el.closest("[hidden]") || el.getClientRects().length === 0) continue;
      const cs = getComputedStyle(el);
      const fg = lum(rgb(cs.color));
      const bg = lum(backdrop(el));
      texts.push({
        text: n.textContent.trim().slice(0, 30),
        size: parseFloat(cs.fontSize),
        contrast: (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05),
      });
    }
    const targets = Array.from(view.querySelectorAll("button, label.rv-button"))
      .filter((b) => !b.hidden && b.getClientRects().length)
      .map((b) => ({ text: b.textContent, w: b.getBoundingClientRect().width, h: b.getBoundingClientRect().height }));
    return {
      rows,
      line,
      bars,
      summary: view.querySelector(".rv-summary")?.textContent,
      skipped: view.querySelector(".rv-skipped")?.textContent,
      chartLabel: view.querySelector(".rv-chart")?.getAttribute("aria-label"),
      headers: Array.from(view.querySelectorAll(".rv-table thead th[scope=col]")).map((th) => th.textContent),
      texts,
      targets,
    };
  });
}

function assertReadable(v) {
  for (const t of v.texts) {
    assert.ok(t.size >= 20, `"${t.text}" is ${t.size} px`);
    assert.ok(t.contrast >= 4.5, `"${t.text}" has contrast ${t.contrast.toFixed(2)}`);
  }
  for (const b of v.targets) assert.ok(b.w >= 44 && b.h >= 44, `"${b.text}" is ${b.w} x ${b.h}`);
}

function assertFixtureShown(v) {
  assert.deepEqual(v.rows, EXPECTED, "the 30 sessions, newest first");
  assert.equal(v.skipped, SKIPPED);
  assert.match(v.summary, /^모두 30회 기록\. 최근 7회 평균 정답률 \d+%/);
  assert.ok(v.chartLabel.includes(v.summary), "the chart's text alternative holds the summary");
  assert.equal(v.headers.length, 8);
  // The accuracy line with its points, and the levels' bars, are inked.
  assert.ok(v.line > 2000, `accuracy line pixels: ${v.line}`);
  assert.ok(v.bars > 500, `level bar pixels: ${v.bars}`);
}

const waitForChart = (page) => page.waitForFunction(() => {
  const c = document.querySelector(".rv-chart canvas");
  return c && c.width > 0 && document.querySelectorAll(".rv-table tbody tr").length > 0;
});

describe("the menu's progress view", () => {
  let server;
  let browser;
  before(async () => {
    server = await serveBundle();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("first load: no chart code, within 800 KB gzip; the view shows the record", async () => {
    const paths = [];
    browser.context.on("request", (r) => paths.push(new URL(r.url()).pathname));
    const { page, errors } = await openGame(browser.context, server.url, { width: 1280, height: 800 });
    await page.waitForLoadState("load");
    assert.ok(!paths.some((p) => p.includes("records-view")), "the view's code waits for the button");
    let gzip = 0;
    for (const p of new Set(paths)) {
      const file = join(BUNDLE, p === "/" ? "index.html" : p.slice(1));
      if (existsSync(`${file}.gz`)) gzip += statSync(`${file}.gz`).size;
      else if (existsSync(file)) gzip += gzipSync(readFileSync(file), { level: 9 }).length;
    }
    assert.ok(gzip <= 800 * 1000, `first load ${gzip} bytes gzip`);

    // The record as the game keeps it in this browser.
    await page.evaluate((text) => window.Module.FS.writeFile(window.Module.torivelSessionFile, text), FIXTURE_TEXT);
    await page.click("#records-open");
    await waitForChart(page);
    assert.ok(paths.some((p) => p.endsWith("/records/records-view.js")));
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "닫기");
    const wide = await inspectView(page);
    assertFixtureShown(wide);
    assertReadable(wide);
    await shot(page, "records-view-1280x800");

    await page.setViewportSize({ width: 1024, height: 768 });
    await page.waitForFunction(() => document.querySelector(".rv-chart canvas").getBoundingClientRect().width < 1000);
    await page.waitForTimeout(100);
    const narrow = await inspectView(page);
    assertReadable(narrow);
    const chart = await page.evaluate(() => {
      const r = document.querySelector(".rv-chart canvas").getBoundingClientRect();
      return { right: r.right, width: window.innerWidth };
    });
    assert.ok(chart.right <= chart.width, "the chart fits the window");
    await shot(page, "records-view-1024x768");

    // Esc closes it; the menu has the keyboard again, the game never moved.
    await page.keyboard.press("Escape");
    assert.equal(await page.$("#records-view"), null);
    assert.equal(await page.evaluate(() => document.activeElement.id), "records-open");
    await waitForState(page, (p) => p.menuVisible);
    assert.deepEqual(await page.evaluate(() => window.__torivelActions), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("no record yet: the view says so", async () => {
    const { page, errors } = await openGame(browser.context, server.url, { width: 1024, height: 768 });
    await page.evaluate(() => {
      try {
        window.Module.FS.unlink(window.Module.torivelSessionFile);
      } catch {
        // already none
      }
    });
    await page.click("#records-open");
    await page.waitForSelector("#records-view .rv-empty");
    assert.match(await page.textContent("#records-view .rv-empty"), /아직 남은 기록이 없습니다/);
    await page.click("#records-view .rv-close");
    assert.equal(await page.$("#records-view"), null);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("records.html beside the desktop game", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  async function pick(page, files) {
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
    await chooser.setFiles(files);
  }

  test("a file picked through the file chooser: the same chart and table", async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.goto(`file://${join(BUILD, "records.html")}`);
    assert.match(await page.textContent(".rv-intro"), /브라우저는 직접 고른 파일만 읽을 수 있으니/);
    await pick(page, FIXTURE);
    await waitForChart(page);
    const v = await inspectView(page);
    assertFixtureShown(v);
    assertReadable(v);
    await shot(page, "records-html-1280x800");

    // Bad files after a good one: what could be read, never an error.
    const bad = [
      ["empty.csv", "", /아직 남은 기록이 없습니다/],
      ["people.csv", "name,age\r\nKim,71\r\n", /토리벨 기록 파일이 아니어서 2줄을 읽지 못했습니다/],
      ["noise.bin", "\u0000\u0001\"\r\n,,\r\n", /읽지 못했습니다|찾지 못했습니다/],
    ];
    for (const [name, text, said] of bad) {
      await pick(page, { name, mimeType: "text/csv", buffer: Buffer.from(text) });
      await page.waitForFunction((n) => document.getElementById("rv-file-name").textContent.includes(n), name);
      await page.waitForFunction(() => !document.querySelector(".rv-table"));
      assert.match(await page.textContent("#rv-body"), said, name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
