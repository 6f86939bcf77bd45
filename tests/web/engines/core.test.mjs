// The core of the browser tests, written once against the engine-neutral
// driver (driver.mjs) and run in each engine of ENGINES (engines.mjs):
// Chromium, Firefox ESR and WebKitGTK (under LANG=C and C.UTF-8). In each:
// the page loads to its menu; a level is played by the page's buttons, by
// clicks on the canvas and by keys; 그만하기 and its confirmation write one
// stopped row, which a reload keeps; 기록 보기 opens with its chart; held
// upright at the least width the engine's window allows, each option button
// answers its option; two tabs keep both their rows; and after one visit the
// service worker opens the page with the server gone. One browser per engine;
// each group of cases loads its page once, from a server (an origin, with its
// own storage) of its own where the rows are counted.
// Run by tests/web/run-engines.sh; screenshots land in build-web/test-shots/engines/.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { CANVAS, OPTION_RECTS, PRESS_GUARD_MS } from "../harness.mjs";
import { launch, selectedEngines } from "./engines.mjs";
import { makeSite, serveSite } from "./site.mjs";

const TOASTS = ["맞았습니다.", "그림을 다시 한 번 보세요."];
const MENU_PAYLOAD = {
  menuVisible: true, hudVisible: false, modalVisible: false, blockPointer: true,
  leftLines: [], rightLines: [], centerLine: "", contentBlocks: [], toastText: "",
  modalKicker: "", modalTitle: "", modalBody: "", modalLines: [],
  primaryAction: "", primaryLabel: "", secondaryAction: "", secondaryLabel: "",
};
const CASE = { timeout: 120000 };
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));
// The page keeps the rest of the gesture that closed a layer from the game for a while.
const afterLayerCloses = () => sleep(PRESS_GUARD_MS + 50);

// Until the latest payload satisfies pred (run in the page); gives that payload.
function waitForState(tab, pred, timeout = 15000) {
  return tab.waitFor(({ src }) => {
    const list = window.__torivelPayloads || [];
    const p = list[list.length - 1];
    return p && new Function("p", `return (${src})(p)`)(p) ? p : null;
  }, { src: pred.toString() }, { timeout, what: `a payload where ${pred}` });
}
const waitForQuestion = (tab) => waitForState(tab, (p) => p.modalVisible || (p.hudVisible && p.toastText === ""));
const waitForToast = (tab) => waitForState(tab, (p) => p.toastText !== "");
const lastPayload = (tab) => tab.evaluate(() => window.__torivelPayloads[window.__torivelPayloads.length - 1] || null);
const actions = (tab) => tab.evaluate(() => window.__torivelActions.slice());
const focused = (tab) => tab.evaluate(() => document.activeElement.id || document.activeElement.textContent);

async function openGame(tab, url) {
  await tab.goto(url);
  return waitForState(tab, (p) => p.menuVisible, 30000);
}

// Whether the element is on the screen: not hidden, with a box.
function shown(tab, selector) {
  return tab.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el || el.closest("[hidden]")) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== "hidden";
  }, selector);
}

// The rows of the session file the game writes (what the page's download offers).
function sessionRows(tab) {
  return tab.evaluate(() => {
    const M = window.Module;
    try {
      return new TextDecoder().decode(M.FS.readFile(M.torivelSessionFile)).split("\r\n").filter(Boolean).slice(1);
    } catch {
      return [];
    }
  });
}
const answersOf = (row) => {
  const f = row.split(",");
  return Number(f[7]) + Number(f[8]);
};
const synced = (tab, n = 1) => tab.waitFor((k) => window.Module.torivelLogSyncs >= k, n, { what: "the record stored" });

// The viewport point at the centre of one of the canvas's option buttons.
async function optionPoint(tab, index) {
  const c = await tab.evaluate(() => {
    const r = document.getElementById("canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  const r = OPTION_RECTS[index];
  const s = c.w / CANVAS.w;
  return { x: c.x + (r.x + r.w / 2) * s, y: c.y + (r.y + r.h / 2) * s };
}

// One short run by keys: start, `answers` answers with Space, Escape to the menu.
async function playByKeys(tab, answers) {
  await tab.front();
  await waitForState(tab, (p) => p.menuVisible);
  await afterLayerCloses();
  await tab.clickElement("#start");
  await waitForState(tab, (p) => p.hudVisible);
  await afterLayerCloses();
  for (let i = 0; i < answers; i++) {
    await waitForState(tab, (p) => p.hudVisible && p.toastText === "");
    await tab.key("Space");
    await waitForToast(tab);
  }
  await tab.key("Escape");
  await waitForState(tab, (p) => p.menuVisible);
  await afterLayerCloses();
}

let site;
before(() => {
  site = makeSite();
});
after(() => site?.remove());

for (const engine of selectedEngines()) {
  describe(engine.name, () => {
    let browser;
    const servers = [];
    const serve = async () => {
      const s = await serveSite(site.dir);
      servers.push(s);
      return s;
    };
    before(async () => {
      browser = await launch(engine);
      console.log(`${engine.name}: ${browser.version}${Object.keys(engine.env).length ? ` (${JSON.stringify(engine.env)})` : ""}`);
    });
    after(async () => {
      await browser?.close();
      for (const s of servers) await s.close();
    });

    describe("a level, its stop and its record", () => {
      let tab;
      let server;
      before(async () => {
        server = await serve();
        tab = await browser.newTab();
        // A window too short for the page's own play layout: the canvas shows its
        // own option buttons, so that clicks on them are the canvas's to answer.
        await tab.setViewport(1280, 380);
        await openGame(tab, server.url);
      });
      after(() => tab?.close());

      test("the page loads and shows the menu", CASE, async () => {
        const lang = await tab.evaluate(() => [navigator.language, Intl.DateTimeFormat().resolvedOptions().locale]);
        console.log(`${engine.name}: navigator.language ${lang[0]}, Intl's default locale ${lang[1]}`);
        if (engine.language) assert.equal(lang[0], engine.language, "the locale the row is about");
        assert.deepEqual(await lastPayload(tab), MENU_PAYLOAD);
        assert.equal(await shown(tab, "#menu"), true);
        assert.equal(await shown(tab, "#loading"), false);
        assert.equal(await shown(tab, "#hud"), false);
        assert.equal(await focused(tab), "start");
        assert.deepEqual(await tab.evaluate(() => [canvas.width, canvas.height]), [1440, 900]);
        assert.deepEqual(await tab.evaluate(() => document.getElementById("menu-title").textContent), "Torivel");
        await tab.screenshot("menu");
        assert.deepEqual(await tab.errors(), []);
      });

      test("a level played by the page's buttons, canvas clicks and keys", CASE, async () => {
        await tab.clickElement("#start");
        let p = await waitForState(tab, (q) => q.hudVisible && q.contentBlocks.length === 4);
        assert.deepEqual([p.leftLines, p.centerLine, p.rightLines], [["단계 1", "문항 1 / 5"], "이 그림의 이름은 무엇일까요?", ["점수 0"]]);
        assert.deepEqual(p.contentBlocks.map(({ x, y, w, h }) => ({ x, y, w, h })), OPTION_RECTS);
        assert.deepEqual(await actions(tab), ["start"]);
        assert.equal(await focused(tab), "canvas");
        assert.equal(await tab.evaluate(() => document.documentElement.classList.contains("paged")), false,
          "the canvas's own layout");
        await tab.screenshot("question");
        await afterLayerCloses();

        // Each way of answering once, then the next question.
        const ways = [
          ["a click on option 2", async () => {
            const at = await optionPoint(tab, 1);
            await tab.click(at.x, at.y);
          }],
          ["Space", () => tab.key("Space")],
          ["the arrow keys, then Enter", async () => {
            await tab.key("ArrowDown");
            await tab.key("Enter");
          }],
          ["a click on option 4", async () => {
            const at = await optionPoint(tab, 3);
            await tab.click(at.x, at.y);
          }],
          ["Enter", () => tab.key("Enter")],
        ];
        let score = 0;
        for (const [i, [way, answer]] of ways.entries()) {
          assert.deepEqual(p.leftLines, ["단계 1", `문항 ${i + 1} / 5`], way);
          await answer();
          const fb = await waitForToast(tab);
          assert.ok(TOASTS.includes(fb.toastText), `${way}: ${fb.toastText}`);
          if (fb.toastText === TOASTS[0]) score += 1;
          assert.deepEqual(fb.rightLines, [`점수 ${score}`], way);
          p = await waitForQuestion(tab);
        }
        assert.equal(p.modalVisible, true);
        assert.deepEqual(p.modalLines, [`이번 단계 점수 ${score} / 5`]);
        assert.equal(p.primaryAction, "next");
        assert.equal(await shown(tab, "#modal-primary"), true);
        assert.equal(await tab.evaluate(() => document.getElementById("modal-title").textContent), "단계를 마쳤습니다");
        assert.equal(await tab.evaluate(() => document.activeElement.textContent), "다음 단계");
        await tab.screenshot("level-complete");

        await tab.clickElement("#modal-primary");
        p = await waitForState(tab, (q) => q.hudVisible && !q.modalVisible);
        assert.deepEqual([p.leftLines, p.rightLines], [["단계 2", "문항 1 / 5"], ["점수 0"]]);
        assert.deepEqual(await actions(tab), ["start", "next"]);
        assert.deepEqual(await tab.errors(), []);
      });

      test("그만하기 and its confirmation write one stopped row", CASE, async () => {
        await afterLayerCloses();
        await tab.key("Space");
        await waitForToast(tab);
        await waitForQuestion(tab);
        assert.deepEqual(await sessionRows(tab), []);

        await tab.clickElement("#stop");
        await tab.waitFor(() => !document.getElementById("confirm-layer").hidden, null, { what: "the stop question" });
        assert.equal(await tab.evaluate(() => document.getElementById("confirm-title").textContent), "그만하고 처음 화면으로 갈까요?");
        await afterLayerCloses();
        await tab.clickElement("#confirm-stop");
        await waitForState(tab, (q) => q.menuVisible);
        await synced(tab);
        const rows = await sessionRows(tab);
        assert.equal(rows.length, 1, rows.join("\n"));
        const row = rows[0].split(",");
        assert.equal(row[0], "brelix_27_picture_naming");
        assert.equal(row[1], "stopped");
        assert.equal(answersOf(rows[0]), 6, "five answers in level 1, one in level 2");
        assert.equal(await focused(tab), "start");
        assert.deepEqual(await tab.errors(), []);
      });

      test("the row survives a reload", CASE, async () => {
        const rows = await sessionRows(tab);
        await tab.reload();
        await waitForState(tab, (p) => p.menuVisible, 30000);
        assert.deepEqual(await sessionRows(tab), rows);
        assert.deepEqual(await tab.errors(), []);
      });

      test("기록 보기 opens with its chart", { ...CASE, todo: engine.knownFailure?.records || false }, async () => {
        // The whole menu in view again, its records buttons included.
        await tab.setViewport(1280, 800);
        await afterLayerCloses();
        await tab.clickElement("#records-open");
        const view = await tab.waitFor(() => {
          // The menu says so when the view's code did not load.
          const status = document.getElementById("download-status").textContent;
          if (/열지 못했습니다/.test(status)) return { failed: status };
          const c = document.querySelector("#records-view .rv-chart canvas");
          const rows = document.querySelectorAll("#records-view .rv-table tbody tr").length;
          return c && c.width > 0 && rows > 0 ? { rows, summary: document.querySelector(".rv-summary").textContent } : null;
        }, null, { what: "the records view with its chart", timeout: 20000 });
        if (view.failed) {
          // The page keeps only its own words; what the chart code asks of Intl tells why.
          const why = await tab.evaluate(() => {
            try {
              new Intl.NumberFormat(navigator.language);
              return `navigator.language ${navigator.language}`;
            } catch (e) {
              return `Intl.NumberFormat(navigator.language "${navigator.language}"): ${e}`;
            }
          });
          assert.fail(`the records view did not open: "${view.failed}" (${why})`);
        }
        assert.equal(view.rows, 1);
        assert.match(view.summary, /^모두 1회 기록/);
        assert.equal(await focused(tab), "닫기");
        await tab.screenshot("records");
        await tab.key("Escape");
        await tab.waitFor(() => document.getElementById("records-view") === null, null, { what: "the view closed" });
        assert.equal(await focused(tab), "records-open");
        assert.deepEqual(await tab.errors(), []);
      });
    });

    describe("held upright", () => {
      let tab;
      let size;
      before(async () => {
        tab = await browser.newTab();
        // A small phone; a window that cannot be that narrow gives its least width.
        size = await tab.setViewport(360, 780);
        console.log(`${engine.name}: upright at ${size.width} x ${size.height}`);
        await openGame(tab, (await serve()).url);
      });
      after(() => tab?.close());

      test("at the least width: one column, and each option button answers its option", CASE, async () => {
        assert.ok(size.width < size.height && size.width <= 480, `upright: ${size.width} x ${size.height}`);
        await tab.screenshot("portrait-menu");
        await tab.clickElement("#start");
        let p = await waitForState(tab, (q) => q.hudVisible && q.contentBlocks.length === 4 && q.toastText === "");
        await afterLayerCloses();
        assert.equal(await tab.evaluate(() => document.documentElement.classList.contains("paged")), true);
        assert.equal(await shown(tab, "#turn"), false, "the page asks for a larger screen");
        // Every part of the play screen on the screen, none under another, nothing to scroll.
        const parts = await tab.evaluate(() => {
          const list = [
            ["top bar", document.querySelector("#hud .hud-left")],
            ["question", document.querySelector("#hud .hud-center")],
            ["stop", document.getElementById("stop")],
            ["picture", document.getElementById("crop")],
            ...[...document.querySelectorAll("#blocks .block")].map((b, i) => [`option ${i}`, b]),
          ];
          const all = document.createElement("style");
          all.textContent = "* { pointer-events: auto !important; }";
          document.head.append(all);
          const found = list.map(([name, el]) => {
            const r = el.getBoundingClientRect();
            const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return { name, inside, covered: !hit || !(el === hit || el.contains(hit)), h: r.height, w: r.width };
          });
          all.remove();
          return { found, scrolls: document.scrollingElement.scrollHeight > innerHeight };
        });
        for (const part of parts.found) {
          assert.ok(part.inside, `${part.name} is outside the screen`);
          assert.equal(part.covered, false, `${part.name} lies under another element`);
        }
        assert.equal(parts.scrolls, false);
        const options = parts.found.filter((x) => x.name.startsWith("option"));
        assert.equal(options.length, 4);
        assert.ok(Math.min(...options.map((o) => o.h)) >= 64, "option buttons 64 px tall");
        await tab.screenshot("portrait-play");

        // Every press the canvas gets, as the canvas point it maps to.
        await tab.evaluate(() => {
          window.__canvasPresses = [];
          const c = document.getElementById("canvas");
          c.addEventListener("mousedown", (e) => {
            const r = c.getBoundingClientRect();
            window.__canvasPresses.push({ x: ((e.clientX - r.left) * 1440) / r.width, y: ((e.clientY - r.top) * 900) / r.height });
          }, true);
        });
        for (let i = 0; i < 4; i++) {
          await tab.clickElement(`#blocks .block:nth-child(${i + 1})`);
          const fb = await waitForToast(tab);
          assert.ok(TOASTS.includes(fb.toastText));
          const next = await waitForQuestion(tab);
          const presses = await tab.evaluate(() => window.__canvasPresses.splice(0));
          assert.equal(presses.length, 1, `option ${i}: ${JSON.stringify(presses)}`);
          const r = OPTION_RECTS[i];
          const [at] = presses;
          assert.ok(at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h, `option ${i} pressed at ${at.x}, ${at.y}`);
          assert.deepEqual(next.leftLines, ["단계 1", `문항 ${i + 2} / 5`]);
          p = next;
        }
        assert.equal(p.hudVisible, true);
        assert.deepEqual(await actions(tab), ["start"]);
        assert.deepEqual(await tab.errors(), []);
      });
    });

    describe("two tabs", () => {
      let a;
      let b;
      before(async () => {
        const { url } = await serve();
        a = await browser.newTab();
        b = await browser.newTab();
        for (const t of [a, b]) {
          await t.setViewport(1280, 800);
          await openGame(t, url);
        }
      });
      after(async () => {
        await b?.close();
        await a?.close();
      });

      test("a run in each keeps both rows, after a reload of either", CASE, async () => {
        await playByKeys(a, 1);
        await synced(a);
        await playByKeys(b, 2);
        await synced(b);
        for (const t of [a, b]) {
          await t.front();
          assert.deepEqual(await t.errors(), []);
          await t.reload();
          await waitForState(t, (p) => p.menuVisible, 30000);
          const rows = await sessionRows(t);
          assert.deepEqual(rows.map(answersOf).sort(), [1, 2], rows.join("\n"));
          assert.ok(rows.every((r) => r.split(",")[1] === "stopped"));
        }
      });
    });

    describe("offline", () => {
      let tab;
      let server;
      let offline = false;
      before(async () => {
        server = await serve();
        tab = await browser.newTab();
        await tab.setViewport(1280, 800);
        await openGame(tab, server.url);
      });
      after(async () => {
        if (offline) await tab?.setOffline(false);
        await tab?.close();
      });

      test("after one visit the service worker opens the page with the server gone, and a row is kept", CASE, async () => {
        await tab.waitFor(() => navigator.serviceWorker.controller !== null, null, { what: "the service worker", timeout: 30000 });
        await server.close();
        offline = await tab.setOffline(true);
        console.log(`${engine.name}: offline by ${offline ? "the driver's network switch and " : ""}the server stopped`);
        // Nothing outside the worker's cache answers now.
        assert.equal(await tab.evaluate(() => fetch(`no-such-file-${Math.random()}`).then(() => "answered", () => "failed")), "failed");
        await tab.reload();
        await waitForState(tab, (p) => p.menuVisible, 30000);
        await playByKeys(tab, 1);
        await synced(tab);
        const rows = await sessionRows(tab);
        assert.equal(rows.length, 1);
        assert.equal(rows[0].split(",")[1], "stopped");
        await tab.reload();
        await waitForState(tab, (p) => p.menuVisible, 30000);
        assert.deepEqual(await sessionRows(tab), rows);
        assert.deepEqual(await tab.errors(), []);
      });
    });
  });
}
