// The progress view in headless Chromium: opened from the menu's "기록 보기"
// with a 30-session record plus garbage rows written into the browser's session
// file, and as records.html with the same file picked through the file chooser.
// Chart drawn, rows newest first, skip count told, sizes and contrast as the
// players need them; the chart code is not part of the game's first load.
// records.html at phone, tablet and desktop sizes with small records that
// once read wrong: one day of sessions, a new-year range, a dead clock,
// impossible numbers, sessions without answers, and a big file.
import assert from "node:assert/strict";
import { closeSync, existsSync, ftruncateSync, mkdtempSync, openSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { gzipSync } from "node:zlib";

import { formatDate, formatTime, readRecords, skippedText } from "../../web/records/records-core.js";
import { BUILD, BUNDLE, bundleAndBrowser, launchBrowser, openGame, shot, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const FIXTURE = join(here, "fixtures", "records-30.csv");
const FIXTURE_TEXT = readFileSync(FIXTURE, "utf8");
// "Now" in the browser for the tests that read this record.
const NOW_30 = new Date(2026, 11, 1, 12, 0);
const FIXTURE_READ = readRecords(FIXTURE_TEXT, NOW_30);
const EXPECTED = [...FIXTURE_READ.sessions, ...FIXTURE_READ.clockRows].sort((a, b) => b.start - a.start)
  .map((s) => [formatDate(s.start), formatTime(s.start)]);
const SKIPPED = skippedText(FIXTURE_READ);

// What a person sees of the view, read in the page: the table's first two
// columns, the chart's inked pixels, and every text's size and contrast.
function inspectView(page) {
  return page.evaluate(() => {
    const view = document.querySelector("#records-view, .rv-standalone");
    const rows = Array.from(view.querySelectorAll(".rv-table tbody tr"))
      .map((tr) => Array.from(tr.children).slice(0, 2).map((c) => c.firstChild.textContent));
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
  assert.deepEqual(v.rows, EXPECTED, "the 30 sessions and the wrong clock's one, newest first");
  assert.equal(EXPECTED.length, 31);
  assert.equal(v.skipped, SKIPPED);
  assert.match(v.summary, /^모두 30회 기록, .*답을 한 최근 7회 평균 정답률 \d+%/);
  assert.ok(v.chartLabel.includes(v.summary), "the chart's text alternative holds the summary");
  assert.equal(v.headers.length, 8);
  // The accuracy line with its points, and the levels' bars, are inked.
  assert.ok(v.line > 2000, `accuracy line pixels: ${v.line}`);
  assert.ok(v.bars > 500, `level bar pixels: ${v.bars}`);
}

// Where the browser can keep a chosen file, records.html opens its own chooser
// (showOpenFilePicker), which the test browser's file chooser does not catch:
// these pages are those of a browser without it (Firefox, Safari, a phone's).
const withoutFileAccess = (page) => page.addInitScript(() => { delete window.showOpenFilePicker; });

const waitForChart = (page) => page.waitForFunction(() => {
  const c = document.querySelector(".rv-chart canvas");
  return c && c.width > 0 && document.querySelectorAll(".rv-table tbody tr").length > 0;
});

describe("the menu's progress view", () => {
  const env = bundleAndBrowser();

  test("first load: no chart code, within 800 KB gzip; the view shows the record", async () => {
    const paths = [];
    env.browser.context.on("request", (r) => paths.push(new URL(r.url()).pathname));
    const { page, errors } = await openGame(env.browser.context, env.server.url, { width: 1280, height: 800 });
    await page.waitForLoadState("load");
    assert.ok(!paths.some((p) => p.includes("records-view")), "the view's code waits for the button");
    let gzip = 0;
    for (const p of new Set(paths)) {
      const file = join(BUNDLE, p === "/" ? "index.html" : p.slice(1));
      if (existsSync(`${file}.gz`)) gzip += statSync(`${file}.gz`).size;
      else if (existsSync(file)) gzip += gzipSync(readFileSync(file), { level: 9 }).length;
    }
    assert.ok(gzip <= 800 * 1000, `first load ${gzip} bytes gzip`);

    // The record as the game keeps it in this env.browser.
    await page.clock.setFixedTime(NOW_30);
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
    const { page, errors } = await openGame(env.browser.context, env.server.url, { width: 1024, height: 768 });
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
    await withoutFileAccess(page);
    await page.setViewportSize({ width: 1280, height: 800 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.clock.setFixedTime(NOW_30);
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
      await page.waitForFunction(() => document.querySelector(".rv-view") && !document.querySelector(".rv-table"));
      assert.match(await page.textContent("#rv-body"), said, name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// [SECTION] records.html at every size

const SIZES = [[360, 780], [390, 844], [768, 1024], [1280, 800]];
// "Now" for the small records below: after the last of them, the new year's included.
const NOW = new Date(2027, 0, 6, 12, 0);
const fixture = (name) => join(here, "fixtures", name);
const HEADERS = ["날짜", "시작 시각", "걸린 시간", "마친 단계", "맞힌 문제", "틀린 문제", "정답률", "결과"];

async function pickFile(page, files) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
  await chooser.setFiles(files);
}

async function openRecordsPage(browser, [width, height]) {
  const page = await browser.context.newPage();
  await withoutFileAccess(page);
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.clock.setFixedTime(NOW);
  await page.goto(`file://${join(BUILD, "records.html")}`);
  return { page, errors };
}

// Picks the file and waits for its view: the chart drawn when there are sessions.
async function showFile(page, file) {
  await pickFile(page, file);
  await page.waitForFunction(() => {
    const view = document.querySelector(".rv-view");
    if (!view) return false;
    const chart = view.querySelector(".rv-chart");
    return !chart || (chart.dataset.ticks !== undefined && chart.querySelector("canvas"));
  }, null, { timeout: 60000 });
}

// Everything a person needs to read a session, measured in the page: anything
// that leaves the screen sideways, is cut off, or sits in a box that scrolls
// sideways; every cell's name (the column head, or the card's label) at 20 px.
function layoutProblems(page) {
  return page.evaluate(() => {
    const vw = document.documentElement.clientWidth;
    const problems = [];
    if (document.documentElement.scrollWidth > vw) problems.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    const fits = (e, what) => {
      const r = e.getBoundingClientRect();
      if (r.left < -0.5 || r.right > vw + 0.5) problems.push(`${what} runs from ${r.left} to ${r.right}`);
      if (e.scrollWidth > e.clientWidth + 1) problems.push(`${what} is cut (${e.scrollWidth} in ${e.clientWidth})`);
      for (let p = e.parentElement; p; p = p.parentElement) {
        if (p.scrollWidth > p.clientWidth + 1 && getComputedStyle(p).overflowX !== "visible") {
          problems.push(`${what} is in a box that scrolls sideways`);
          break;
        }
      }
    };
    const heads = Array.from(document.querySelectorAll(".rv-table thead th"));
    const headsShown = heads.length > 0 && heads.every((h) => h.getClientRects().length && h.getBoundingClientRect().width > 1);
    const caption = document.querySelector(".rv-table caption");
    if (caption) fits(caption, "the caption");
    for (const tr of Array.from(document.querySelectorAll(".rv-table tbody tr")).slice(0, 6)) {
      for (const cell of tr.children) {
        const name = cell.dataset.label;
        fits(cell, `"${name}: ${cell.textContent}"`);
        if (headsShown) {
          heads.forEach((h) => fits(h, `the head "${h.textContent}"`));
        } else if (cell.tagName === "TD") {
          const before = getComputedStyle(cell, "::before");
          if (before.content !== `"${name}"`) problems.push(`"${cell.textContent}" has no name`);
          else if (parseFloat(before.fontSize) < 20) problems.push(`the name "${name}" is ${before.fontSize}`);
        }
      }
    }
    return problems;
  });
}

// The chart's labels and points as the view writes them beside the canvas.
function chartMarks(page) {
  return page.evaluate(() => {
    const chart = document.querySelector(".rv-chart");
    const over = chart.querySelector(".u-over");
    return {
      ticks: chart.dataset.ticks ? chart.dataset.ticks.split(" | ") : [],
      points: chart.dataset.points ? chart.dataset.points.split(",").map(Number) : [],
      plotWidth: over ? over.getBoundingClientRect().width : 0,
    };
  });
}

const tableDates = (page) => page.$$eval(".rv-table tbody tr", (rows) => rows.map((tr) => ({
  date: tr.children[0].firstChild.textContent,
  mark: tr.querySelector(".rv-mark")?.textContent || "",
  cells: Array.from(tr.children).map((c) => c.textContent),
})));

// Each small record, what it must show, at every size.
const RECORDS = [
  ["one day of sessions", "records-one-day.csv", async (page) => {
    const { ticks, points } = await chartMarks(page);
    assert.ok(ticks.length >= 1, "the time axis has labels");
    assert.equal(new Set(ticks).size, ticks.length, `no two ticks alike: ${ticks.join(" | ")}`);
    for (const t of ticks) assert.match(t, /^오[전후] \d+(시|:\d\d)/, "times of the day");
    assert.equal(points.length, 8);
    const gaps = points.slice(1).map((x, i) => x - points[i]);
    assert.ok(Math.min(...gaps) >= 8, `sessions stay apart: ${points.join(",")}`);
    assert.equal((await tableDates(page)).length, 8);
  }],
  ["a range across the new year", "records-new-year.csv", async (page) => {
    const { ticks } = await chartMarks(page);
    assert.ok(ticks.length >= 2, `ticks on both sides of the new year: ${ticks.join(" | ")}`);
    assert.equal(new Set(ticks).size, ticks.length, `no two ticks alike: ${ticks.join(" | ")}`);
    assert.ok(ticks.every((t) => /202[67]년/.test(t)), `the year in every tick: ${ticks.join(" | ")}`);
  }],
  ["a row of a dead clock", "records-dead-clock.csv", async (page) => {
    const { points, plotWidth } = await chartMarks(page);
    assert.equal(points.length, 23);
    assert.ok(points[22] - points[0] >= plotWidth * 0.6, `23 sessions spread over the chart: ${points.join(",")}`);
    assert.match(await page.textContent(".rv-summary"), /^모두 23회 기록/);
    assert.match(await page.textContent(".rv-skipped"), /컴퓨터 시계가 틀렸던 .*기록 1개는 그래프와 요약에서 뺐습니다/);
    const rows = await tableDates(page);
    assert.equal(rows.length, 24, "the row stays in the table");
    assert.deepEqual(rows.filter((r) => r.mark).map((r) => [r.date, r.mark]), [["2000년 1월 1일", "날짜 틀림"]]);
  }],
  ["impossible numbers", "records-impossible.csv", async (page) => {
    assert.match(await page.textContent(".rv-summary"), /^모두 6회 기록/);
    assert.match(await page.textContent(".rv-skipped"), /게임에서 나올 수 없는 숫자.* 2개는 건너뛰었습니다/);
    // The row whose clock went back while it was played stays, marked, without a duration.
    assert.match(await page.textContent(".rv-skipped"), /시계가 뒤로 바뀐 기록 1개는 그래프와 요약에서 뺐습니다/);
    const rows = await tableDates(page);
    assert.equal(rows.length, 7);
    assert.deepEqual(rows.filter((r) => r.mark).map((r) => [r.date, r.mark]), [["2026년 12월 3일", "시계 바뀜"]]);
    assert.ok(rows.find((r) => r.mark).cells.includes("알 수 없음"));
    const text = rows.map((r) => r.cells.join(" ")).join(" ");
    assert.doesNotMatch(text, /16666667분|999999999|1분 미만/);
  }],
  ["sessions without an answer", "records-empty.csv", async (page) => {
    const summary = await page.textContent(".rv-summary");
    assert.match(summary, /^모두 7회 기록, 그중 답을 한 것은 1회\./);
    assert.match(summary, /답을 한 최근 1회 평균 정답률 100%/);
    assert.doesNotMatch(summary, /최근 7회/);
    // The six without an answer are counted on one line, not listed one by one.
    const rows = await tableDates(page);
    assert.equal(rows.length, 1, "the session with an answer is listed");
    assert.equal(await page.textContent(".rv-unanswered"), "답 없이 끝낸 판 6번");
  }],
];

// A record of `rows` good sessions, one every two minutes, ending before NOW.
function bigRecord(rows) {
  const head = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,hints_used,restarts,score";
  const pad = (n) => String(n).padStart(2, "0");
  const stamp = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  const lines = [head];
  const first = NOW.getTime() - rows * 120000;
  for (let i = 0; i < rows; i++) {
    const start = new Date(first + i * 120000);
    const c = 40 + (i % 60);
    lines.push(`brelix_27_picture_naming,completed,${stamp(start)},${stamp(new Date(start.getTime() + 1150000))},1150,ko,0,${c},${100 - c},0,0,${c}`);
  }
  return `${lines.join("\r\n")}\r\n`;
}

describe("records.html at phone, tablet and desktop sizes", () => {
  let browser;
  let dir;
  let big;
  let huge;
  before(async () => {
    browser = await launchBrowser();
    dir = mkdtempSync(join(tmpdir(), "torivel-records-"));
    big = join(dir, "big.csv");
    writeFileSync(big, bigRecord(70000));
    // Over 100 MB, without writing 100 MB: a file with a hole.
    huge = join(dir, "huge.csv");
    const fd = openSync(huge, "w");
    ftruncateSync(fd, 100 * 1024 * 1024 + 1);
    closeSync(fd);
  });
  after(async () => {
    await browser?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  for (const size of SIZES) {
    const tag = size.join("x");
    test(`${tag}: every record reads right, every column of a session on the screen`, async () => {
      const { page, errors } = await openRecordsPage(browser, size);
      for (const [name, file, check] of RECORDS) {
        await showFile(page, fixture(file));
        assert.deepEqual(await layoutProblems(page), [], `${name} at ${tag}`);
        assertReadable(await inspectView(page));
        await check(page);
        await page.evaluate(() => window.scrollTo(0, document.querySelector(".rv-body").getBoundingClientRect().top + window.scrollY - 70));
        await shot(page, `records-${file.replace(/^records-|\.csv$/g, "")}-${tag}`);
      }
      if (size[0] >= 1000) {
        assert.deepEqual(await page.$$eval(".rv-table thead th", (ths) => ths.map((th) => th.textContent)), HEADERS);
      }
      assert.deepEqual(errors, []);
      await page.close();
    });

    test(`${tag}: a big file is read with a progress line; one over 100 MB is refused`, async () => {
      const { page, errors } = await openRecordsPage(browser, size);
      // Every progress line the page shows, caught as it appears.
      await page.evaluate(() => {
        window.__progress = [];
        new MutationObserver(() => {
          const p = document.querySelector(".rv-progress");
          if (p && !window.__progress.includes(p.textContent)) window.__progress.push(p.textContent);
        }).observe(document.getElementById("rv-body"), { subtree: true, childList: true, characterData: true });
      });
      await showFile(page, big);
      const seen = await page.evaluate(() => window.__progress);
      assert.ok(seen.some((t) => /^기록을 읽는 중입니다… \d+%$/.test(t)), `progress shown: ${seen.join(" / ")}`);
      assert.ok(seen.length >= 3, `the progress line moved: ${seen.join(" / ")}`);
      assert.match(await page.textContent(".rv-summary"), /^모두 70000회 기록/);
      assert.equal(await page.$$eval(".rv-table tbody tr", (r) => r.length), 100);
      assert.match(await page.textContent(".rv-more"), /남은 69900개/);
      assert.deepEqual(await layoutProblems(page), []);

      await pickFile(page, huge);
      await page.waitForFunction(() => /100MB보다 커서 열지 않았습니다/.test(document.getElementById("rv-body").textContent));
      assert.equal(await page.$(".rv-view"), null);
      await page.evaluate(() => window.scrollTo(0, document.querySelector(".rv-pick").getBoundingClientRect().top + window.scrollY - 70));
      await shot(page, `records-too-big-${tag}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe("records.html tells where the file is", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  const systems = [
    ["Windows", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "Win32",
      // This page lies in no Windows folder here: the installer's folder is told.
      ["%LOCALAPPDATA%\\Programs\\Torivel\\session_logs\\brelix_27_picture_naming_sessions.csv",
        "%APPDATA%\\Torivel\\session_logs\\brelix_27_picture_naming_sessions.csv"], "macOS"],
    ["macOS", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/537.36", "MacIntel",
      ["~/Library/Application Support/Torivel/session_logs/brelix_27_picture_naming_sessions.csv"], "Windows"],
    ["Linux", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36", "Linux x86_64",
      [`${BUILD}/session_logs/brelix_27_picture_naming_sessions.csv`,
        "~/.local/share/Torivel/session_logs/brelix_27_picture_naming_sessions.csv"], "Windows"],
  ];
  for (const [name, userAgent, platform, paths, other] of systems) {
    test(`on ${name}: that system's places first, the others folded away`, async () => {
      const page = await browser.context.newPage();
      await page.setViewportSize({ width: 390, height: 844 });
      const cdp = await browser.context.newCDPSession(page);
      await cdp.send("Emulation.setUserAgentOverride", { userAgent, platform });
      await page.goto(`file://${join(BUILD, "records.html")}`);
      const first = await page.$eval("#rv-where > .rv-place", (e) => ({
        title: e.querySelector(".rv-place-title").textContent,
        paths: Array.from(e.querySelectorAll("code")).map((c) => c.textContent),
      }));
      assert.equal(first.title, `이 컴퓨터(${name})에서 기록 파일이 있는 곳`);
      for (const p of paths) assert.ok(first.paths.includes(p), `${p} in ${first.paths.join(" ; ")}`);
      const folded = await page.$$eval("#rv-where details .rv-place-title", (e) => e.map((t) => t.textContent));
      assert.ok(folded.includes(`${other} 컴퓨터라면`), folded.join(" ; "));
      assert.ok(await page.isVisible("label[for=rv-file]"), "the file chooser stays");
      assertReadable(await page.evaluate(() => {
        const texts = [];
        for (const e of document.querySelectorAll("#rv-where *")) {
          if (e.children.length || !e.textContent.trim() || !e.getClientRects().length) continue;
          texts.push({ text: e.textContent.slice(0, 30), size: parseFloat(getComputedStyle(e).fontSize), contrast: 99 });
        }
        return { texts, targets: [] };
      }));
      if (name === "Windows") await shot(page, "records-where-windows-390x844");
      // A file dropped on the chooser's box is read as a picked one.
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.items.add(new File([text], "dropped.csv", { type: "text/csv" }));
        document.getElementById("rv-pick").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
      }, readFileSync(fixture("records-one-day.csv"), "utf8"));
      await page.waitForFunction(() => document.querySelectorAll(".rv-table tbody tr").length === 8);
      assert.equal(await page.textContent("#rv-file-name"), "고른 파일: dropped.csv");
      await page.close();
    });
  }
});
