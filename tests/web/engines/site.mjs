// The bundle as the engine tests serve it: a copy in a temporary folder whose
// index.html carries a test spy as its first script (inline, so that the
// service worker keeps it too, and any engine's driver sees it without an init
// script of its own), served by the bundle's own server (tools/web/serve.mjs).
//
// The spy keeps every payload the page receives in window.__torivelPayloads,
// every action the game takes in window.__torivelActions, and every uncaught
// error, unhandled rejection and console.error in window.__torivelErrors.
// contract: see web/torivel-contract.js
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { createBundleServer } from "../../../tools/web/serve.mjs";
import { BUNDLE } from "../harness.mjs";

function spy() {
  window.__torivelPayloads = [];
  window.__torivelActions = [];
  window.__torivelErrors = [];
  const errors = window.__torivelErrors;
  window.addEventListener("error", (e) => errors.push(String(e.error || e.message)));
  window.addEventListener("unhandledrejection", (e) => errors.push(`unhandled rejection: ${String((e.reason && e.reason.stack) || e.reason)}`));
  const consoleError = console.error;
  console.error = function (...args) {
    errors.push(args.map(String).join(" "));
    return consoleError.apply(this, args);
  };
  let ui;
  Object.defineProperty(window, "__vantleGameUi", {
    configurable: true,
    get: () => ui,
    set: (value) => {
      const { setState, consumeAction } = value;
      value.setState = (text) => {
        window.__torivelPayloads.push(JSON.parse(text));
        return setState(text);
      };
      value.consumeAction = () => {
        const action = consumeAction();
        if (action !== null && action !== undefined) window.__torivelActions.push(action);
        return action;
      };
      ui = value;
    },
  });
}

const CHARSET = '<meta charset="utf-8">';

// Copies the bundle with the spy in its page. Returns { dir, remove }.
export function makeSite() {
  const dir = mkdtempSync(join(tmpdir(), "torivel-engines-"));
  cpSync(BUNDLE, dir, { recursive: true });
  const page = join(dir, "index.html");
  const html = readFileSync(page, "utf8");
  if (!html.includes(CHARSET)) throw new Error(`index.html has no ${CHARSET} to put the spy after`);
  writeFileSync(page, html.replace(CHARSET, `${CHARSET}\n  <script>(${spy.toString()})();</script>`));
  // The compressed copies are of the page without the spy.
  rmSync(`${page}.br`, { force: true });
  rmSync(`${page}.gz`, { force: true });
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Serves dir on 127.0.0.1 at a free port: each server is an origin of its own,
// with its own storage and service worker. Returns { url, close }.
export async function serveSite(dir) {
  const server = createBundleServer(dir);
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.closeAllConnections();
      return new Promise((ok) => server.close(ok));
    },
  };
}
