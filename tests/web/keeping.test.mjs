// Where the browser's record lives, in headless Chromium at phone and desktop
// sizes: 기록 보기 says whether the browser has agreed to keep the record or may
// clear it (navigator.storage replaced by a stand-in that answers as each kind of
// browser does), and when the record last left the browser (a download or a
// send); on an iPhone or iPad whose Safari was not started from the home screen,
// the menu says how to add the game there, can fold that away for the visit, and
// says it again on a later visit.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { bundleAndBrowser, newGamePage, shot, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const RECORD = readFileSync(join(here, "fixtures", "records-month.csv"), "utf8");
const NOW = new Date(2027, 0, 2, 12);

const IPHONE =
  "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1";
const IPAD = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15";

// The browser as the page sees it: its user agent, touch points, whether it was
// started from the home screen, and what navigator.storage.persisted() answers
// (undefined: no navigator.storage at all).
function asBrowser(page, { ua, touch = 0, standalone, kept, share = false }) {
  return page.addInitScript(({ ua, touch, standalone, kept, share }) => {
    if (ua) Object.defineProperty(Navigator.prototype, "userAgent", { configurable: true, get: () => ua });
    Object.defineProperty(Navigator.prototype, "maxTouchPoints", { configurable: true, get: () => touch });
    if (standalone !== undefined) {
      Object.defineProperty(Navigator.prototype, "standalone", { configurable: true, get: () => standalone });
    }
    const storage = kept === undefined ? undefined : {
      persisted: () => Promise.resolve(kept),
      persist: () => Promise.resolve(kept),
      estimate: () => Promise.resolve({}),
    };
    Object.defineProperty(Navigator.prototype, "storage", { configurable: true, get: () => storage });
    if (share) {
      Navigator.prototype.canShare = () => true;
      Navigator.prototype.share = () => Promise.resolve();
    } else {
      delete Navigator.prototype.share;
      delete Navigator.prototype.canShare;
    }
  }, { ua, touch, standalone, kept, share });
}

async function openMenu(browser, server, size, as) {
  const { page, errors } = await newGamePage(browser.context, size);
  await asBrowser(page, as);
  await page.clock.setFixedTime(NOW);
  await page.goto(server.url);
  await waitForState(page, (p) => p.menuVisible);
  await page.evaluate((text) => window.Module.FS.writeFile(window.Module.torivelSessionFile, text), RECORD);
  return { page, errors };
}

async function keepingLines(page) {
  await page.click("#records-open");
  await page.waitForFunction(() => document.querySelectorAll("#rv-keeping p").length >= 2);
  const lines = await page.$$eval("#rv-keeping p", (ps) => ps.map((p) => p.textContent));
  return lines;
}

async function closeView(page) {
  await page.click("#records-view .rv-close");
  await page.waitForFunction(() => !document.getElementById("records-view"));
}

describe("기록 보기 says where the record lives", () => {
  const env = bundleAndBrowser();

  const kinds = [
    { name: "a browser that agreed to keep it", as: { kept: true }, says: /지우지 않고 간직하기로/ },
    { name: "a browser that may clear it", as: { kept: false }, says: /저장 공간이 모자라면 기록을 지울 수도/ },
    { name: "a browser that cannot tell (no navigator.storage)", as: {}, says: /간직할지는 알 수 없습니다/ },
    {
      name: "Safari on an iPhone, outside the home screen",
      as: { ua: IPHONE, touch: 5, standalone: false, kept: false },
      says: /7일 동안 게임을 열지 않으면.*홈 화면에 추가/,
    },
  ];
  for (const { name, as, says } of kinds) {
    test(name, async () => {
      const { page, errors } = await openMenu(env.browser, env.server, { width: 390, height: 844 }, as);
      const lines = await keepingLines(page);
      assert.match(lines[0], says);
      assert.equal(lines[1], "아직 기록을 브라우저 밖에 남긴 적이 없습니다.");
      await page.close();
      assert.deepEqual(errors, []);
    });
  }

  const outside = [
    { name: "the menu's download", as: { kept: false }, press: "#download", says: "기록 내려받기" },
    { name: "the menu's send through the share sheet", as: { kept: true, share: true }, press: "#records-send", says: "기록 보내기" },
    { name: "the menu's send, downloaded where nothing can share", as: { kept: true }, press: "#records-send", says: "기록 내려받기" },
  ];
  for (const { name, as, press, says } of outside) {
    test(`the last time the record left the browser: ${name}`, async () => {
      const { page, errors } = await openMenu(env.browser, env.server, { width: 1280, height: 800 }, as);
      const downloaded = as.share ? null : page.waitForEvent("download");
      await page.click(press);
      if (downloaded) await downloaded;
      await page.waitForFunction(() => localStorage.getItem("torivel-saved-outside") !== null);
      const lines = await keepingLines(page);
      assert.equal(lines[1], `마지막으로 밖에 남긴 날: 1월 2일 (오늘), ${says}`);
      await shot(page, `keeping-${as.share ? "sent" : "downloaded"}-1280`);
      // And a later visit still knows it.
      await closeView(page);
      await page.reload();
      await waitForState(page, (p) => p.menuVisible);
      assert.equal((await keepingLines(page))[1], `마지막으로 밖에 남긴 날: 1월 2일 (오늘), ${says}`);
      await page.close();
      assert.deepEqual(errors, []);
    });
  }
});

describe("the menu tells Safari outside the home screen how to keep the record", () => {
  const env = bundleAndBrowser();

  const devices = [
    { name: "an iPhone's Safari", as: { ua: IPHONE, touch: 5, standalone: false }, shown: true, size: { width: 390, height: 844 } },
    { name: "an iPad's Safari (which says it is a Mac)", as: { ua: IPAD, touch: 5, standalone: false }, shown: true, size: { width: 768, height: 1024 } },
    { name: "an iPhone, started from the home screen", as: { ua: IPHONE, touch: 5, standalone: true }, shown: false, size: { width: 390, height: 844 } },
    { name: "a Mac's Safari", as: { ua: IPAD, touch: 0, standalone: false }, shown: false, size: { width: 1280, height: 800 } },
    { name: "a PC's Chromium", as: {}, shown: false, size: { width: 1280, height: 800 } },
  ];
  for (const { name, as, shown, size } of devices) {
    test(name, async () => {
      const { page, errors } = await openMenu(env.browser, env.server, size, as);
      assert.equal(await page.isVisible("#home-notice"), shown);
      assert.equal(await page.isVisible("#home-notice-unfold"), false);
      if (shown) {
        const text = await page.textContent("#home-notice");
        assert.match(text, /홈 화면에 추가해야 기록이 안전하게 남습니다/);
        assert.match(text, /공유 단추/);
        assert.match(text, /‘홈 화면에 추가’/);
        await page.locator("#home-notice").scrollIntoViewIfNeeded();
        await shot(page, `home-notice-${size.width}`);
        await page.click("#home-notice-fold");
        assert.equal(await page.isVisible("#home-notice"), false);
        assert.equal(await page.isVisible("#home-notice-unfold"), true);
        // Folded for this visit, reloads included; a later visit says it again.
        await page.reload();
        await waitForState(page, (p) => p.menuVisible);
        assert.equal(await page.isVisible("#home-notice"), false);
        const later = await openMenu(env.browser, env.server, size, as);
        assert.equal(await later.page.isVisible("#home-notice"), true);
        await later.page.close();
        // Unfolded again by its button.
        await page.click("#home-notice-unfold");
        assert.equal(await page.isVisible("#home-notice"), true);
      }
      await page.close();
      assert.deepEqual(errors, []);
    });
  }
});
