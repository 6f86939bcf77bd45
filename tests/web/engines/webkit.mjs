// WebKitGTK: Debian's MiniBrowser (libwebkit2gtk-4.1) driven by WebKitWebDriver
// (webkit2gtk-driver) over classic WebDriver, through the small HTTP client
// below. MiniBrowser is a GTK window: it needs an X display (tests/web/run-engines.sh
// starts an Xvfb). Its session keeps its storage in memory: the tabs (windows)
// of one browser share it, and it goes with the browser.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer } from "node:net";

import { Tab } from "./driver.mjs";

// The WebDriver key codes.
const KEY = {
  Space: "\uE00D", Enter: "\uE007", Escape: "\uE00C", Tab: "\uE004",
  ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
};

// Runs in the page through "Execute Async Script": the function from its source,
// applied to its argument, its value or its error handed back.
const RUN = `const [src, arg, done] = arguments;
Promise.resolve().then(() => new Function("return (" + src + ")")()(arg)).then(
  (v) => done({ ok: v === undefined ? null : v }),
  (e) => done({ err: String((e && e.stack) || e) }));`;

export function miniBrowserPath() {
  const found = [process.env.TORIVEL_MINIBROWSER,
    "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
    "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
    "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"].filter(Boolean).find(existsSync);
  if (!found) throw new Error("no MiniBrowser (tools/setup.sh engines installs webkit2gtk-driver)");
  return found;
}

function freePort() {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once("error", fail);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });
}

// One WebDriver session: cmd(method, path, body) against /session/ID/path.
class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.current = null;
  }
  async cmd(method, path, body) {
    return call(method, `${this.base}/session/${this.id}${path}`, body);
  }
}

async function call(method, url, body) {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error(`WebDriver ${method} ${url}: ${res.status} ${text.slice(0, 200)}`);
  }
  if (!res.ok || (json.value && json.value.error)) {
    const v = json.value || {};
    throw new Error(`WebDriver ${method} ${new URL(url).pathname}: ${v.error || res.status}: ${v.message || text.slice(0, 200)}`);
  }
  return json.value;
}

class WebKitTab extends Tab {
  constructor(engine, session, handle) {
    super(engine);
    this.s = session;
    this.handle = handle;
  }
  // Every command goes to the session's current window: this tab's, first.
  async use() {
    if (this.s.current === this.handle) return;
    await this.s.cmd("POST", "/window", { handle: this.handle });
    this.s.current = this.handle;
  }
  async _goto(url) {
    await this.use();
    await this.s.cmd("POST", "/url", { url });
  }
  async _reload() {
    await this.use();
    await this.s.cmd("POST", "/refresh", {});
  }
  async _eval(src, arg) {
    await this.use();
    const r = await this.s.cmd("POST", "/execute/async", { script: RUN, args: [src, arg] });
    if (r && "err" in r) throw new Error(r.err);
    return r ? r.ok : null;
  }
  async _click(x, y) {
    await this.use();
    await this.s.cmd("POST", "/actions", {
      actions: [{
        type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", x, y, origin: "viewport", duration: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ],
      }],
    });
  }
  async _key(name) {
    await this.use();
    await this.s.cmd("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: KEY[name] }, { type: "keyUp", value: KEY[name] }] }],
    });
  }
  // The window's rect is its outer size: the toolbar above the page is added to
  // the height asked for. A GTK window has a least width (MiniBrowser's toolbar).
  async _viewport(width, height) {
    await this.use();
    const inner = () => this.evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
    for (let i = 0; i < 3; i++) {
      const rect = await this.s.cmd("GET", "/window/rect");
      const now = await inner();
      if (now.width === width && now.height === height) return now;
      await this.s.cmd("POST", "/window/rect", { width: width + rect.width - now.width, height: height + rect.height - now.height });
      // The page hears of the new size a frame later.
      await new Promise((ok) => setTimeout(ok, 100));
    }
    return inner();
  }
  async _screenshot() {
    await this.use();
    return Buffer.from(await this.s.cmd("GET", "/screenshot"), "base64");
  }
  _front() { return this.use(); }
  // Closing the session's last window would end the session: that one is left blank.
  async _close() {
    await this.use();
    if ((await this.s.cmd("GET", "/window/handles")).length === 1) {
      await this.s.cmd("POST", "/url", { url: "about:blank" });
      return;
    }
    await this.s.cmd("DELETE", "/window");
    this.s.current = null;
  }
}

async function waitForDriver(base, child, log) {
  const end = Date.now() + 15000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited: ${log()}`);
    try {
      const status = await call("GET", `${base}/status`);
      if (status.ready) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${log()}`);
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

export async function launch(engine) {
  if (!process.env.DISPLAY) throw new Error("WebKitGTK needs an X display: run tests/web/run-engines.sh (it starts Xvfb)");
  const port = await freePort();
  // MiniBrowser inherits the driver's environment: the engine's locale goes there.
  const child = spawn(process.env.TORIVEL_WEBKIT_DRIVER || "WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...engine.env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => { output = (output + d).slice(-4000); });
  child.stderr.on("data", (d) => { output = (output + d).slice(-4000); });
  const gone = new Promise((ok) => child.once("exit", ok));
  const base = `http://127.0.0.1:${port}`;
  let session;
  try {
    await waitForDriver(base, child, () => output);
    const made = await call("POST", `${base}/session`, {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: miniBrowserPath(), args: ["--automation"] },
        },
      },
    });
    session = new Session(base, made.sessionId);
    await session.cmd("POST", "/timeouts", { script: 60000, pageLoad: 60000 });
    const first = await session.cmd("GET", "/window");
    session.current = first;
    let unused = first;
    return {
      engine,
      version: made.capabilities.browserVersion,
      // The first tab is the window the session opened; the others are windows of their own.
      newTab: async () => {
        if (unused) {
          const handle = unused;
          unused = null;
          return new WebKitTab(engine, session, handle);
        }
        // A new window is opened from the current one, which a closed tab may have taken.
        if (!session.current) {
          const [any] = await session.cmd("GET", "/window/handles");
          await session.cmd("POST", "/window", { handle: any });
          session.current = any;
        }
        const { handle } = await session.cmd("POST", "/window/new", { type: "window" });
        return new WebKitTab(engine, session, handle);
      },
      close: async () => {
        try {
          await session.cmd("DELETE", "");
        } finally {
          child.kill("SIGTERM");
          await gone;
        }
      },
    };
  } catch (e) {
    child.kill("SIGTERM");
    await gone;
    throw e;
  }
}
