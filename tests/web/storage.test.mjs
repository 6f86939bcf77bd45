// The session record in the browser's storage, in headless Chromium: sessions
// finished in two tabs are all kept, once each, whichever tab closes first; and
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

describe("a browser that cannot keep the record", () => {
  const cases = [
    {
      name: "no IndexedDB",
      block: () => {
        Object.defineProperty(window, "indexedDB", { configurable: true, get: () => undefined });
      },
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
