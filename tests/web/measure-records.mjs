// Measures the progress view on a big session file (a benchmark, not a test):
// a file of valid rows of the given size is generated, picked in records.html
// in headless Chromium, and the time from the pick to the chart drawn and the
// longest gap between two animation frames while it loads are printed, with
// the page's JS heap after loading. In node, the reader's heap on a file of
// nothing but line breaks, and on the same rows.
//
//   node --expose-gc tests/web/measure-records.mjs [megabytes] [runs]   (after tools/web/bundle.sh)
//
// Goals for 60 MB: the chart within 10 s, no gap between frames over 200 ms.
//
// With --overview [people] [sessions] [runs]: that many files (20 of 200 sessions
// each by default), picked at once; the time from the pick to the overview
// shown, and from a press on a person's row to that person's chart drawn.
// Goal for 20 x 200: the overview within 1 s.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { createRecordReader, sortSessions } from "../../web/records/records-core.js";
import { BUILD, launchBrowser } from "./harness.mjs";

const overview = process.argv[2] === "--overview";
const args = overview ? process.argv.slice(3) : process.argv.slice(2);
const megabytes = Number(args[0] || 60);
const runs = Number((overview ? args[2] : args[1]) || 3);
const HEAD = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,hints_used,restarts,score";
// "Now" for the view: the rows end an hour before it, and start in the game's years.
const NOW = new Date(Math.max(Date.now(), new Date(2027, 0, 1).getTime()));

function bigRecord(bytes) {
  const pad = (n) => String(n).padStart(2, "0");
  const stamp = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
  const rowBytes = 96;
  const rows = Math.ceil(bytes / rowBytes);
  const step = Math.max(1, Math.floor((NOW.getTime() - 3600000 - new Date(2026, 0, 1).getTime()) / rows));
  const first = NOW.getTime() - 3600000 - rows * step;
  const parts = [HEAD];
  let size = HEAD.length + 2;
  for (let i = 0; size < bytes; i++) {
    const start = new Date(first + i * step);
    const c = 30 + ((i * 7) % 71);
    const w = (i * 13) % (101 - c);
    const line = `brelix_27_picture_naming,${i % 5 ? "completed" : "stopped"},${stamp(start)},` +
      `${stamp(new Date(start.getTime() + 1100000))},1100,ko,0,${c},${w},0,0,${c}`;
    parts.push(line);
    size += line.length + 2;
  }
  return { text: `${parts.join("\r\n")}\r\n`, rows: parts.length - 1 };
}

const mb = (n) => `${(n / 1048576).toFixed(0)} MB`;

// The reader in node on the text, in the pieces the page hands it: its time,
// the most heap it held above the text itself, and what it keeps.
function nodeHeap(label, text) {
  globalThis.gc?.();
  const before = process.memoryUsage().heapUsed;
  let peak = before;
  const t0 = performance.now();
  const reader = createRecordReader(NOW);
  for (let i = 0; i < text.length; i += 64 * 1024) {
    reader.push(text.slice(i, i + 64 * 1024));
    if ((i & 0xfffff) === 0) peak = Math.max(peak, process.memoryUsage().heapUsed);
  }
  const result = sortSessions(reader.finish());
  const ms = performance.now() - t0;
  peak = Math.max(peak, process.memoryUsage().heapUsed);
  globalThis.gc?.();
  const after = process.memoryUsage().heapUsed;
  console.log(`node, ${label}: ${result.sessions.length} sessions in ${(ms / 1000).toFixed(2)} s, ` +
    `heap at most ${mb(peak - before)} above the text, ${mb(after - before)} kept` +
    `${globalThis.gc ? "" : " (node --expose-gc gives the kept figure)"}`);
  return result;
}

// Pages that pick through the file chooser the tests drive (not the browser's own, which they cannot).
const openPage = async (browser) => {
  const page = await browser.context.newPage();
  await page.addInitScript(() => { delete window.showOpenFilePicker; });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.clock.setFixedTime(NOW);
  await page.goto(`file://${join(BUILD, "records.html")}`);
  return page;
};

async function measureOverview(people, sessions) {
  const dir = mkdtempSync(join(tmpdir(), "torivel-measure-overview-"));
  const pad = (n) => String(n).padStart(2, "0");
  const stamp = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:00`;
  const files = [];
  for (let p = 0; p < people; p++) {
    const lines = [HEAD];
    for (let i = 0; i < sessions; i++) {
      // Twice a day or so, up to an hour before "now".
      const start = new Date(NOW.getTime() - 3600000 - (sessions - i) * 11 * 3600000 - p * 60000);
      const c = 30 + ((i * 7 + p) % 71);
      lines.push(`brelix_27_picture_naming,${i % 3 ? "completed" : "stopped"},${stamp(start)},${stamp(new Date(start.getTime() + 600000))},600,ko,0,${c},${100 - c},0,0,${c}`);
    }
    const file = join(dir, `brelix_27_picture_naming_sessions-사람${p + 1}.csv`);
    writeFileSync(file, `${lines.join("\r\n")}\r\n`);
    files.push(file);
  }
  const browser = await launchBrowser();
  try {
    for (let run = 0; run < runs; run++) {
      const page = await openPage(browser);
      await page.evaluate(() => {
        window.__measure = {};
        document.getElementById("rv-file").addEventListener("change", () => { window.__measure.picked = performance.now(); });
        new MutationObserver(() => {
          const m = window.__measure;
          if (!m.shown && document.querySelector(".rv-people")) m.shown = performance.now();
          if (m.pressed && !m.chart && document.querySelector(".rv-chart")?.dataset.ticks !== undefined) m.chart = performance.now();
        }).observe(document.body, { subtree: true, childList: true, attributes: true });
      });
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
      await chooser.setFiles(files);
      await page.waitForFunction(() => window.__measure.shown, null, { timeout: 60000 });
      await page.evaluate(() => {
        window.__measure.pressed = performance.now();
        document.querySelector(".rv-person-open").click();
      });
      await page.waitForFunction(() => window.__measure.chart, null, { timeout: 60000 });
      const m = await page.evaluate(() => window.__measure);
      const rows = await page.evaluate(() => document.querySelectorAll(".rv-people tbody tr").length);
      if (rows !== people) throw new Error(`the overview has ${rows} rows, not ${people}`);
      console.log(`chromium run ${run + 1}: ${people} people x ${sessions} sessions: overview ` +
        `${((m.shown - m.picked) / 1000).toFixed(2)} s after the pick; a person's chart ` +
        `${((m.chart - m.pressed) / 1000).toFixed(2)} s after the press`);
      await page.close();
    }
  } finally {
    await browser.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

if (overview) {
  await measureOverview(Number(args[0] || 20), Number(args[1] || 200));
  process.exit(0);
}

const dir = mkdtempSync(join(tmpdir(), "torivel-measure-records-"));
const file = join(dir, `records-${megabytes}mb.csv`);
const { text, rows } = bigRecord(megabytes * 1048576);
writeFileSync(file, text);
console.log(`file: ${mb(text.length)}, ${rows} rows`);
nodeHeap(`${megabytes} MB of line breaks`, Buffer.alloc(megabytes * 1048576, 10).toString("latin1"));
nodeHeap(`the ${rows} rows`, text);

const browser = await launchBrowser();
try {
  for (let run = 0; run < runs; run++) {
    const page = await openPage(browser);
    // Frames counted from the pick on; the chart's moment seen from a frame too.
    await page.evaluate(() => {
      const m = { picked: 0, chart: 0, longestGap: 0, gapAt: 0, frames: 0 };
      window.__measure = m;
      document.getElementById("rv-file").addEventListener("change", () => {
        m.picked = performance.now();
        let last = m.picked;
        const frame = () => {
          const now = performance.now();
          if (now - last > m.longestGap) {
            m.longestGap = now - last;
            m.gapAt = last - m.picked;
          }
          last = now;
          m.frames++;
          const chart = document.querySelector(".rv-chart");
          if (!m.chart && chart && chart.dataset.ticks !== undefined) m.chart = now;
          if (!m.chart || now - m.chart < 500) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      });
    });
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-file]")]);
    await chooser.setFiles(file);
    await page.waitForFunction(() => window.__measure.chart && performance.now() - window.__measure.chart > 600,
      null, { timeout: 120000, polling: 250 });
    const m = await page.evaluate(() => window.__measure);
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const summary = await page.textContent(".rv-summary");
    console.log(`chromium run ${run + 1}: chart ${((m.chart - m.picked) / 1000).toFixed(2)} s after the pick, ` +
      `longest gap between frames ${m.longestGap.toFixed(0)} ms (from ${(m.gapAt / 1000).toFixed(2)} s; ${m.frames} frames), JS heap ${mb(heap.usedSize)}; ` +
      `"${summary.slice(0, 24)}…"`);
    await page.close();
  }
} finally {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
}
