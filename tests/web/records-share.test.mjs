// "기록 보내기" in headless Chromium at phone, tablet and desktop sizes: from the
// menu and from the 기록 보기 dialog, the share sheet gets one CSV file of the
// record's name and content and one line of text (navigator.share and canShare
// replaced by a recorder); a closed share sheet says nothing alarming; without
// them the file is downloaded and the page says where it went. The dialog also
// opens a record file chosen there, beside this browser's own.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { bundleAndBrowser, newGamePage, shot, waitForState } from "./harness.mjs";

const here = new URL(".", import.meta.url).pathname;
const RECORD = readFileSync(join(here, "fixtures", "records-month.csv"), "utf8");
const NAME = "brelix_27_picture_naming_sessions.csv";
const NOW = new Date(2027, 0, 2, 12);
const SIZES = [[360, 780], [390, 844], [768, 1024], [1280, 800]];

// A share sheet that keeps what it was handed; `cancel` makes it closed unused.
function shareRecorder(page, { cancel = false } = {}) {
  return page.addInitScript((closed) => {
    window.__shared = [];
    Navigator.prototype.canShare = function (data) { return !!(data && data.files && data.files.length); };
    Navigator.prototype.share = async function (data) {
      const files = await Promise.all((data.files || []).map(async (f) => ({ name: f.name, type: f.type, text: await f.text() })));
      window.__shared.push({ text: data.text, files });
      if (closed) throw new DOMException("Share canceled", "AbortError");
    };
  }, cancel);
}

const noShare = (page) => page.addInitScript(() => {
  delete Navigator.prototype.share;
  delete Navigator.prototype.canShare;
});

async function openMenu(browser, server, [width, height], setUp) {
  const { page, errors } = await newGamePage(browser.context, { width, height });
  await setUp(page);
  await page.clock.setFixedTime(NOW);
  await page.goto(server.url);
  await waitForState(page, (p) => p.menuVisible);
  await page.evaluate((text) => window.Module.FS.writeFile(window.Module.torivelSessionFile, text), RECORD);
  return { page, errors };
}

const shared = (page, n) => page.waitForFunction((k) => window.__shared.length >= k, n).then(() => page.evaluate(() => window.__shared));

describe("기록 보내기", () => {
  const env = bundleAndBrowser();

  for (const size of SIZES) {
    const tag = size.join("x");
    test(`${tag}: from the menu and the dialog, the share sheet gets the record file and its line`, async () => {
      const { page, errors } = await openMenu(env.browser, env.server, size, shareRecorder);
      assert.ok(await page.isVisible("#records-send"));
      await page.click("#records-send");
      const want = { text: "토리벨 기록, 1월 2일까지", files: [{ name: NAME, type: "text/csv", text: RECORD }] };
      assert.deepEqual(await shared(page, 1), [want]);
      await page.waitForFunction(() => /보냈습니다/.test(document.getElementById("download-status").textContent));
      await page.evaluate(() => document.getElementById("records-send").scrollIntoView({ block: "center" }));
      await shot(page, `records-send-menu-${tag}`);

      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-answers");
      await page.click("#rv-send");
      assert.deepEqual(await shared(page, 2), [want, want]);
      await page.waitForFunction(() => /보냈습니다/.test(document.querySelector("#records-view .rv-said").textContent));
      await page.waitForFunction(() => document.querySelector(".rv-chart canvas"));
      await shot(page, `records-send-dialog-${tag}`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("a share sheet closed without sending: a calm line, no download, no error", async () => {
    const { page, errors } = await openMenu(env.browser, env.server, [390, 844], (p) => shareRecorder(p, { cancel: true }));
    const downloads = [];
    page.on("download", (d) => downloads.push(d));
    await page.click("#records-send");
    await shared(page, 1);
    await page.waitForFunction(() => /보내지 않았습니다/.test(document.getElementById("download-status").textContent));
    const said = await page.textContent("#download-status");
    assert.doesNotMatch(said, /오류|실패|못했/);
    await page.waitForTimeout(300);
    assert.equal(downloads.length, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const size of [[360, 780], [1280, 800]]) {
    test(`${size.join("x")}: no share sheet: the file is downloaded, and the page says where it went`, async () => {
      const { page, errors } = await openMenu(env.browser, env.server, size, noShare);
      assert.equal(await page.evaluate(() => typeof navigator.share), "undefined");
      const [download] = await Promise.all([page.waitForEvent("download"), page.click("#records-send")]);
      assert.equal(download.suggestedFilename(), NAME);
      assert.equal(readFileSync(await download.path(), "utf8"), RECORD);
      assert.match(await page.textContent("#download-status"), /내려받았습니다\. 이 기기의 ‘다운로드’ 폴더에 있으니/);

      await page.click("#records-open");
      await page.waitForSelector("#records-view .rv-answers");
      const [again] = await Promise.all([page.waitForEvent("download"), page.click("#rv-send")]);
      assert.equal(readFileSync(await again.path(), "utf8"), RECORD);
      assert.match(await page.textContent("#records-view .rv-said"), /‘다운로드’ 폴더/);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("no record yet: nothing is sent, the menu says why", async () => {
    const { page, errors } = await openMenu(env.browser, env.server, [390, 844], shareRecorder);
    await page.evaluate(() => window.Module.FS.unlink(window.Module.torivelSessionFile));
    await page.click("#records-send");
    await page.waitForFunction(() => /아직 저장된 기록이 없습니다/.test(document.getElementById("download-status").textContent));
    assert.deepEqual(await page.evaluate(() => window.__shared), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the dialog opens a record file chosen there, and this browser's own again", async () => {
    const { page, errors } = await openMenu(env.browser, env.server, [390, 844], noShare);
    await page.click("#records-open");
    await page.waitForSelector("#records-view .rv-answers");
    const input = await page.$("#rv-dialog-file");
    assert.equal(await input.evaluate((e) => e.multiple), true);
    assert.match(await input.evaluate((e) => e.accept), /^\.csv,text\/csv,/);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("label[for=rv-dialog-file]")]);
    await chooser.setFiles(join(here, "fixtures", "records-today.csv"));
    await page.waitForFunction(() => /최근 4주에 1번/.test(document.querySelector("#records-view .rv-answers")?.textContent || ""));
    assert.equal(await page.textContent("#records-view .rv-intro"), "고른 파일: records-today.csv");
    await page.click("text=이 브라우저의 기록");
    await page.waitForFunction(() => /최근 4주에 6번/.test(document.querySelector("#records-view .rv-answers")?.textContent || ""));
    // A file dropped on the dialog is opened too.
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], "dropped-김순자.csv"));
      document.getElementById("records-view").dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, readFileSync(join(here, "fixtures", "records-gap.csv"), "utf8"));
    await page.waitForFunction(() => document.querySelector("#records-view .rv-person-name")?.textContent === "김순자의 기록");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
