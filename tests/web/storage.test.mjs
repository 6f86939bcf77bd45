// The session record in the browser's storage, in headless Chromium: sessions
// finished in two tabs are all kept, once each, whichever tab closes first, and a
// tab that stays in view offers the rows the other one stored; a full localStorage
// makes a row that could not be stored show at once and hides no stored row; and
// without IndexedDB (and without localStorage too) the game starts, plays, its
// download holds this visit's rows and the menu says that records are not kept.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, test } from "node:test";

import { afterLayerCloses, launchBrowser, openGame, serveBundle, waitForState } from "./harness.mjs";

const HEADER =
  "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions," +
  "hints_used,restarts,score";

async function download(page) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  const lines = readFileSync(await file.path(), "utf8").split("\r\n").filter(Boolean);
  assert.equal(lines[0], HEADER);
  return lines.slice(1);
}

// One short session: start, `answers` answers, then Escape back to the menu
// (the row is "stopped"). Ends on the menu, past the press guard.
async function playSession(page, answers) {
  // Only the tab in front runs frames, as for a person.
  await page.bringToFront();
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  await page.click("#start");
  await waitForState(page, (p) => p.hudVisible);
  await afterLayerCloses(page);
  for (let i = 0; i < answers; i++) {
    await waitForState(page, (p) => p.hudVisible && p.toastText === "");
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
  }
  await page.keyboard.press("Escape");
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
}

const answersOf = (row) => {
  const f = row.split(",");
  return Number(f[7]) + Number(f[8]);
};

describe("two tabs keep every finished session once", () => {
  for (const order of ["B then A", "A then B"]) {
    test(`three sessions, closed ${order}`, async () => {
      const server = await serveBundle();
      const browser = await launchBrowser();
      try {
        const a = await openGame(browser.context, server.url);
        const b = await openGame(browser.context, server.url);
        assert.equal(await a.page.isVisible("#storage-notice"), false);
        // Told apart by their number of answers: 1 and 3 in A, 2 in B.
        await playSession(a.page, 1);
        await playSession(b.page, 2);
        await playSession(a.page, 3);
        // Closed at once, without waiting for the stores' writes.
        const [first, second] = order === "B then A" ? [b, a] : [a, b];
        await first.page.close({ runBeforeUnload: true });
        await second.page.close({ runBeforeUnload: true });
        const c = await openGame(browser.context, server.url);
        const rows = await download(c.page);
        assert.deepEqual(rows.map(answersOf).sort(), [1, 2, 3], rows.join("\n"));
        assert.ok(rows.every((r) => r.split(",")[1] === "stopped"));
        // And a reload gives the same file: nothing comes back twice.
        await c.page.reload();
        await waitForState(c.page, (p) => p.menuVisible);
        assert.deepEqual(await download(c.page), rows);
        assert.deepEqual([...a.errors, ...b.errors, ...c.errors], []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
});

// The rows of the page's session file, which its download and its progress view read.
function fileRows(page) {
  return page.evaluate(() => {
    try {
      return window.Module.FS.readFile(window.Module.torivelSessionFile, { encoding: "utf8" }).split("\r\n").filter(Boolean).slice(1);
    } catch {
      return [];
    }
  });
}

const noIndexedDb = () => {
  Object.defineProperty(window, "indexedDB", { configurable: true, get: () => undefined });
};

describe("a tab that stays in view learns of the rows another tab stored", () => {
  const cases = [
    { name: "IndexedDB", block: null },
    { name: "localStorage only", block: noIndexedDb },
    {
      name: "localStorage only, no BroadcastChannel",
      block: () => {
        Object.defineProperty(window, "indexedDB", { configurable: true, get: () => undefined });
        delete window.BroadcastChannel;
      },
    },
  ];
  for (const c of cases) {
    test(`${c.name}: the download and the progress view hold every row, once, in time order`, async () => {
      const server = await serveBundle();
      const browser = await launchBrowser();
      try {
        if (c.block) await browser.context.addInitScript(c.block);
        // Any hiding of a tab is counted: this tab must learn without one.
        await browser.context.addInitScript(() => {
          window.__hidden = 0;
          document.addEventListener("visibilitychange", () => {
            if (document.visibilityState !== "visible") window.__hidden += 1;
          });
        });
        const a = await openGame(browser.context, server.url);
        const b = await openGame(browser.context, server.url);
        await playSession(b.page, 2);
        await a.page.waitForFunction(() => {
          try {
            return window.Module.FS.readFile(window.Module.torivelSessionFile, { encoding: "utf8" }).split("\r\n").filter(Boolean).length === 2;
          } catch {
            return false;
          }
        }, null, { timeout: 10000 });
        assert.deepEqual((await download(a.page)).map(answersOf), [2]);
        // A's own session joins B's; B hears it in turn. Nothing twice, oldest first.
        await playSession(a.page, 1);
        await b.page.waitForFunction(() => window.Module.FS.readFile(window.Module.torivelSessionFile, { encoding: "utf8" })
          .split("\r\n").filter(Boolean).length === 3, null, { timeout: 10000 });
        for (const t of [a, b]) {
          const rows = await download(t.page);
          assert.deepEqual(rows.map(answersOf), [2, 1], rows.join("\n"));
          assert.deepEqual(rows, await fileRows(t.page));
        }
        await a.page.click("#records-open");
        await a.page.waitForSelector("#records-view .rv-table tbody tr");
        assert.equal(await a.page.locator("#records-view .rv-table tbody tr").count(), 2);
        assert.deepEqual(await a.page.evaluate(() => window.__hidden), 0);
        assert.deepEqual([...a.errors, ...b.errors], []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
});

// Fills localStorage until it takes no further character.
function fillLocalStorage() {
  let size = 1 << 22;
  let n = 0;
  while (size >= 1) {
    try {
      localStorage.setItem(`filler-${n}`, "x".repeat(size));
      n += 1;
    } catch {
      size >>= 1;
    }
  }
}

describe("a full localStorage", () => {
  test("without IndexedDB: a row that could not be stored says so at once, and the stored row is offered next visit", async () => {
    const server = await serveBundle();
    const browser = await launchBrowser();
    try {
      await browser.context.addInitScript(noIndexedDb);
      const { page, errors } = await openGame(browser.context, server.url);
      assert.match(await page.textContent("#storage-notice"), /오래 보관하지 못할 수 있습니다/);
      await playSession(page, 1);
      await page.evaluate(fillLocalStorage);
      await playSession(page, 2);
      // The menu that follows the lost row already tells of it.
      assert.equal(await page.evaluate(() => window.Module.torivelStorage), "memory");
      assert.match(await page.textContent("#storage-notice"), /기록을 저장할 수 없습니다/);
      assert.deepEqual((await download(page)).map(answersOf), [1, 2]);

      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      assert.equal(await page.evaluate(() => window.Module.torivelStorage), "memory");
      assert.match(await page.textContent("#storage-notice"), /기록을 저장할 수 없습니다/);
      assert.deepEqual((await download(page)).map(answersOf), [1]);
      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-table tbody tr");
      assert.equal(await page.locator("#records-view .rv-table tbody tr").count(), 1);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });

  test("with IndexedDB that refuses the write too: the menu already shown says at once that the row is not kept", async () => {
    const server = await serveBundle();
    const browser = await launchBrowser();
    try {
      const { page, errors } = await openGame(browser.context, server.url);
      assert.equal(await page.isVisible("#storage-notice"), false);
      await page.evaluate(fillLocalStorage);
      // The store's quota runs out: each write transaction aborts, once the frame that
      // ended the session has shown the menu.
      await page.evaluate(() => {
        const put = IDBObjectStore.prototype.put;
        IDBObjectStore.prototype.put = function (...args) {
          const req = put.apply(this, args);
          const tx = this.transaction;
          queueMicrotask(() => tx.abort());
          return req;
        };
      });
      await playSession(page, 1);
      await page.waitForFunction(() => window.Module.torivelStorage === "memory", null, { timeout: 5000 });
      assert.equal(await page.isVisible("#storage-notice"), true);
      assert.match(await page.textContent("#storage-notice"), /기록을 저장할 수 없습니다/);
      assert.deepEqual((await download(page)).map(answersOf), [1]);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });

  test("with IndexedDB: a row a closed tab left in localStorage still reaches the store", async () => {
    const server = await serveBundle();
    const browser = await launchBrowser();
    const row = "brelix_27_picture_naming,stopped,2026-12-01T09:00:00,2026-12-01T09:01:00,60,ko,0,3,2,0,0,3";
    try {
      const { page, errors } = await openGame(browser.context, server.url);
      await page.evaluate((r) => {
        localStorage.setItem("torivel-row:001764579600000-0badcafe-000001", r);
      }, row);
      await page.evaluate(fillLocalStorage);
      for (let i = 0; i < 2; i++) {
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
        assert.equal(await page.evaluate(() => window.Module.torivelStorage), "indexeddb");
        assert.deepEqual(await download(page), [row]);
      }
      assert.equal(await page.evaluate(() => localStorage.getItem("torivel-row:001764579600000-0badcafe-000001")), null);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
});

describe("a browser that cannot keep the record", () => {
  const cases = [
    {
      name: "no IndexedDB",
      block: noIndexedDb,
      notice: /오래 보관하지 못할 수 있습니다/,
      mode: "local",
    },
    {
      name: "no IndexedDB and a localStorage that throws",
      block: () => {
        Object.defineProperty(window, "indexedDB", { configurable: true, get: () => undefined });
        Object.defineProperty(window, "localStorage", {
          configurable: true,
          get: () => {
            throw new DOMException("The operation is insecure.", "SecurityError");
          },
        });
      },
      notice: /기록을 저장할 수 없습니다/,
      mode: "memory",
    },
    {
      // (A blocked or broken store: the record gives up on it after 4 s.)
      name: "an IndexedDB whose open never answers",
      block: () => {
        IDBFactory.prototype.open = function () { return {}; };
      },
      notice: /오래 보관하지 못할 수 있습니다/,
      mode: "local",
    },
  ];
  for (const c of cases) {
    test(`${c.name}: the game starts and plays, the download holds the visit's rows, the menu says so`, async () => {
      const server = await serveBundle();
      const browser = await launchBrowser();
      try {
        await browser.context.addInitScript(c.block);
        const { page, errors } = await openGame(browser.context, server.url);
        assert.equal(await page.evaluate(() => window.Module.torivelStorage), c.mode);
        assert.equal(await page.isVisible("#storage-notice"), true);
        assert.match(await page.textContent("#storage-notice"), c.notice);
        await afterLayerCloses(page);
        await playSession(page, 1);
        await playSession(page, 2);
        const rows = await download(page);
        assert.deepEqual(rows.map(answersOf), [1, 2]);
        assert.equal(await page.isVisible("#storage-notice"), true);
        assert.deepEqual(errors, []);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
});

describe("the record of an earlier build", () => {
  test("rows in the earlier IndexedDB file come into the download, once across reloads", async () => {
    const server = await serveBundle();
    const browser = await launchBrowser();
    const rows = [
      "brelix_27_picture_naming,completed,2025-03-14T10:00:00,2025-03-14T10:20:00,1200,ko,20,83,17,0,0,83",
      "brelix_27_picture_naming,stopped,2025-03-15T09:00:00,2025-03-15T09:01:00,60,ko,0,3,2,0,0,3",
    ];
    try {
      const { page, errors } = await openGame(browser.context, server.url);
      // The earlier builds kept session_logs/ in Emscripten's IDBFS database.
      await page.evaluate(([header, list]) => new Promise((ok, fail) => {
        const req = indexedDB.open("/session_logs", 21);
        req.onupgradeneeded = () => req.result.createObjectStore("FILE_DATA").createIndex("timestamp", "timestamp", { unique: false });
        req.onerror = () => fail(req.error);
        req.onsuccess = () => {
          const tx = req.result.transaction("FILE_DATA", "readwrite");
          const text = [header, ...list].join("\r\n") + "\r\n";
          tx.objectStore("FILE_DATA").put({ timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode(text) },
            "/session_logs/brelix_27_picture_naming_sessions.csv");
          tx.oncomplete = () => ok();
          tx.onerror = () => fail(tx.error);
        };
      }), [HEADER, rows]);
      for (let i = 0; i < 2; i++) {
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
        assert.deepEqual(await download(page), rows);
      }
      await playSession(page, 1);
      const after = await download(page);
      assert.deepEqual(after.slice(0, 2), rows);
      assert.equal(after.length, 3);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
});
