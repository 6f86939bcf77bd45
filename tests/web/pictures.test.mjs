// The lighter first load: the first frame comes without the pictures, which the
// program fetches after it; a start pressed before they are in waits, no question
// is ever shown without its picture, and pictures that cannot be fetched end in a
// message with "다시 시도".
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchBrowser, newGamePage, openGame, serveBundle, shot, waitForState } from "./harness.mjs";

const PICTURES = "**/torivel-pictures.data";
const WAITING = "그림을 불러오는 중입니다. 잠시만 기다려 주세요.";
const FAILED = "그림을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";

// Records when the first payload came and, for every payload with the play screen, how many pixels of the board's
// picture area differ from the board's white: read from the canvas inside setState,
// which the program calls right after it put that frame on the canvas.
function watchBoards() {
  window.__boards = [];
  const prev = Object.getOwnPropertyDescriptor(window, "__vantleGameUi");
  Object.defineProperty(window, "__vantleGameUi", {
    configurable: true,
    get: () => prev.get(),
    set: (value) => {
      const { setState } = value;
      value.setState = (text) => {
        window.__firstFrameAt ??= performance.now();
        const p = JSON.parse(text);
        if (p.hudVisible) {
          // The picture is at most 256 x 256, centred on the board at (720, 270).
          const d = document.getElementById("canvas").getContext("2d").getImageData(592, 142, 256, 256).data;
          let ink = 0;
          for (let i = 0; i < d.length; i += 4) if (d[i] < 240 || d[i + 1] < 240 || d[i + 2] < 240) ink++;
          window.__boards.push({ question: p.leftLines[1], ink });
        }
        return setState(text);
      };
      prev.set(value);
    },
  });
}

// A gate for the pictures' request: held until opened, each request counted.
function holdPictures(context) {
  let open;
  const opened = new Promise((ok) => { open = ok; });
  const gate = { requests: 0, open: () => open() };
  return context.route(PICTURES, async (route) => {
    gate.requests++;
    await opened;
    await route.continue();
  }).then(() => gate);
}

// openGame with the board watch in the page.
async function openWatched(context) {
  const { page, errors } = await newGamePage(context);
  await page.addInitScript(watchBoards);
  await page.goto(server.url);
  await waitForState(page, (p) => p.menuVisible);
  return { page, errors };
}

let server;
before(async () => {
  server = await serveBundle();
});
after(async () => {
  await server?.close();
});

describe("the pictures come after the first frame", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test("the first frame needs no picture file and no font; the pictures follow it", async () => {
    const { page, errors } = await openWatched(browser.context);
    await page.waitForFunction(() => window.Module && window.Module.torivelPictures === "ready");
    const seen = await page.evaluate(() => ({
      files: performance.getEntriesByType("resource").map((e) => ({ name: e.name.split("/").pop(), start: e.startTime })),
      firstFrame: window.__firstFrameAt,
    }));
    const names = seen.files.map((f) => f.name);
    assert.ok(names.includes("torivel.wasm") && names.includes("torivel-pictures.data"), names.join(" "));
    assert.ok(!names.includes("torivel.data"), "nothing is preloaded");
    assert.ok(!names.some((n) => /\.ttf$/.test(n)), "the program loads no font");
    const pictures = seen.files.find((f) => f.name === "torivel-pictures.data").start;
    assert.ok(pictures >= seen.firstFrame, `the pictures are asked for after the first frame: ${JSON.stringify(seen)}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a start pressed before the pictures waits, and no question shows without its picture", async () => {
    const context = browser.context;
    const gate = await holdPictures(context);
    const { page, errors } = await openWatched(context);
    try {
      await page.waitForFunction(() => window.Module && window.Module.torivelPictures === "loading");
      await page.click("#start");
      assert.equal(await page.textContent("#pictures-status"), WAITING);
      assert.equal(await page.isVisible("#pictures-status"), true);
      await page.waitForTimeout(600);
      const held = await page.evaluate(() => ({
        payloads: window.__torivelPayloads.filter((p) => !p.menuVisible).length,
        actions: window.__torivelActions.length,
        boards: window.__boards.length,
      }));
      assert.deepEqual(held, { payloads: 0, actions: 0, boards: 0 }, "the menu stays, the start waits in the page");
      await shot(page, "pictures-waiting");

      gate.open();
      await waitForState(page, (p) => p.hudVisible);
      assert.equal(await page.isVisible("#pictures-status"), false);
      // A few questions in: every frame that showed one showed its picture.
      for (let i = 0; i < 3; i++) {
        await page.keyboard.press("Space");
        await waitForState(page, (p) => p.toastText !== "");
        await waitForState(page, (p) => p.hudVisible && p.toastText === "");
      }
      const boards = await page.evaluate(() => window.__boards);
      assert.ok(boards.length >= 4, JSON.stringify(boards));
      // Without its picture the area is the board's plain white: not one pixel inked.
      for (const b of boards) assert.ok(b.ink > 100, `a question without its picture: ${JSON.stringify(b)}`);
      assert.equal(gate.requests, 1);
      await shot(page, "pictures-first-question");
      assert.deepEqual(errors, []);
    } finally {
      await context.unroute(PICTURES);
      await page.close();
    }
  });

  test("while the pictures are on their way the guide still opens from the menu", async () => {
    const gate = await holdPictures(browser.context);
    const { page, errors } = await openGame(browser.context, server.url);
    try {
      await page.click("#guide");
      const p = await waitForState(page, (p) => p.modalVisible);
      assert.equal(p.modalKicker, "GUIDE");
      await page.waitForTimeout(700);  // past the page's guard against the press that opened it
      await page.click("#modal-primary");
      await waitForState(page, (p) => p.menuVisible);
      assert.equal(await page.evaluate(() => window.Module.torivelPictures), "loading");
      gate.open();
      await page.waitForFunction(() => window.Module.torivelPictures === "ready");
      assert.deepEqual(errors, []);
    } finally {
      await browser.context.unroute(PICTURES);
      await page.close();
    }
  });

  test("pictures that cannot be fetched end in a message, and 다시 시도 fetches them", async () => {
    const context = browser.context;
    // Three tries fail three ways: a damaged file, a broken connection, an error answer.
    const answers = [
      (route) => route.fulfill({ status: 200, contentType: "application/octet-stream", body: Buffer.from("TVPICS1\nnot a pack") }),
      (route) => route.abort("connectionreset"),
      (route) => route.fulfill({ status: 503, body: "" }),
    ];
    let requests = 0;
    await context.route(PICTURES, (route) => {
      const answer = answers[requests++];
      return answer ? answer(route) : route.continue();
    });
    const { page, errors } = await openGame(context, server.url);
    try {
      await page.waitForFunction(() => window.Module.torivelPictures === "failed", null, { timeout: 15000 });
      assert.equal(requests, 3);
      assert.equal(await page.textContent("#pictures-status"), FAILED);
      assert.equal(await page.isVisible("#pictures-retry"), true);
      await page.click("#start");
      await page.waitForTimeout(300);
      assert.equal((await page.evaluate(() => window.__torivelPayloads.filter((p) => !p.menuVisible).length)), 0);
      await shot(page, "pictures-failed");

      await page.waitForTimeout(500);  // past the page's guard against a second press right after the start
      await page.click("#pictures-retry");
      await page.waitForFunction(() => window.Module.torivelPictures === "ready");
      assert.equal(requests, 4);
      assert.equal(await page.isVisible("#pictures-retry"), false);
      // The start pressed while the pictures had failed was kept and acts now.
      const p = await waitForState(page, (p) => p.hudVisible);
      assert.deepEqual(p.leftLines, ["단계 1", "문항 1 / 5"]);
      // The page's own failures (the 503 and the reset) are the only errors logged.
      assert.ok(errors.every((e) => /Failed to load resource|net::ERR/.test(e)), errors.join("\n"));
    } finally {
      await context.unroute(PICTURES);
      await page.close();
    }
  });
});
