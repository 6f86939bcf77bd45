// The ways a phone ends or sets aside a page, in headless Chromium: a page that
// comes back from the back/forward cache goes on with its open session; a page
// hidden, frozen or in view that is then ended without warning (a close that skips
// beforeunload, a renderer crash) leaves its session as a stopped row with every
// answer given, on the next visit, exactly once; an open tab's session is never
// taken from it by another tab; and the browser is asked to keep the record.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import {
  BUNDLE,
  afterLayerCloses,
  launchBrowser,
  newGamePage,
  openGame,
  serveBundle,
  waitForState,
} from "./harness.mjs";

const HEADER =
  "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions," +
  "hints_used,restarts,score";

// The rows in the tab's own copy of the file, while it plays.
const fileRows = (page) =>
  page.evaluate(() => {
    const text = Module.FS.analyzePath(Module.torivelSessionFile).exists
      ? Module.FS.readFile(Module.torivelSessionFile, { encoding: "utf8" })
      : "";
    return text.split("\r\n").filter((l) => l && !l.startsWith("game,")).length;
  });

// The rows of the page's download; none when it has nothing to offer.
async function download(page) {
  await waitForState(page, (p) => p.menuVisible);
  if ((await fileRows(page)) === 0) return [];
  const [file] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  const lines = readFileSync(await file.path(), "utf8").split("\r\n").filter(Boolean);
  assert.equal(lines[0], HEADER);
  return lines.slice(1).map((line) => {
    const f = line.split(",");
    return { status: f[1], right: Number(f[7]), wrong: Number(f[8]), score: Number(f[11]), line };
  });
}

async function startRun(page) {
  await page.bringToFront();
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  await page.click("#start");
  await waitForState(page, (p) => p.hudVisible);
  await afterLayerCloses(page);
}

async function answer(page, n) {
  for (let i = 0; i < n; i++) {
    await waitForState(page, (p) => p.hudVisible && p.toastText === "" && !p.modalVisible);
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
  }
  await waitForState(page, (p) => p.toastText === "", 5000);
}

// The renderer dies at once: no beforeunload, pagehide or unload runs. (The
// command itself never answers, as its page is gone.)
async function crash(page) {
  const cdp = await page.context().newCDPSession(page);
  const crashed = page.waitForEvent("crash", { timeout: 5000 }).catch(() => {});
  cdp.send("Page.crash").catch(() => {});
  await crashed;
  await page.close().catch(() => {});
}

const endings = [
  {
    // Headless tabs all count as visible: the page is told it is hidden as a
    // phone's browser tells it when another app comes to the front.
    name: "hidden, a while later, then its renderer crashes",
    end: async (page) => {
      await page.evaluate(() => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
        document.dispatchEvent(new Event("visibilitychange"));
      });
      await page.waitForTimeout(1200);
      await crash(page);
    },
  },
  {
    name: "frozen, then closed without beforeunload",
    end: async (page) => {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Page.setWebLifecycleState", { state: "frozen" });
      await page.close({ runBeforeUnload: false });
    },
  },
  { name: "in view, its renderer crashes", end: (page) => crash(page) },
];

describe("a page ended without warning leaves its session as one stopped row", () => {
  for (const { name, end } of endings) {
    test(name, async () => {
      const server = await serveBundle();
      const browser = await launchBrowser();
      try {
        const a = await openGame(browser.context, server.url);
        await startRun(a.page);
        await answer(a.page, 3);
        await end(a.page, browser.context);
        const b = await openGame(browser.context, server.url);
        // The row is kept once the visit has looked for open tabs that claim it.
        await b.page.waitForFunction(
          () => Module.FS.analyzePath(Module.torivelSessionFile).exists,
          null,
          { timeout: 10000 },
        );
        const rows = await download(b.page);
        assert.equal(rows.length, 1, rows.map((r) => r.line).join("\n"));
        assert.equal(rows[0].status, "stopped");
        assert.equal(rows[0].right + rows[0].wrong, 3);
        assert.equal(rows[0].score, rows[0].right);
        // Kept once: a further visit finds the same single row.
        await b.page.reload();
        await waitForState(b.page, (p) => p.menuVisible);
        assert.deepEqual((await download(b.page)).map((r) => r.line), rows.map((r) => r.line));
        assert.deepEqual(b.errors, []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
});

test("a page restored from the back/forward cache goes on with its open session", async () => {
  const server = await serveBundle(BUNDLE, { cacheable: true });
  const browser = await launchBrowser({ backForwardCache: true });
  try {
    const { page } = await newGamePage(browser.context);
    await page.addInitScript(() => {
      window.addEventListener("pageshow", (e) => {
        if (e.persisted) window.__torivelRestored = (window.__torivelRestored || 0) + 1;
      });
    });
    await page.goto(server.url);
    await waitForState(page, (p) => p.menuVisible);
    await startRun(page);
    await answer(page, 2);
    await page.goto(new URL("RESEARCH_BASIS.md", server.url).href);
    await page.goBack({ waitUntil: "commit" });
    await page.waitForFunction(() => window.__torivelRestored === 1, null, { timeout: 10000 });
    // Leaving was no end: the session is open, and no row was written on the way out.
    assert.equal(await fileRows(page), 0);
    await waitForState(page, (p) => p.hudVisible);
    await page.focus("#canvas");
    await answer(page, 2);
    await page.keyboard.press("Escape");
    const rows = await download(page);
    assert.equal(rows.length, 1, rows.map((r) => r.line).join("\n"));
    assert.equal(rows[0].right + rows[0].wrong, 4);
    assert.equal(rows[0].score, rows[0].right);
  } finally {
    await browser.close();
    await server.close();
  }
});

test("a loading tab leaves the session of a tab still open alone", async () => {
  const server = await serveBundle();
  const browser = await launchBrowser();
  try {
    const a = await openGame(browser.context, server.url);
    await startRun(a.page);
    await answer(a.page, 1);
    const b = await openGame(browser.context, server.url);
    await b.page.waitForTimeout(1500);
    assert.deepEqual(await download(b.page), [], "a session still played is no row yet");
    await startRun(b.page).catch(() => {});
    await b.page.keyboard.press("Escape");
    await a.page.bringToFront();
    await waitForState(a.page, (p) => p.hudVisible);
    await a.page.focus("#canvas");
    await answer(a.page, 1);
    await a.page.keyboard.press("Escape");
    const rows = await download(a.page);
    const counts = rows.map((r) => r.right + r.wrong).sort();
    assert.deepEqual(counts, [0, 2], rows.map((r) => r.line).join("\n"));
    await b.page.bringToFront();
    await b.page.waitForFunction(() => Module.torivelLogSyncs >= 0);
    await b.page.reload();
    await waitForState(b.page, (p) => p.menuVisible);
    assert.deepEqual((await download(b.page)).map((r) => r.right + r.wrong).sort(), [0, 2]);
  } finally {
    await browser.close();
    await server.close();
  }
});

// navigator.storage replaced by a recorder: `granted` is what persisted() says.
function storageRecorder(page, { granted = false, absent = false } = {}) {
  return page.addInitScript(
    ({ granted, absent }) => {
      window.__persistCalls = 0;
      const value = absent
        ? undefined
        : {
            persisted: () => Promise.resolve(granted),
            persist: () => {
              window.__persistCalls += 1;
              return Promise.resolve(false);
            },
            estimate: () => Promise.resolve({}),
          };
      Object.defineProperty(Navigator.prototype, "storage", { configurable: true, get: () => value });
    },
    { granted, absent },
  );
}

describe("the browser is asked to keep the record", () => {
  const cases = [
    { name: "not granted: asked after the first row and on the next visit", granted: false, first: 0, after: 1, next: 1 },
    { name: "granted already: never asked", granted: true, first: 0, after: 0, next: 0 },
    { name: "no navigator.storage: nothing breaks", absent: true, first: 0, after: 0, next: 0 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const server = await serveBundle();
      const browser = await launchBrowser();
      try {
        const { page, errors } = await newGamePage(browser.context);
        await storageRecorder(page, c);
        await page.goto(server.url);
        await waitForState(page, (p) => p.menuVisible);
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.__persistCalls), c.first, "no row yet");
        await startRun(page);
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => Module.torivelLogSyncs > 0);
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.__persistCalls), c.after, "after the first row");
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
        await page.waitForTimeout(300);
        assert.equal(await page.evaluate(() => window.__persistCalls), c.next, "on the next visit");
        assert.equal((await download(page)).length, 1);
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
});
