// Chromium (Debian's, headless) through playwright-core, as the other browser
// tests drive it (harness.mjs), with the service worker on.
import { launchBrowser } from "../harness.mjs";
import { Tab } from "./driver.mjs";

// Runs in the page: the function from its source, applied to its argument.
const run = ({ src, arg }) => new Function(`return (${src})`)()(arg);

class ChromiumTab extends Tab {
  constructor(engine, context, page) {
    super(engine);
    this.context = context;
    this.page = page;
  }
  async _goto(url) { await this.page.goto(url); }
  async _reload() { await this.page.reload(); }
  _eval(src, arg) { return this.page.evaluate(run, { src, arg }); }
  _click(x, y) { return this.page.mouse.click(x, y); }
  _key(name) { return this.page.keyboard.press(name); }
  async _viewport(width, height) {
    await this.page.setViewportSize({ width, height });
    return this.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
  }
  _screenshot() { return this.page.screenshot(); }
  _front() { return this.page.bringToFront(); }
  async _setOffline(offline) {
    await this.context.setOffline(offline);
    return true;
  }
  _close() { return this.page.close(); }
}

export async function launch(engine) {
  const browser = await launchBrowser({ serviceWorkers: "allow" });
  return {
    engine,
    version: browser.context.browser()?.version() ?? "",
    newTab: async () => new ChromiumTab(engine, browser.context, await browser.context.newPage()),
    close: () => browser.close(),
  };
}
