// What a family asks first, at the top of the progress view, in headless
// Chromium at phone, tablet and desktop sizes: how often, when last, the last
// 28 days as squares (with their words), how well; stopped sessions told as
// what was done, those without an answer counted on one line. Then the view
// in a browser whose language is no valid tag, and what the menu says when the
// view's code does not load or does not run.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BUILD, bundleAndBrowser, launchBrowser, newGamePage, shot, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const fixture = (name) => join(here, "fixtures", name);
const SIZES = [[360, 780], [390, 844], [768, 1024], [1280, 800]];

// [name, file, now, often, last, played squares (oldest 0), well]
const RECORDS = [
  ["a month with gaps", "records-month.csv", new Date(2027, 0, 2, 12), "최근 4주에 6번, 이번 주 2번",
    "마지막으로 한 날: 1월 2일 (오늘)", [1, 4, 9, 16, 23, 27], "정답률: 최근 7판 평균 81% (그 전 1판보다 1%p 오름)"],
  ["only today", "records-today.csv", new Date(2027, 0, 2, 12), "최근 4주에 1번, 이번 주 1번",
    "마지막으로 한 날: 1월 2일 (오늘)", [27], "정답률: 최근 1판 평균 80%"],
  ["a 10-day gap", "records-gap.csv", new Date(2027, 0, 12, 12), "최근 4주에 4번, 이번 주는 아직 안 함",
    "마지막으로 한 날: 1월 2일 (10일 전)", [4, 8, 12, 17], "정답률: 최근 4판 평균 80%"],
  ["a new year", "records-year-end.csv", new Date(2027, 0, 5, 12), "최근 4주에 4번, 이번 주는 아직 안 함",
    "마지막으로 한 날: 2026년 12월 31일 (5일 전)", [12, 15, 19, 22], "정답률: 최근 4판 평균 70%"],
];

// The answers as a person sees them: their words and sizes, the squares, and
// what comes before them in the view.
function readAnswers(page) {
  return page.evaluate(() => {
    const box = document.querySelector(".rv-answers");
    const days = Array.from(box.querySelectorAll(".rv-day"));
    const vw = document.documentElement.clientWidth;
    return {
      // Only the person's name may come before them (a fixture's file name says "-month").
      first: !box.previousElementSibling || box.previousElementSibling.matches(".rv-person-name"),
      before: Array.from(box.parentElement.children).indexOf(box) <
        Array.from(box.parentElement.children).findIndex((e) => e.matches(".rv-figure")),
      lines: Array.from(box.querySelectorAll(".rv-answer")).map((p) => ({
        text: p.textContent,
        size: parseFloat(getComputedStyle(p).fontSize),
        right: p.getBoundingClientRect().right,
      })),
      played: days.flatMap((d, i) => (d.classList.contains("is-played") ? [i] : [])),
      count: days.length,
      // A square a person can see: filled or framed, and no smaller than a few pixels.
      smallest: Math.min(...days.map((d) => d.getBoundingClientRect().width)),
      stripRight: box.querySelector(".rv-days").getBoundingClientRect().right,
      words: box.querySelector(".rv-days").getAttribute("aria-label"),
      role: box.querySelector(".rv-days").getAttribute("role"),
      vw,
    };
  });
}

async function openRecordsFile(browser, [width, height], now) {
  const page = await browser.context.newPage();
  await page.addInitScript(() => { delete window.showOpenFilePicker; });
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.clock.setFixedTime(now);
  await page.goto(`file://${join(BUILD, "records.html")}`);
  return { page, errors };
}

async function pick(page, files) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
  await chooser.setFiles(files);
}

const waitForChart = (page) => page.waitForFunction(() => {
  const c = document.querySelector(".rv-chart canvas");
  return c && c.width > 0 && document.querySelector(".rv-chart").dataset.ticks !== undefined;
}, null, { timeout: 20000 });

describe("the answers first", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  for (const size of SIZES) {
    const tag = size.join("x");
    test(`${tag}: how often, when last, the 28 days, how well, above the chart`, async () => {
      for (const [name, file, now, often, last, played, well] of RECORDS) {
        const { page, errors } = await openRecordsFile(browser, size, now);
        await pick(page, fixture(file));
        await waitForChart(page);
        const a = await readAnswers(page);
        assert.ok(a.first && a.before, `${name}: the answers come first, before the chart`);
        assert.deepEqual(a.lines.map((l) => l.text), [often, last, well], name);
        for (const l of a.lines) {
          assert.ok(l.size >= 24, `${name}: "${l.text}" is ${l.size} px`);
          assert.ok(l.right <= a.vw + 0.5, `${name}: "${l.text}" runs off the screen`);
        }
        assert.equal(a.count, 28);
        assert.deepEqual(a.played, played, name);
        assert.ok(a.smallest >= 8, `${name}: squares of ${a.smallest} px`);
        assert.ok(a.stripRight <= a.vw, `${name}: the strip fits the screen`);
        assert.equal(a.role, "img");
        assert.match(a.words, new RegExp(`가운데 한 날은 ${played.length}일입니다: `), name);
        await page.evaluate(() => window.scrollTo(0, document.querySelector(".rv-answers").getBoundingClientRect().top + window.scrollY - 80));
        await shot(page, `records-answers-${file.replace(/^records-|\.csv$/g, "")}-${tag}`);
        assert.deepEqual(errors, []);
        await page.close();
      }
    });
  }

  test("stopped sessions read as what was done; those without an answer are counted on one line", async () => {
    const { page, errors } = await openRecordsFile(browser, [390, 844], RECORDS[0][2]);
    await pick(page, fixture("records-month.csv"));
    await waitForChart(page);
    const results = await page.$$eval(".rv-table tbody tr", (rows) => rows.map((tr) => tr.lastElementChild.textContent));
    assert.deepEqual(results, ["5단계까지 함", "끝까지 마침", "끝까지 마침", "1단계 4문제", "끝까지 마침", "3단계까지 함",
      "끝까지 마침", "끝까지 마침"]);
    assert.equal(await page.textContent(".rv-unanswered"), "답 없이 끝낸 판 2번");
    // In the same calm ink as a finished one's.
    const inks = await page.$$eval(".rv-table tbody tr td:last-child", (cells) => [...new Set(cells.map((c) => getComputedStyle(c).color))]);
    assert.equal(inks.length, 1, `one ink: ${inks.join(", ")}`);
    assert.doesNotMatch(await page.textContent(".rv-view"), /중간에 멈춤/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// [SECTION] A browser whose language is no valid tag

const setLanguage = (page, language) => page.addInitScript((lang) => {
  Object.defineProperty(Navigator.prototype, "language", { get: () => lang, configurable: true });
  Object.defineProperty(Navigator.prototype, "languages", { get: () => [lang], configurable: true });
}, language);

describe("any browser language", () => {
  const env = bundleAndBrowser();

  for (const language of ["C", "xx-INVALID-"]) {
    test(`navigator.language "${language}": the menu's 기록 보기 and records.html open with their chart`, async () => {
      const { page, errors } = await newGamePage(env.browser.context, { width: 1024, height: 768 });
      await setLanguage(page, language);
      await page.goto(env.server.url);
      await waitForState(page, (p) => p.menuVisible);
      assert.equal(await page.evaluate(() => navigator.language), language);
      await page.evaluate((text) => window.Module.FS.writeFile(window.Module.torivelSessionFile, text),
        readFileSync(fixture("records-month.csv"), "utf8"));
      await page.click("#records-open");
      await waitForChart(page);
      assert.match(await page.textContent("#records-view .rv-answers"), /마지막으로 한 날/);
      assert.deepEqual(errors, []);
      await page.close();

      const file = await openRecordsFile(env.browser, [390, 844], RECORDS[0][2]);
      await setLanguage(file.page, language);
      await file.page.reload();
      await pick(file.page, fixture("records-month.csv"));
      await waitForChart(file.page);
      assert.deepEqual(file.errors, []);
      await file.page.close();
    });
  }

  // What the menu says when the view's code does not come, or comes and does not run.
  const failures = [
    ["the code throws as it loads", (route) => route.fulfill({ status: 200, contentType: "text/javascript",
      body: 'throw new RangeError("invalid language tag: C");' }), /RangeError: invalid language tag: C/],
    ["the server has no such file", (route) => route.fulfill({ status: 404, body: "" }), /서버 응답 404/],
    ["the network is gone", (route) => route.abort("internetdisconnected"), /인터넷 연결을 확인하고/],
  ];
  for (const [name, answer, said] of failures) {
    test(`the view's code fails to load (${name}): the menu names the cause`, async () => {
      const { page } = await newGamePage(env.browser.context, { width: 1024, height: 768 });
      await page.goto(env.server.url);
      await waitForState(page, (p) => p.menuVisible);
      await page.route("**/records/records-view.js", answer);
      await page.click("#records-open");
      await page.waitForFunction(() => /열지 못했습니다/.test(document.getElementById("download-status").textContent));
      const text = await page.textContent("#download-status");
      assert.match(text, said);
      if (!/인터넷/.test(said.source)) assert.doesNotMatch(text, /인터넷/);
      assert.equal(await page.$("#records-view"), null);
      await page.close();
    });
  }
});
