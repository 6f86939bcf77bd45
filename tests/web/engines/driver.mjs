// The one driver interface the engine tests (core.test.mjs) are written
// against, whatever drives the browser underneath: playwright-core for
// Chromium, puppeteer-core over WebDriver BiDi for Firefox ESR, and classic
// WebDriver over HTTP (WebKitWebDriver with MiniBrowser) for WebKitGTK. Each
// adapter gives a browser:
//
//   browser.engine        the engine's row in ENGINES (engines.mjs)
//   browser.newTab()      a Tab (below), blank, in the same profile as the others
//   browser.close()
//
// and its tabs subclass Tab with the primitives named _goto … _close. Every
// value handed between the test and the page is plain JSON; the functions
// given to evaluate() are sent as their source text and run in the page.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { SHOTS } from "../harness.mjs";

export class Tab {
  constructor(engine) {
    this.engine = engine;
  }

  // Loads url and waits for its load event.
  goto(url) {
    return this._goto(url);
  }

  reload() {
    return this._reload();
  }

  // Runs fn(arg) in the page and gives its (awaited) value.
  evaluate(fn, arg = null) {
    return this._eval(fn.toString(), arg);
  }

  // Until fn(arg), run in the page, gives a truthy value; returns that value.
  // A page that is navigating meanwhile is simply asked again.
  async waitFor(fn, arg = null, { timeout = 15000, what = fn.toString().slice(0, 80) } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        const v = await this.evaluate(fn, arg);
        if (v) return v;
      } catch (e) {
        last = e;
      }
      if (Date.now() > end) {
        const errors = await this.errors().catch(() => []);
        throw new Error(`${this.engine.name}: timed out waiting for ${what}` +
          (last ? `; last error: ${last.message}` : "") + (errors.length ? `; page errors: ${errors.join(" | ")}` : ""));
      }
      await new Promise((ok) => setTimeout(ok, 40));
    }
  }

  // A mouse click (press and release of the left button) at the viewport point x, y.
  click(x, y) {
    return this._click(Math.round(x), Math.round(y));
  }

  // A click at the centre of the element `selector` matches (which must be shown).
  async clickElement(selector) {
    const box = await this.evaluate((sel) => {
      const el = document.querySelector(sel);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
    }, selector);
    if (!box) throw new Error(`${this.engine.name}: nothing shown at ${selector}`);
    return this.click(box.x, box.y);
  }

  // A key press and release, to whatever has the focus: one of KEYS.
  key(name) {
    if (!KEYS.includes(name)) throw new Error(`no key ${name}`);
    return this._key(name);
  }

  // Asks for a viewport of width x height; gives the one the engine's window
  // allows ({ width, height }: a window may have a least width).
  setViewport(width, height) {
    return this._viewport(width, height);
  }

  // The viewport as a PNG, written to build-web/test-shots/engines/ENGINE-NAME.png.
  async screenshot(name) {
    const dir = join(SHOTS, "engines");
    mkdirSync(dir, { recursive: true });
    const path = join(dir, `${this.engine.name}-${name}.png`);
    writeFileSync(path, await this._screenshot());
    return path;
  }

  // Makes this tab the one in front (only that one runs its frames, as for a person).
  front() {
    return this._front();
  }

  // Cuts the tab's network (true) or gives it back; false where the engine's
  // driver cannot, and the test stops the server instead.
  setOffline(offline) {
    return this._setOffline ? this._setOffline(offline) : false;
  }

  close() {
    return this._close();
  }

  // The errors the page's test spy caught since it last loaded (tests/web/engines/site.mjs).
  errors() {
    return this.evaluate(() => (window.__torivelErrors || []).slice());
  }
}

export const KEYS = ["Space", "Enter", "Escape", "Tab", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"];
