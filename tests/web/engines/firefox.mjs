// Firefox ESR (Debian's firefox-esr, headless) through puppeteer-core over
// WebDriver BiDi, with a fresh profile that puppeteer makes and removes.
import { existsSync } from "node:fs";
import puppeteer from "puppeteer-core";

import { Tab } from "./driver.mjs";

const run = (src, arg) => new Function(`return (${src})`)()(arg);
// puppeteer's BiDi keyboard takes a printable key as its character.
const KEY = { Space: " " };

export function firefoxPath() {
  const path = process.env.TORIVEL_FIREFOX || ["/usr/bin/firefox-esr", "/usr/lib/firefox-esr/firefox-esr"].find(existsSync);
  if (!path) throw new Error("no Firefox ESR (tools/setup.sh engines installs firefox-esr)");
  return path;
}

class FirefoxTab extends Tab {
  constructor(engine, page) {
    super(engine);
    this.page = page;
  }
  async _goto(url) { await this.page.goto(url, { waitUntil: "load" }); }
  async _reload() { await this.page.reload({ waitUntil: "load" }); }
  _eval(src, arg) { return this.page.evaluate(run, src, arg); }
  _click(x, y) { return this.page.mouse.click(x, y); }
  _key(name) { return this.page.keyboard.press(KEY[name] || name); }
  async _viewport(width, height) {
    await this.page.setViewport({ width, height });
    return this.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
  }
  async _screenshot() { return Buffer.from(await this.page.screenshot()); }
  _front() { return this.page.bringToFront(); }
  async _setOffline(offline) {
    await this.page.setOfflineMode(offline);
    return true;
  }
  _close() { return this.page.close(); }
}

export async function launch(engine) {
  const browser = await puppeteer.launch({
    browser: "firefox",
    protocol: "webDriverBiDi",
    executablePath: firefoxPath(),
    headless: true,
    env: { ...process.env, ...engine.env },
  });
  return {
    engine,
    version: await browser.version(),
    newTab: async () => new FirefoxTab(engine, await browser.newPage()),
    close: () => browser.close(),
  };
}
