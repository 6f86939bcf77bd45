#!/usr/bin/env node
// The chooser's cost in frames: from the press that starts a session to the
// payload of its first question, pressing 시작하기 with no name kept, and the
// person's button of 누가 하시나요? with names. Prints both, over N starts each.
//
// usage: node tests/web/measure-people.mjs [N]   (after tools/web/bundle.sh)
import { afterLayerCloses, launchBrowser, openGame, serveBundle, waitForState } from "./harness.mjs";

const runs = Number(process.argv[2] || 5);

// Frames the game ran from just before `press` until the first question's payload.
async function framesToQuestion(page, press) {
  await waitForState(page, (p) => p.menuVisible);
  await afterLayerCloses(page);
  const before = await page.evaluate(() => Module._torivel_frame_count());
  await press();
  await waitForState(page, (p) => p.hudVisible && Array.isArray(p.contentBlocks) && p.contentBlocks.length > 0);
  const after = await page.evaluate(() => Module._torivel_frame_count());
  await afterLayerCloses(page);
  await page.keyboard.press("Escape");
  return after - before;
}

const server = await serveBundle();
const browser = await launchBrowser();
try {
  const { page } = await openGame(browser.context, server.url);
  const plain = [];
  for (let i = 0; i < runs; i++) plain.push(await framesToQuestion(page, () => page.click("#start")));
  await page.evaluate(() => localStorage.setItem("torivel-people", JSON.stringify({ people: [{ id: "p00000001", name: "가나" }] })));
  const chosen = [];
  for (let i = 0; i < runs; i++) {
    await waitForState(page, (p) => p.menuVisible);
    await afterLayerCloses(page);
    await page.click("#start");
    await page.waitForSelector("#chooser:not([hidden])");
    await afterLayerCloses(page);
    chosen.push(await framesToQuestion(page, () => page.click("#chooser .chooser-names button")));
  }
  const max = (l) => Math.max(...l);
  console.log(`frames from the press to the first question, ${runs} starts each:`);
  console.log(`  시작하기, no names:      ${plain.join(" ")} (most ${max(plain)})`);
  console.log(`  a name in the chooser:  ${chosen.join(" ")} (most ${max(chosen)})`);
  console.log(`  added by the chooser:   ${max(chosen) - max(plain)} (goal: at most 1)`);
} finally {
  await browser.close();
  await server.close();
}
