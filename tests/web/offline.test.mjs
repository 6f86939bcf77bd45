// Offline and installable, in headless Chromium with the service worker on,
// served by the bundle's own server (tools/web/serve.mjs) from a copy of the
// bundle: after one visit the game starts and keeps a row with the network off;
// a newer bundle waits while a game is open and takes over at the next visit,
// the old cache entries gone; the manifest, its icons and Chromium's
// installability check.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { promisify } from "node:util";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { BUNDLE, afterLayerCloses, launchBrowser, openGame, serveWithBundleServer, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const SITE_TOOL = join(here, "..", "..", "tools", "web", "site.mjs");
const MARK = "/* the next bundle */";
// The file the next bundle changes: one the page loads apart from itself.
const CHANGED = "records/records-menu.js";
const run = promisify(execFile);

// Polls `fn` in the page (awaiting what it returns) until it is true; a page that
// is being reloaded meanwhile is simply asked again.
async function until(page, fn, what, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      if (await page.evaluate(fn)) return;
    } catch {
      // the page is navigating
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// Until the service worker controls the page (it claims it on its first visit).
const controlled = (page) => until(page, () => navigator.serviceWorker.controller !== null, "the service worker");

// One answer with Space, then Escape: the run ends as stopped and its row is written.
async function playOneAnswer(page) {
  await page.click("#start");
  await waitForState(page, (p) => p.hudVisible);
  await afterLayerCloses(page);
  await page.keyboard.press("Space");
  await waitForState(page, (p) => p.toastText !== "");
  await page.keyboard.press("Escape");
  await waitForState(page, (p) => p.menuVisible);
  await page.waitForFunction(() => window.Module.torivelLogSyncs >= 1);
}

const sessionRows = (page) => page.evaluate(() =>
  window.Module.FS.readFile(window.Module.torivelSessionFile, { encoding: "utf8" }).split("\r\n").filter(Boolean).slice(1));

describe("offline and updates", () => {
  let dir;
  let server;
  let browser;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "torivel-offline-"));
    cpSync(BUNDLE, dir, { recursive: true });
    server = await serveWithBundleServer(dir);
    browser = await launchBrowser({ serviceWorkers: "allow" });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  test("after one visit: reload with the network off, play, the row is kept", async () => {
    const { page, errors } = await openGame(browser.context, server.url);
    await controlled(page);
    await browser.context.setOffline(true);
    try {
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      await playOneAnswer(page);
      const rows = await sessionRows(page);
      assert.equal(rows.length, 1);
      const row = rows[0].split(",");
      assert.equal(row[1], "stopped");
      assert.equal(Number(row[7]) + Number(row[8]), 1);
      // Still offline, the next start still has it.
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      assert.deepEqual(await sessionRows(page), rows);
      // The records view's code came with the bundle too.
      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-table tbody tr");
      await page.keyboard.press("Escape");
      // So did the research note that the guide names.
      const note = await page.evaluate(() => fetch("RESEARCH_BASIS.md").then((r) => (r.ok ? r.text() : `${r.status}`)));
      assert.equal(note, readFileSync(join(here, "..", "..", "RESEARCH_BASIS.md"), "utf8"));
    } finally {
      await browser.context.setOffline(false);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a newer bundle waits while a game is open, then replaces the old one at the next visit", async () => {
    // A browser of its own: one that has been offline may keep its worker's network off.
    await browser.close();
    browser = await launchBrowser({ serviceWorkers: "allow" });
    const first = await openGame(browser.context, server.url);
    let { page } = first;
    const { errors } = first;
    await controlled(page);

    // The next bundle lands on the server (a changed file and its new service worker)
    // and the page finds it; then a game starts while it waits. (Found during a run,
    // it is the same, only its install takes longer while the game draws.)
    appendFileSync(join(dir, CHANGED), `\n${MARK}\n`);
    await run(process.execPath, [SITE_TOOL, "--sw-only", dir]);
    await page.evaluate(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      await reg.update();
    });
    await until(page, async () => (await navigator.serviceWorker.getRegistration()).waiting !== null, "the new worker");
    await page.click("#start");
    await waitForState(page, (p) => p.hudVisible);
    await afterLayerCloses(page);

    // The open game goes on, on the files it started with.
    await page.keyboard.press("Space");
    await waitForState(page, (p) => p.toastText !== "");
    const changed = () => page.evaluate((f) => fetch(f).then((r) => r.text()), CHANGED);
    assert.ok(!(await changed()).includes(MARK));
    await page.keyboard.press("Escape");
    await waitForState(page, (p) => p.menuVisible);
    await page.waitForFunction(() => window.Module.torivelLogSyncs >= 1);

    // The player closes the page; the next visit runs on the new bundle.
    await page.close();
    const next = await openGame(browser.context, server.url);
    page = next.page;
    await until(page, async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return reg.waiting === null && reg.active?.state === "activated" && navigator.serviceWorker.controller === reg.active;
    }, "the new worker to take over");
    assert.ok((await changed()).includes(MARK));
    const cached = await page.evaluate(async (changed) => {
      const names = await caches.keys();
      const entries = [];
      for (const name of names) {
        const cache = await caches.open(name);
        for (const req of await cache.keys()) {
          if (new URL(req.url).pathname.endsWith(`/${changed}`)) entries.push(await (await cache.match(req)).text());
        }
      }
      return { names, entries };
    }, CHANGED);
    assert.equal(cached.names.filter((n) => n.includes("precache")).length, 1, cached.names.join(", "));
    assert.equal(cached.entries.length, 1, "the old copy is gone");
    assert.ok(cached.entries[0].includes(MARK));
    // The row of the game that was open when the update came is still there.
    assert.equal((await sessionRows(page)).length >= 1, true);
    assert.deepEqual([...errors, ...next.errors], []);
    await page.close();
  });
});

describe("installable", () => {
  let server;
  let browser;
  before(async () => {
    server = await serveWithBundleServer(BUNDLE);
    browser = await launchBrowser({ serviceWorkers: "allow" });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  test("the manifest, its icons at their sizes, and no installability errors", async () => {
    const { page, errors } = await openGame(browser.context, server.url);
    await controlled(page);
    const manifest = await page.evaluate(() => fetch("manifest.webmanifest").then((r) => r.json()));
    assert.equal(manifest.name, "토리벨 Torivel");
    assert.equal(manifest.short_name, "토리벨");
    assert.equal(manifest.display, "standalone");
    assert.equal(manifest.orientation, "landscape");
    assert.equal(manifest.background_color, "#f7faf5");
    const purposes = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`).sort();
    assert.deepEqual(purposes, ["192x192 any", "192x192 maskable", "512x512 any", "512x512 maskable"]);
    for (const icon of manifest.icons) {
      const size = await page.evaluate(async (src) => {
        const bitmap = await createImageBitmap(await (await fetch(src)).blob());
        return `${bitmap.width}x${bitmap.height}`;
      }, icon.src);
      assert.equal(size, icon.sizes, icon.src);
    }
    const cdp = await browser.context.newCDPSession(page);
    const app = await cdp.send("Page.getAppManifest");
    assert.deepEqual(app.errors, []);
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
