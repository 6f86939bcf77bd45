// The people who share one browser, in headless Chromium: the care worker adds
// names under 사람 관리; 시작하기 then asks who plays, and each session's row is
// kept for that person, fixed as the session opens (two tabs as two people at
// once, a rename mid-session, a crashed tab); the download offers one file per
// person and one of everyone with a 이름 column; names are refused, renamed,
// removed (rows kept), brought back and deleted with their rows; hostile names
// stay text and safe in file names; the dialogs fit a phone and a tablet.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { afterLayerCloses, launchBrowser, openGame, serveBundle, shot, waitForState } from "./harness.mjs";

const HEADER =
  "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions," +
  "hints_used,restarts,score";
const BASE = "brelix_27_picture_naming_sessions";

const answersOf = (row) => {
  const f = row.split(",");
  return Number(f[7]) + Number(f[8]);
};

const list = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("torivel-people") || "null"));
async function idOf(page, name) {
  const l = await list(page);
  const p = l && l.people.find((q) => q.name === name);
  assert.ok(p, `no person named ${name}`);
  return p.id;
}

// Opens 사람 관리 (past the press guard), as a care worker would.
async function openPeople(page) {
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  await page.click("#people-open");
  await page.waitForSelector("#people:not([hidden])");
  await afterLayerCloses(page);
}

// Types a name and presses 넣기; returns the message beside the field.
async function addName(page, name) {
  await page.fill("#people-name", name);
  await page.click("#people .people-add button[type=submit]");
  return page.textContent("#people-message");
}

async function addPeople(page, names) {
  await openPeople(page);
  for (const n of names) assert.match(await addName(page, n), /넣었습니다/);
  await page.keyboard.press("Escape");
  await page.waitForSelector("#people", { state: "hidden" });
}

// 시작하기, then the person's button (none when `name` is null: no question comes).
async function startAs(page, name) {
  await page.bringToFront();
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  await page.click("#start");
  if (name !== null) {
    const id = await idOf(page, name);
    await page.waitForSelector("#chooser:not([hidden])");
    await afterLayerCloses(page);
    await page.click(`#chooser button[data-person="${id}"]`);
  }
  await waitForState(page, (p) => p.hudVisible);
  await afterLayerCloses(page);
}

async function answer(page, n) {
  await page.bringToFront();
  for (let i = 0; i < n; i++) {
    await waitForState(page, (p) => p.hudVisible && p.toastText === "" && !p.modalVisible);
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
  }
}

async function stop(page) {
  await page.bringToFront();
  await page.keyboard.press("Escape");
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
}

async function playAs(page, name, answers) {
  await startAs(page, name);
  await answer(page, answers);
  await stop(page);
}

// Every file 기록 내려받기 offers: { fileName: [lines] }, header included.
async function downloads(page) {
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  await page.click("#download");
  await page.waitForSelector("#downloads:not([hidden])");
  await afterLayerCloses(page);
  const files = {};
  const buttons = page.locator("#downloads .people-row button:not([disabled])");
  const n = await buttons.count();
  for (let i = 0; i < n; i++) {
    const [file] = await Promise.all([page.waitForEvent("download"), buttons.nth(i).click()]);
    files[file.suggestedFilename()] = readFileSync(await file.path(), "utf8").split("\r\n").filter(Boolean);
  }
  await page.keyboard.press("Escape");
  await page.waitForSelector("#downloads", { state: "hidden" });
  return files;
}

// The rows of one person's file, checked to have the record's own header.
function rowsIn(files, name) {
  const lines = files[name];
  assert.ok(lines, `no file ${name} among ${Object.keys(files).join(", ")}`);
  assert.equal(lines[0], HEADER);
  return lines.slice(1);
}

async function withBrowser(fn) {
  const server = await serveBundle();
  const browser = await launchBrowser();
  try {
    await fn(browser.context, server.url);
  } finally {
    await browser.close();
    await server.close();
  }
}

describe("each person keeps their own record", () => {
  test("a session before any name, then one as each of two people: each file holds that person's rows only", async () => {
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 1280, height: 800 });
      await playAs(page, null, 1);
      await addPeople(page, ["김순자", "Tom Lee"]);
      assert.equal(await page.isVisible("#people-last"), false);
      await playAs(page, "김순자", 2);
      assert.equal(await page.textContent("#people-last"), "지난번: 김순자");
      await playAs(page, "Tom Lee", 3);
      await playAs(page, "김순자", 4);
      assert.equal(await page.textContent("#people-last"), "지난번: 김순자");
      for (let visit = 0; visit < 2; visit++) {
        const files = await downloads(page);
        assert.deepEqual(Object.keys(files).sort(), [
          `${BASE}-Tom Lee.csv`, `${BASE}-김순자.csv`, `${BASE}.csv`, `${BASE}_모든사람.csv`,
        ].sort());
        assert.deepEqual(rowsIn(files, `${BASE}-김순자.csv`).map(answersOf), [2, 4]);
        assert.deepEqual(rowsIn(files, `${BASE}-Tom Lee.csv`).map(answersOf), [3]);
        assert.deepEqual(rowsIn(files, `${BASE}.csv`).map(answersOf), [1]);
        const all = files[`${BASE}_모든사람.csv`];
        assert.equal(all[0], `이름,${HEADER}`);
        assert.deepEqual(all.slice(1).map((l) => [l.split(",")[0], answersOf(l.split(",").slice(1).join(","))]),
          [["", 1], ["김순자", 2], ["Tom Lee", 3], ["김순자", 4]]);
        // The game's own file still holds every row.
        const inFile = await page.evaluate(() => Module.FS.readFile(Module.torivelSessionFile, { encoding: "utf8" }));
        assert.equal(inFile.split("\r\n").filter(Boolean).length, 5);
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
      }
      assert.deepEqual(errors, []);
    });
  });

  test("기록 보내기 with names sends the file of who played last, with the others to choose from", async () => {
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 390, height: 844 });
      await page.evaluate(() => {
        window.__shared = [];
        Navigator.prototype.canShare = function (data) { return !!(data && data.files && data.files.length); };
        Navigator.prototype.share = async function (data) {
          const files = await Promise.all(data.files.map(async (f) => ({ name: f.name, text: await f.text() })));
          window.__shared.push({ text: data.text, files });
        };
      });
      await addPeople(page, ["김순자", "Tom Lee"]);
      await playAs(page, "김순자", 2);
      await playAs(page, "Tom Lee", 3);
      await page.click("#records-send");
      await page.waitForSelector("#sends:not([hidden])");
      const rows = await page.$$eval("#sends .people-row .people-name", (els) => els.map((e) => e.textContent));
      assert.deepEqual(rows.slice(0, 2), ["Tom Lee (지난번)", "김순자"]);
      // The keyboard starts on the one who played last.
      assert.equal(await page.evaluate(() => document.activeElement.closest(".people-row").dataset.person),
        await idOf(page, "Tom Lee"));
      await shot(page, "people-send-390x844");
      await afterLayerCloses(page);
      await page.click("#sends .people-row >> nth=0 >> button");
      await page.waitForFunction(() => window.__shared.length === 1);
      const [sent] = await page.evaluate(() => window.__shared);
      assert.equal(sent.files.length, 1);
      assert.equal(sent.files[0].name, `${BASE}-Tom Lee.csv`);
      const lines = sent.files[0].text.split("\r\n").filter(Boolean);
      assert.equal(lines[0], HEADER);
      assert.deepEqual(lines.slice(1).map(answersOf), [3]);
      assert.match(sent.text, /^토리벨 기록, \d+월 \d+일까지$/);
      await afterLayerCloses(page);
      await page.click("#sends .people-row >> nth=1 >> button");
      await page.waitForFunction(() => window.__shared.length === 2);
      const second = (await page.evaluate(() => window.__shared))[1];
      assert.equal(second.files[0].name, `${BASE}-김순자.csv`);
      assert.deepEqual(second.files[0].text.split("\r\n").filter(Boolean).slice(1).map(answersOf), [2]);
      assert.deepEqual(errors, []);
    });
  });

  test("two tabs as two people at once, a rename mid-session, and a tab that crashes mid-session", async () => {
    await withBrowser(async (context, url) => {
      const a = await openGame(context, url);
      await addPeople(a.page, ["가나", "다라", "마바"]);
      const b = await openGame(context, url);
      await startAs(a.page, "가나");
      await startAs(b.page, "다라");
      await answer(a.page, 1);
      await answer(b.page, 2);
      // A third tab renames 가나 while both play; the rows go on with their people.
      const c = await openGame(context, url);
      await openPeople(c.page);
      const ga = await idOf(c.page, "가나");
      await c.page.click(`#people li[data-person="${ga}"] button:has-text("이름 바꾸기")`);
      await c.page.fill("#people .people-rename input", "사아");
      await c.page.click("#people .people-rename button[type=submit]");
      await c.page.waitForSelector(`#people li[data-person="${ga}"] .people-name:has-text("사아")`);
      await c.page.keyboard.press("Escape");
      // Tab C plays as 마바 and dies mid-session: its row stays 마바's.
      await startAs(c.page, "마바");
      await answer(c.page, 3);
      const cdp = await context.newCDPSession(c.page);
      const crashed = c.page.waitForEvent("crash", { timeout: 5000 }).catch(() => {});
      cdp.send("Page.crash").catch(() => {});
      await crashed;
      await c.page.close().catch(() => {});
      await answer(a.page, 4);
      await stop(a.page);
      await stop(b.page);
      await b.page.close({ runBeforeUnload: true });
      await a.page.close({ runBeforeUnload: true });
      const d = await openGame(context, url);
      await d.page.waitForFunction(() => Module.torivelRecordRows().rows.length === 3, null, { timeout: 10000 });
      const files = await downloads(d.page);
      assert.deepEqual(rowsIn(files, `${BASE}-사아.csv`).map(answersOf), [5]);
      assert.deepEqual(rowsIn(files, `${BASE}-다라.csv`).map(answersOf), [2]);
      assert.deepEqual(rowsIn(files, `${BASE}-마바.csv`).map(answersOf), [3]);
      assert.equal(files[`${BASE}.csv`], undefined);
      assert.deepEqual([...a.errors, ...b.errors, ...d.errors], []);
    });
  });

  test("without IndexedDB the rows keep their people in localStorage, across a reload", async () => {
    const server = await serveBundle();
    const browser = await launchBrowser();
    try {
      await browser.context.addInitScript(() => {
        Object.defineProperty(window, "indexedDB", { configurable: true, get: () => undefined });
      });
      const { page, errors } = await openGame(browser.context, server.url);
      await addPeople(page, ["가나", "다라"]);
      await playAs(page, "가나", 1);
      await playAs(page, "다라", 2);
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      const files = await downloads(page);
      assert.deepEqual(rowsIn(files, `${BASE}-가나.csv`).map(answersOf), [1]);
      assert.deepEqual(rowsIn(files, `${BASE}-다라.csv`).map(answersOf), [2]);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
});

describe("names under 사람 관리", () => {
  test("refused names, rename, remove with its rows kept, bring back, and delete the rows after a second question", async () => {
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 768, height: 1024 });
      await openPeople(page);
      const refused = [
        ["", /이름을 적어 주세요/],
        ["   ", /이름을 적어 주세요/],
        ["가".repeat(21), /20자까지/],
      ];
      for (const [name, message] of refused) assert.match(await addName(page, name), message);
      assert.match(await addName(page, "  가나  "), /넣었습니다/);
      assert.match(await addName(page, "가나"), /이미 있는 이름/);
      assert.match(await addName(page, "가".repeat(20)), /넣었습니다/);
      assert.deepEqual((await list(page)).people.map((p) => p.name), ["가나", "가".repeat(20)]);
      await page.keyboard.press("Escape");

      await playAs(page, "가나", 1);
      await playAs(page, "가나", 2);
      await openPeople(page);
      const id = await idOf(page, "가나");
      const row = `#people li[data-person="${id}"]`;
      await page.click(`${row} button:has-text("이름 바꾸기")`);
      await page.fill("#people .people-rename input", "가".repeat(20));
      await page.click("#people .people-rename button[type=submit]");
      assert.match(await page.textContent("#people .people-rename .people-message"), /이미 있는 이름/);
      await page.fill("#people .people-rename input", "다라");
      await page.click("#people .people-rename button[type=submit]");
      await page.waitForSelector(`${row} .people-name:has-text("다라")`);
      assert.equal(await page.textContent(`${row} .people-count`), "2회");

      // Removing asks first, tells the sessions and offers their file.
      await afterLayerCloses(page);
      await page.click(`${row} button:has-text("지우기")`);
      await page.waitForSelector("#people-ask:not([hidden])");
      assert.match(await page.textContent("#people-ask"), /다라 님을 목록에서 지울까요\?[\s\S]*2회/);
      await afterLayerCloses(page);
      const [offered] = await Promise.all([page.waitForEvent("download"), page.click("#people-ask button:has-text(\"기록 내려받기\")")]);
      assert.equal(offered.suggestedFilename(), `${BASE}-다라.csv`);
      await shot(page, "people-remove-question-768x1024");
      await page.click("#people-ask button:has-text(\"지우기\") >> nth=-1");
      await page.waitForSelector("#people-ask", { state: "hidden" });
      await page.waitForSelector(`#people .removed li[data-person="${id}"]`);
      assert.equal(await page.isVisible("#people .people-removed-title"), true);
      await page.keyboard.press("Escape");
      // The removed person is not asked for; their rows stay, under 지운 사람.
      await startAs(page, "가".repeat(20));
      assert.equal(await page.locator(`#chooser button[data-person="${id}"]`).count(), 0);
      await answer(page, 3);
      await stop(page);
      let files = await downloads(page);
      assert.deepEqual(rowsIn(files, `${BASE}-다라.csv`).map(answersOf), [1, 2]);

      // The same name again brings the person back with their rows.
      await openPeople(page);
      assert.match(await addName(page, "다라"), /다시 넣었습니다/);
      assert.equal(await idOf(page, "다라"), id);
      assert.equal(await page.textContent(`${row} .people-count`), "2회");

      // Removed, then deleted with the rows after the second question.
      await page.click(`${row} button:has-text("지우기")`);
      await afterLayerCloses(page);
      await page.click("#people-ask button:has-text(\"지우기\") >> nth=-1");
      await page.waitForSelector(`#people .removed li[data-person="${id}"]`);
      await afterLayerCloses(page);
      await page.click(`#people .removed li[data-person="${id}"] button:has-text("기록까지 지우기")`);
      await page.waitForSelector("#people-ask:not([hidden])");
      assert.match(await page.textContent("#people-ask"), /되돌릴 수 없습니다/);
      await afterLayerCloses(page);
      await page.click("#people-ask button.danger");
      await page.waitForSelector(`#people li[data-person="${id}"]`, { state: "detached" });
      await page.keyboard.press("Escape");
      for (let visit = 0; visit < 2; visit++) {
        files = await downloads(page);
        assert.equal(files[`${BASE}-다라.csv`], undefined);
        assert.deepEqual(rowsIn(files, `${BASE}-${"가".repeat(20)}.csv`).map(answersOf), [3]);
        assert.deepEqual(files[`${BASE}_모든사람.csv`].slice(1).map((l) => l.split(",")[0]), ["가".repeat(20)]);
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
      }
      // With every name removed, 시작하기 starts at once again.
      await openPeople(page);
      const other = await idOf(page, "가".repeat(20));
      await page.click(`#people li[data-person="${other}"] button:has-text("지우기")`);
      await afterLayerCloses(page);
      await page.click("#people-ask button:has-text(\"지우기\") >> nth=-1");
      await page.waitForSelector("#people-ask", { state: "hidden" });
      await page.keyboard.press("Escape");
      await playAs(page, null, 1);
      files = await downloads(page);
      assert.deepEqual(rowsIn(files, `${BASE}.csv`).map(answersOf), [1]);
      assert.deepEqual(errors, []);
    });
  });

  test("hostile names stay text, and file names stay safe", async () => {
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 390, height: 844 });
      const dialogs = [];
      page.on("dialog", (d) => {
        dialogs.push(d.message());
        d.dismiss().catch(() => {});
      });
      const cases = [
        { name: "<img src=x onerror=alert(1)>".slice(0, 20), file: `${BASE}-_img src=x onerror=a.csv` },
        { name: "<b>굵게</b>", file: `${BASE}-_b_굵게__b_.csv` },
        { name: "../../etc", file: `${BASE}-_.._etc.csv` },
        { name: "\u202e가나\u200f", file: `${BASE}-_가나_.csv` },
        { name: "=1+1,\"x\"", file: `${BASE}-=1+1,_x_.csv`, column: "\"'=1+1,\"\"x\"\"\"" },
      ];
      await openPeople(page);
      // 200 characters, and the whole hostile markup, are refused, and nothing is added.
      assert.match(await addName(page, "<b>".repeat(67).slice(0, 200)), /20자까지/);
      assert.match(await addName(page, "<img src=x onerror=alert(1)>"), /20자까지/);
      for (const c of cases) assert.match(await addName(page, c.name), /넣었습니다/);
      assert.equal(await page.locator("img, b").count(), 0);
      await page.keyboard.press("Escape");
      for (const [i, c] of cases.entries()) await playAs(page, c.name, i + 1);
      assert.equal(await page.locator("img, b").count(), 0);
      const files = await downloads(page);
      for (const [i, c] of cases.entries()) {
        assert.deepEqual(rowsIn(files, c.file).map(answersOf), [i + 1], c.file);
      }
      const all = files[`${BASE}_모든사람.csv`].slice(1);
      assert.equal(all.length, cases.length);
      assert.ok(all[4].startsWith(`${cases[4].column},`), all[4]);
      assert.deepEqual(dialogs, []);
      assert.deepEqual(errors, []);
    });
  });
});

// 20 names: the chooser's buttons at each size, and a look at every screen.
describe("the screens with names", () => {
  const sizes = [
    { width: 360, height: 780 },
    { width: 390, height: 844 },
    { width: 768, height: 1024 },
    { width: 1280, height: 800 },
  ];
  for (const size of sizes) {
    test(`${size.width} x ${size.height}`, async () => {
      await withBrowser(async (context, url) => {
        const { page, errors } = await openGame(context, url, size);
        const names = Array.from({ length: 20 }, (_, i) => (i % 3 === 2 ? `이름이 조금 긴 사람 ${i + 1}` : `사람 ${i + 1}`));
        await page.evaluate((ns) => {
          localStorage.setItem("torivel-people", JSON.stringify({
            people: ns.map((name, i) => ({ id: "p" + String(i).padStart(8, "0"), name, removed: i === 19 })), last: "p00000001",
          }));
        }, names);
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
        assert.equal(await page.textContent("#people-last"), "지난번: 사람 2");
        // 사람 관리 lies below the player's buttons and is smaller than they are.
        const box = (sel) => page.locator(sel).boundingBox();
        const [guide, people] = [await box("#guide"), await box("#people-open")];
        assert.ok(people.y > guide.y + guide.height && people.height < guide.height && people.width < guide.width);
        await shot(page, `people-menu-${size.width}x${size.height}`);
        await openPeople(page);
        await shot(page, `people-manage-${size.width}x${size.height}`);
        await page.keyboard.press("Escape");

        await afterLayerCloses(page);
        await page.click("#start");
        await page.waitForSelector("#chooser:not([hidden])");
        const buttons = await page.$$eval("#chooser .chooser-names button", (bs) => bs.map((b) => {
          const r = b.getBoundingClientRect();
          return { x: r.x, y: r.y, w: r.width, h: r.height, font: parseFloat(getComputedStyle(b).fontSize),
            // The whole name inside its button: a longer one wraps, and the button grows with it.
            fits: b.scrollHeight <= b.clientHeight + 1 && b.scrollWidth <= b.clientWidth + 1, name: b.textContent };
        }));
        assert.equal(buttons.length, 19);
        for (const b of buttons) {
          assert.ok(b.h >= 64 && b.font >= 28 && b.fits, JSON.stringify(b));
        }
        // Between any two buttons lies a gap of at least 10 px.
        for (const a of buttons) {
          for (const b of buttons) {
            if (a === b) continue;
            const apart = Math.max(b.x - (a.x + a.w), a.x - (b.x + b.w), b.y - (a.y + a.h), a.y - (b.y + b.h));
            assert.ok(apart >= 10, JSON.stringify([a, b]));
          }
        }
        const scrolls = await page.$eval("#chooser .chooser-names", (e) => e.scrollHeight > e.clientHeight + 1);
        if (size.width >= 768) assert.equal(scrolls, false);
        // 돌아가기 stays in view however many names there are.
        const back = await box("#chooser .chooser-back");
        assert.ok(back.y + back.height <= size.height);
        await shot(page, `people-chooser-${size.width}x${size.height}`);
        // Esc goes back to the menu without starting.
        await page.keyboard.press("Escape");
        await page.waitForSelector("#chooser", { state: "hidden" });
        assert.equal(await page.evaluate(() => window.__torivelActions.includes("start")), false);
        // A double tap on 시작하기: its second press lands on a name and is kept from it.
        await afterLayerCloses(page);
        await page.click("#start");
        const first = page.locator("#chooser .chooser-names button").first();
        await first.click();
        await page.waitForTimeout(100);
        assert.equal(await page.isVisible("#chooser"), true);
        assert.equal(await page.evaluate(() => window.__torivelActions.includes("start")), false);
        await afterLayerCloses(page);
        await page.click("#chooser .chooser-back");
        await page.waitForSelector("#chooser", { state: "hidden" });

        await afterLayerCloses(page);
        await page.click("#download");
        await page.waitForSelector("#downloads:not([hidden])");
        await shot(page, `people-downloads-${size.width}x${size.height}`);
        assert.deepEqual(errors, []);
      });
    });
  }
});

// 기록 보기 with names opens on the overview of everyone, with the figures the
// records view itself computes for that combined record.
describe("기록 보기 with names", () => {
  test("the overview of everyone, from stored rows, and one person's view from it", async () => {
    const { overviewRows, readPeople, percent } = await import("../../web/records/records-core.js");
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 768, height: 1024 });
      const now = Date.now();
      const day = 24 * 3600 * 1000;
      const pad = (n) => String(n).padStart(2, "0");
      const stamp = (t) => {
        const d = new Date(t);
        return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:00`;
      };
      // [person, days ago, right, wrong]
      const fixture = [
        ["p0000000a", 50, 5, 5], ["p0000000a", 45, 6, 4], ["p0000000a", 10, 8, 2], ["p0000000a", 2, 9, 1],
        ["p0000000b", 40, 3, 2], ["", 3, 4, 1],
      ];
      const seeded = fixture.map(([person, ago, right, wrong], i) => {
        const t = now - ago * day;
        const key = `${String(t).padStart(15, "0")}-0badcafe-${String(i + 1).padStart(6, "0")}${person ? `-${person}` : ""}`;
        const row = `brelix_27_picture_naming,completed,${stamp(t)},${stamp(t + 600000)},600,ko,1,${right},${wrong},0,0,${right}`;
        return [key, row];
      });
      await page.evaluate((rows) => {
        localStorage.setItem("torivel-people", JSON.stringify({
          people: [{ id: "p0000000a", name: "김순자" }, { id: "p0000000b", name: "이영희" }], last: "",
        }));
        for (const [k, r] of rows) localStorage.setItem(`torivel-row:${k}`, r);
      }, seeded);
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      await afterLayerCloses(page);
      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-people tbody tr");
      const cells = await page.$$eval("#records-view .rv-people tbody tr",
        (trs) => trs.map((tr) => Array.from(tr.children, (td) => td.textContent.trim())));
      const text = await page.evaluate(() => new TextDecoder().decode(window.torivelPeople.combined().data));
      const expected = overviewRows(readPeople(text, "brelix_27_picture_naming_sessions_모든사람.csv"), new Date());
      assert.deepEqual(cells.map((c) => c[0]).slice(0, 2), ["김순자", "이영희"]);
      assert.equal(cells.length, 3);
      assert.deepEqual(cells.slice(0, 2), expected.slice(0, 2).map((r) => [
        r.name, r.lastText || "아직 없음", `${r.recent}번`, r.accuracy === null ? "답 없음" : percent(r.accuracy),
        r.changeText || "비교할 기록 없음",
      ]));
      assert.equal(cells[0][2], "2번");
      await shot(page, "people-overview-768x1024");
      await page.click("#records-view .rv-people tbody tr >> nth=0");
      await page.waitForSelector("#records-view .rv-person-name");
      assert.equal(await page.textContent("#records-view .rv-person-name"), "김순자의 기록");
      assert.deepEqual(errors, []);
    });
  });

  test("a removed person's rows are listed under 지운 사람, and rows before any name as their own", async () => {
    await withBrowser(async (context, url) => {
      const { page, errors } = await openGame(context, url, { width: 390, height: 844 });
      const t = Date.now() - 3 * 24 * 3600 * 1000;
      const row = "brelix_27_picture_naming,stopped,2026-12-30T10:00:00,2026-12-30T10:05:00,300,ko,0,3,2,0,0,3";
      await page.evaluate(({ t, row }) => {
        localStorage.setItem("torivel-people", JSON.stringify({
          people: [{ id: "p0000000a", name: "김순자" }, { id: "p0000000b", name: "이영희", removed: true }], last: "",
        }));
        ["-p0000000a", "-p0000000b", ""].forEach((suffix, i) => {
          localStorage.setItem(`torivel-row:${String(t + i).padStart(15, "0")}-0badcafe-00000${i + 1}${suffix}`, row);
        });
      }, { t, row });
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      await afterLayerCloses(page);
      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-people tbody tr");
      const firsts = await page.$$eval("#records-view .rv-people tbody tr",
        (trs) => trs.map((tr) => tr.children[0].textContent.trim()));
      assert.deepEqual(firsts, ["김순자", "이름 없이 한 기록", "지운 사람", "이영희"]);
      await page.locator("#records-view .rv-removed-head").scrollIntoViewIfNeeded();
      await shot(page, "people-overview-removed-390x844");
      assert.deepEqual(errors, []);
    });
  });
});
