// records.html for several people and for next time, in headless Chromium:
// several files chosen at once (and a combined file split on its 이름 column)
// give an overview, one row per person, whose names are text, never markup;
// pressing a row shows that person's chart and table. Where the browser can keep
// a chosen file, the next visit offers it again, as it is on the disk then;
// elsewhere the page keeps saying where the file is. Served with the game, the
// page is there and works without a network.
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { createBundleServer } from "../../tools/web/serve.mjs";
import { BUILD, BUNDLE, bundleAndBrowser, launchBrowser, openGame, shot } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const text = (name) => readFileSync(join(here, "fixtures", name), "utf8");
const NOW = new Date(2027, 0, 2, 12);
const SIZES = [[360, 780], [390, 844], [768, 1024], [1280, 800]];
const BAD_NAME = '<img src=x onerror="window.__ran=1">';

// Three files: two of one person each (one a browser's second copy), and one
// holding two people, one of them named with markup.
function peopleFiles(dir) {
  const month = text("records-month.csv").split("\r\n");
  const gap = text("records-gap.csv").split("\r\n").filter(Boolean);
  const combined = [`이름,${gap[0]}`, ...gap.slice(1).map((r) => `박철수,${r}`),
    `"${BAD_NAME.replace(/"/g, '""')}",${gap[1]}`].join("\r\n");
  const files = [
    ["brelix_27_picture_naming_sessions-김순자.csv", month.join("\r\n")],
    ["brelix_27_picture_naming_sessions-이영희 (1).csv", text("records-today.csv")],
    ["센터 기록 모음.csv", `${combined}\r\n`],
  ];
  return files.map(([name, body]) => {
    writeFileSync(join(dir, name), body);
    return join(dir, name);
  });
}

async function openPage(browser, url, [width, height], { fileAccess = false } = {}) {
  const page = await browser.context.newPage();
  if (!fileAccess) await page.addInitScript(() => { delete window.showOpenFilePicker; });
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.clock.setFixedTime(NOW);
  await page.goto(url);
  return { page, errors };
}

async function pick(page, files) {
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
  await chooser.setFiles(files);
}

const overview = (page) => page.$$eval(".rv-people tbody tr", (rows) => rows.map((tr) => Array.from(tr.children).map((c) => c.textContent)));

// Anything of the overview off the screen sideways, or cut.
const offScreen = (page) => page.evaluate(() => {
  const vw = document.documentElement.clientWidth;
  const out = [];
  if (document.documentElement.scrollWidth > vw) out.push(`the page is ${document.documentElement.scrollWidth} px wide`);
  for (const cell of document.querySelectorAll(".rv-people th, .rv-people td")) {
    const r = cell.getBoundingClientRect();
    // (The column heads of the cards are hidden from sight, kept for screen readers.)
    if (!cell.getClientRects().length || r.width <= 1) continue;
    if (r.right > vw + 0.5 || r.left < -0.5) out.push(`"${cell.textContent}" runs from ${r.left} to ${r.right}`);
    if (cell.scrollWidth > cell.clientWidth + 1) out.push(`"${cell.textContent}" is cut`);
  }
  return out;
});

describe("several people at once", () => {
  let browser;
  let dir;
  let files;
  before(async () => {
    browser = await launchBrowser();
    dir = mkdtempSync(join(tmpdir(), "torivel-people-"));
    files = peopleFiles(dir);
  });
  after(async () => {
    await browser?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  for (const size of SIZES) {
    const tag = size.join("x");
    test(`${tag}: an overview, one row per person; a row opens that person's chart and table`, async () => {
      const { page, errors } = await openPage(browser, `file://${join(BUILD, "records.html")}`, size);
      await pick(page, files);
      await page.waitForSelector(".rv-people");
      assert.deepEqual(await overview(page), [
        [BAD_NAME, "2026년 12월 20일 (13일 전)", "1번", "80%", "비교할 기록 없음"],
        ["김순자", "1월 2일 (오늘)", "6번", "81%", "1%p 오름"],
        ["박철수", "1월 2일 (오늘)", "4번", "80%", "비교할 기록 없음"],
        ["이영희", "1월 2일 (오늘)", "1번", "80%", "비교할 기록 없음"],
      ]);
      // The name from the file is shown as it is written, and never runs.
      assert.equal(await page.$$eval(".rv-people img", (imgs) => imgs.length), 0);
      assert.equal(await page.evaluate(() => window.__ran), undefined);
      assert.deepEqual(await offScreen(page), []);
      await page.evaluate(() => window.scrollTo(0, document.querySelector(".rv-people").getBoundingClientRect().top + window.scrollY - 80));
      await shot(page, `records-overview-${tag}`);

      await page.click(".rv-people tbody tr:nth-child(2) td:last-child");
      await page.waitForFunction(() => document.querySelector(".rv-chart canvas") &&
        document.querySelector(".rv-person-name")?.textContent === "김순자의 기록");
      assert.match(await page.textContent(".rv-answers"), /최근 4주에 6번, 이번 주 2번/);
      assert.equal(await page.$$eval(".rv-table tbody tr", (r) => r.length), 8);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), "모두 보기");
      await shot(page, `records-overview-person-${tag}`);
      await page.click("text=모두 보기");
      await page.waitForSelector(".rv-people");
      assert.equal(await page.evaluate(() => document.activeElement.textContent), "김순자");
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

// [SECTION] The file chosen last time

// The browser's own chooser, answered with files of the page's private file
// system (real file handles, which the page may keep), named in window.__pick.
const fileAccess = (page) => page.addInitScript(() => {
  window.showOpenFilePicker = async () => {
    const root = await navigator.storage.getDirectory();
    return Promise.all((window.__pick || []).map((name) => root.getFileHandle(name)));
  };
});

const putFile = (page, name, body) => page.evaluate(async ([n, b]) => {
  const root = await navigator.storage.getDirectory();
  const w = await (await root.getFileHandle(n, { create: true })).createWritable();
  await w.write(b);
  await w.close();
  window.__pick = [n];
}, [name, body]);

describe("the file chosen last time", () => {
  const env = bundleAndBrowser();

  test("kept: the next visit offers it again, read as it is now", async () => {
    const page = await env.browser.context.newPage();
    await fileAccess(page);
    await page.setViewportSize({ width: 1280, height: 800 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    await page.clock.setFixedTime(NOW);
    await page.goto(`${env.server.url}records.html`);
    assert.ok(await page.isHidden("#rv-again"), "nothing kept yet");
    const name = "brelix_27_picture_naming_sessions.csv";
    const record = text("records-month.csv");
    await putFile(page, name, record);
    await page.click("label[for=rv-file]");
    await page.waitForFunction(() => document.querySelectorAll(".rv-table tbody tr").length === 8);
    await page.waitForSelector("#rv-again", { state: "visible" });

    // The game adds a row; the next visit reads the file again, with it.
    await putFile(page, name, `${record}brelix_27_picture_naming,completed,2027-01-02T11:00:00,2027-01-02T11:20:00,1200,ko,0,90,10,0,0,90\r\n`);
    await page.reload();
    await page.waitForSelector("#rv-again", { state: "visible" });
    assert.equal(await page.textContent("#rv-again"), "지난번 파일 다시 보기");
    assert.equal(await page.textContent("#rv-again-name"), `지난번 파일: ${name}`);
    await shot(page, "records-again-1280x800");
    await page.click("#rv-again");
    await page.waitForFunction(() => document.querySelectorAll(".rv-table tbody tr").length === 9);
    assert.equal(await page.textContent("#rv-file-name"), `고른 파일: ${name}`);

    // Gone from the disk: said so, and the chooser is still there.
    await page.evaluate(async (n) => (await navigator.storage.getDirectory()).removeEntry(n), name);
    await page.click("#rv-again");
    await page.waitForFunction(() => /지난번 파일을 찾지 못했습니다/.test(document.getElementById("rv-file-name").textContent));
    assert.deepEqual(errors, []);
    await page.close();
  });

  // records.html is served beside the game, on the same origin: each keeps its
  // own database, whichever page comes first.
  for (const first of ["records.html", "the game"]) {
    test(`beside the game, ${first} first: the game stores its rows and records.html keeps its file`, async () => {
      const own = await launchBrowser();
      const { context } = own;
      try {
        const game = async () => {
          const { page } = await openGame(context, env.server.url);
          await page.waitForFunction(() => window.Module && window.Module.torivelStorage !== undefined);
          const mode = await page.evaluate(() => window.Module.torivelStorage);
          await page.close();
          return mode;
        };
        const view = async () => {
          const page = await context.newPage();
          await fileAccess(page);
          await page.goto(`${env.server.url}records.html`);
          await putFile(page, "brelix_27_picture_naming_sessions.csv", text("records-month.csv"));
          await page.click("label[for=rv-file]");
          await page.waitForFunction(() => document.querySelectorAll(".rv-table tbody tr").length === 8);
          await page.reload();
          const again = await page.waitForSelector("#rv-again", { state: "visible", timeout: 5000 }).then(() => true, () => false);
          await page.close();
          return again;
        };
        if (first === "the game") {
          assert.equal(await game(), "indexeddb");
          assert.equal(await view(), true, "records.html kept its file");
        } else {
          assert.equal(await view(), true, "records.html kept its file");
        }
        assert.equal(await game(), "indexeddb", "the game keeps its rows in IndexedDB");
      } finally {
        await own.close();
      }
    });
  }

  test("a browser that cannot keep it: no such button, the page says where the file is", async () => {
    const { page, errors } = await openPage(env.browser, `file://${join(BUILD, "records.html")}`, [390, 844]);
    await page.waitForSelector("#rv-where .rv-place");
    assert.ok(await page.$("#rv-again"), "the page has the button");
    assert.ok(await page.isHidden("#rv-again"), "and keeps it hidden");
    assert.match(await page.textContent("#rv-where"), /session_logs/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

// [SECTION] Served with the game, and without a network

describe("records.html in the bundle", () => {
  let dir;
  let server;
  let browser;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "torivel-records-offline-"));
    cpSync(BUNDLE, dir, { recursive: true });
    const s = createBundleServer(dir);
    await new Promise((ok) => s.listen(0, "127.0.0.1", ok));
    server = { url: `http://127.0.0.1:${s.address().port}/`, close: () => { s.closeAllConnections(); return new Promise((ok) => s.close(ok)); } };
    browser = await launchBrowser({ serviceWorkers: "allow" });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test("served, kept by the service worker on a first visit of its own, and working offline", async () => {
    const { page, errors } = await openPage(browser, `${server.url}records.html`, [390, 844]);
    assert.match(await page.textContent("h1"), /토리벨 기록 보기/);
    assert.match(await page.textContent("#rv-where"), /메신저나 메일로 받은 기록 파일/);
    const input = await page.$("#rv-file");
    assert.equal(await input.evaluate((e) => e.multiple), true);
    assert.match(await input.evaluate((e) => e.accept), /\.csv/);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
    await browser.context.setOffline(true);
    try {
      await page.reload();
      assert.match(await page.textContent("h1"), /토리벨 기록 보기/);
      await pick(page, join(here, "fixtures", "records-month.csv"));
      await page.waitForFunction(() => document.querySelector(".rv-chart canvas") && document.querySelector(".rv-answers"));
      assert.match(await page.textContent(".rv-answers"), /최근 4주에 6번/);
      await shot(page, "records-offline-390x844");
    } finally {
      await browser.context.setOffline(false);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});
