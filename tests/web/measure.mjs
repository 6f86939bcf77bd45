// Measures the browser bundle (a benchmark, not a test): the gzip and brotli size
// of what the first frame needs and of the pictures that follow it, the time from
// navigation to the first frame and to the pictures being in, in headless
// Chromium on loopback, and the time one frame takes in the browser.
//
//   node tests/web/measure.mjs [loads] [--kbps N] [--cpu-rounds R] [--cpu-window S]  (after tools/web/bundle.sh)
//
// --kbps N throttles the page's network to N kilobit/s with 40 ms of latency, as a
// slow connection would (the files travel uncompressed from this server).
//
// Then the CPU an idle tab costs: Chromium's processes together, its own user
// interface's renderer left out (utime + stime from /proc/<pid>/stat, and the finer
// run time of their threads from schedstat, over the browser's process tree) over
// S s (default 30), 10 s after the page loaded, in one tab navigated from each
// kind of page to the next: a still page (static HTML, no script), the game's
// idle menu, a question waiting for its answer, and for scale a page whose only
// script is an empty requestAnimationFrame loop; R interleaved rounds (default 3;
// 0 leaves it out), medians reported. An idle page's renderer, the still page's
// too, spends some 20-40 ms at a time on its own housekeeping every 10-20 s: a
// window of 10 s holds one such burst or none, and the ratio swings by 3x with it.
//
// Goals: what the first frame needs at most 450 KB brotli, first frame within
// 0.4 s, a frame under 4 ms; the idle menu and the waiting question at most 1.5x
// the still page's CPU.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

import {
  BUILD, BUNDLE, launchBrowser, newGamePage, noteFirstFrame, openGame, serveBundle, throttle, waitForState,
} from "./harness.mjs";

const args = process.argv.slice(2);
const kbpsAt = args.indexOf("--kbps");
const kbps = kbpsAt >= 0 ? Number(args.splice(kbpsAt, 2)[1]) : 0;
const roundsAt = args.indexOf("--cpu-rounds");
const cpuRounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 3;
const windowAt = args.indexOf("--cpu-window");
const cpuWindowMs = 1000 * (windowAt >= 0 ? Number(args.splice(windowAt, 2)[1]) : 30);
const loads = Number(args[0] || 10);
const hasPictures = existsSync(join(BUNDLE, "torivel-pictures.data"));
const font = JSON.parse(readFileSync(join(BUILD, "gen", "torivel-font.json"), "utf8")).file;
// (The page's styles and scripts lie inside index.html.)
const firstFrame = ["index.html", "records/records-menu.js", font, "torivel.js", "torivel.wasm"];
const afterwards = ["torivel-pictures.data"];

const brotli = (data) => brotliCompressSync(data, {
  params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: data.length },
}).length;
function sizes(title, files, goal) {
  let gzTotal = 0;
  let brTotal = 0;
  console.log(`${title.padEnd(22)}     bytes    gzip -9  brotli 11`);
  for (const f of files.filter((name) => existsSync(join(BUNDLE, name)))) {
    const data = readFileSync(join(BUNDLE, f));
    const gz = gzipSync(data, { level: 9 }).length;
    const br = brotli(data);
    gzTotal += gz;
    brTotal += br;
    console.log(`${f.padEnd(22)} ${String(data.length).padStart(9)} ${String(gz).padStart(10)} ${String(br).padStart(10)}`);
  }
  console.log(`${"total".padEnd(22)} ${"".padStart(9)} ${String(gzTotal).padStart(10)} ${String(brTotal).padStart(10)}` +
    `  (${(gzTotal / 1000).toFixed(0)} KB gzip, ${(brTotal / 1000).toFixed(0)} KB brotli${goal ? `; goal ${goal}` : ""})`);
}
sizes("first frame", firstFrame, "450 KB brotli");
sizes("after it", afterwards);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const server = await serveBundle();
const browser = await launchBrowser();
try {
  // Navigation to first frame: the first payload is handed over at the end of the
  // first frame's draw; performance.now() counts from the navigation's start.
  const times = [];
  const pictures = [];
  for (let i = 0; i < loads; i++) {
    const page = await browser.context.newPage();
    if (kbps > 0) await throttle(browser.context, page, kbps, 40);
    await noteFirstFrame(page);
    await page.addInitScript(() => {
      window.addEventListener("torivel-pictures", (e) => {
        if (e.detail === "ready") window.__picturesAt = performance.now();
      });
    });
    await page.goto(server.url);
    times.push(await page.waitForFunction(() => window.__firstFrameAt, null, { timeout: 60000 }).then((h) => h.jsonValue()));
    if (hasPictures)
      pictures.push(await page.waitForFunction(() => window.__picturesAt, null, { timeout: 60000 }).then((h) => h.jsonValue()));
    await page.close();
  }
  const spread = (xs) => `median ${median(xs).toFixed(0)} ms, min ${Math.min(...xs).toFixed(0)} ms, ` +
    `max ${Math.max(...xs).toFixed(0)} ms over ${loads} loads`;
  const how = kbps > 0 ? ` at ${kbps} kbit/s` : "";
  console.log(`first frame after navigation${how}: ${spread(times)} (goal 400 ms on loopback)`);
  if (hasPictures) console.log(`pictures in after navigation${how}: ${spread(pictures)}`);

  // Frame time: 3 s of play, answering now and then, from the program's own counters.
  const { page } = await openGame(browser.context, server.url);
  // Idle frames, in which nothing changes: the menu, then a question waiting for its answer.
  const idle = async (what, ms) => {
    await page.evaluate(() => window.Module._torivel_frame_stats_reset());
    await page.waitForTimeout(ms);
    const [count, totalMs, maxMs] = await page.evaluate(() => [
      window.Module._torivel_frame_count(), window.Module._torivel_frame_ms_total(), window.Module._torivel_frame_ms_max(),
    ]);
    // The loop sleeps while nothing changes: an idle screen runs no frames at all.
    const frames = count ? `mean ${(totalMs / count).toFixed(3)} ms, max ${maxMs.toFixed(3)} ms over ${count} frames` : "no frames";
    console.log(`${what} idle, ${ms} ms: ${frames} (goal: asleep, or <= 0.3 ms a frame)`);
  };
  await page.waitForTimeout(500);
  await idle("menu", 2000);
  await page.click("#start");
  await waitForState(page, (p) => p.hudVisible);
  await page.waitForTimeout(200);
  await idle("play", 1000);
  await page.evaluate(() => window.Module._torivel_frame_stats_reset());
  const t0 = Date.now();
  while (Date.now() - t0 < 3000) {
    await page.keyboard.press("Space");
    await page.waitForTimeout(750);
  }
  const [count, totalMs, maxMs] = await page.evaluate(() => [
    window.Module._torivel_frame_count(), window.Module._torivel_frame_ms_total(), window.Module._torivel_frame_ms_max(),
  ]);
  console.log(`frame: mean ${(totalMs / count).toFixed(3)} ms, max ${maxMs.toFixed(3)} ms over ${count} frames ` +
    `(${(count / ((Date.now() - t0) / 1000)).toFixed(1)} frames/s, asleep between the feedbacks; goal < 4 ms)`);
  await page.close();

  if (cpuRounds > 0) await idleCpu(browser.context, server.url, cpuRounds);
} finally {
  await browser.close();
  await server.close();
}

// [SECTION] CPU of an idle tab

// CPU of each process below this one (the browser's tree), by pid: [utime + stime
// from /proc/<pid>/stat in seconds (10 ms ticks), the sum of its threads' run time
// from /proc/<pid>/task/*/schedstat in seconds (nanoseconds)]. The browser's own
// user interface (its renderer for chrome:// pages, --top-chrome-webui) is left out:
// some 30 s after a tab opens it runs two major collections of its own, which
// belong to no page.
function chromiumCpu() {
  const tick = 100;  // USER_HZ on Linux
  const parent = new Map();
  const cpu = new Map();
  const kind = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, "utf8");
      // (A renderer rewrites its command line into one string with spaces.)
      const args = readFileSync(`/proc/${name}/cmdline`, "utf8").replace(/\0/g, " ");
      if (/\s--top-chrome-webui(\s|$)/.test(args)) continue;
      const type = /\s--type=(\S+)/.exec(args);
      const sub = /\s--utility-sub-type=([^.\s]+)/.exec(args);
      kind.set(Number(name), sub ? sub[1] : type ? type[1] : "browser");
    } catch {
      continue;  // gone meanwhile
    }
    // The command name may hold spaces and parentheses: the fields follow its last ")".
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parent.set(Number(name), Number(f[1]));
    cpu.set(Number(name), (Number(f[11]) + Number(f[12])) / tick);
  }
  const tree = new Map();
  for (const [pid, seconds] of cpu) {
    for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) {
      if (p === process.pid) {
        let ns = 0;
        try {
          for (const tid of readdirSync(`/proc/${pid}/task`))
            ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]) || 0;
        } catch {
          // gone meanwhile
        }
        tree.set(pid, [seconds, ns / 1e9, kind.get(pid)]);
        break;
      }
    }
  }
  return tree;
}

// CPU seconds the tree spent between two readings, by either count: a process that
// began meanwhile counts from 0; one that ended meanwhile (a closed page's renderer)
// is left out.
// The third element: the threads' run time by kind of process (renderer, gpu-process,
// browser, network, ...).
function cpuBetween(before, after) {
  const total = [0, 0, {}];
  for (const [pid, now] of after) {
    const was = before.get(pid) ?? [0, 0];
    total[0] += now[0] - was[0];
    total[1] += now[1] - was[1];
    total[2][now[2]] = (total[2][now[2]] || 0) + now[1] - was[1];
  }
  return total;
}

async function idleCpu(context, url, rounds) {
  const windowMs = cpuWindowMs;
  const still = "<!doctype html><html lang=ko><meta charset=utf-8><title>still</title><body><p>still page</p></body></html>";
  const raf = "<!doctype html><html lang=ko><meta charset=utf-8><title>raf</title><body><p>raf page</p>" +
    "<script>requestAnimationFrame(function f() { requestAnimationFrame(f); });</script></body></html>";
  // One tab, navigated from one kind of page to the next: a new tab's own start-up
  // work (the browser's, not the page's) would fall into the first kinds' windows.
  for (const p of context.pages()) await p.close();
  const { page } = await newGamePage(context);
  const plainPages = { "plain-still.html": still, "plain-raf.html": raf };
  await page.route((u) => u.pathname.slice(1) in plainPages, (route) =>
    route.fulfill({ contentType: "text/html", body: plainPages[new URL(route.request().url()).pathname.slice(1)] }));
  const plain = (name) => page.goto(new URL(name, url).href);
  const game = async (question) => {
    await page.goto(url);
    await waitForState(page, (p) => p.menuVisible);
    await page.waitForFunction(() => window.Module.torivelPictures === "ready", null, { timeout: 60000 });
    if (question) {
      await page.click("#start");
      await waitForState(page, (p) => p.hudVisible && p.contentBlocks.length === 4);
    }
  };
  const kinds = [
    ["still page", () => plain("plain-still.html")],
    ["idle menu", () => game(false)],
    ["question waiting", () => game(true)],
    ["empty rAF loop", () => plain("plain-raf.html")],
  ];
  const results = new Map(kinds.map(([name]) => [name, []]));
  const loads = [];
  for (let r = 0; r < rounds; r++) {
    for (const [name, open] of kinds) {
      await open();
      // Past the load and what follows it once (the wasm code tiering up, the first
      // collections), which is not what an idle tab goes on costing.
      await page.waitForTimeout(10000);
      const before = chromiumCpu();
      const t0 = performance.now();
      await new Promise((ok) => setTimeout(ok, windowMs));
      const seconds = (performance.now() - t0) / 1000;
      const [ticks, run, byKind] = cpuBetween(before, chromiumCpu());
      for (const k of Object.keys(byKind)) byKind[k] = (100 * byKind[k]) / seconds;
      results.get(name).push([(100 * ticks) / seconds, (100 * run) / seconds, byKind]);
      loads.push(loadavg()[0]);
    }
  }
  await page.close();
  console.log(`idle CPU, Chromium's processes but its own UI, % of one core over ${windowMs / 1000} s, ${rounds} ` +
    `interleaved rounds in one tab (machine: ${cpus().length} cores, 1-min load ` +
    `${Math.min(...loads).toFixed(1)}..${Math.max(...loads).toFixed(1)}):`);
  [["utime + stime", 0], ["threads' schedstat run time", 1]].forEach(([how, at]) => {
    console.log(` by ${how}:`);
    const stillMedian = median(results.get("still page").map((x) => x[at]));
    for (const [name, all] of results) {
      const xs = all.map((x) => x[at]);
      const ratio = name === "still page" ? "" : `, ${(median(xs) / stillMedian).toFixed(2)}x the still page`;
      console.log(`  ${name.padEnd(17)} median ${median(xs).toFixed(2)} %  rounds ${xs.map((x) => x.toFixed(2)).join(", ")}${ratio}`);
    }
  });
  console.log(" threads' run time by kind of process, medians:");
  for (const [name, all] of results) {
    const kinds = [...new Set(all.flatMap((x) => Object.keys(x[2])))].sort();
    console.log(`  ${name.padEnd(17)} ` + kinds.map((k) => `${k} ${median(all.map((x) => x[2][k] || 0)).toFixed(2)} %`).join(", "));
  }
  console.log("  goal: the idle menu and the waiting question at most 1.5x the still page");
}
