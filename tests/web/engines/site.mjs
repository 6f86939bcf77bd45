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

import { BUNDLE, payloadSpy, serveWithBundleServer } from "../harness.mjs";

// Every uncaught error, unhandled rejection and console.error, in window.__torivelErrors.
function errorSpy() {
  window.__torivelErrors = [];
  const errors = window.__torivelErrors;
  window.addEventListener("error", (e) => errors.push(String(e.error || e.message)));
  window.addEventListener("unhandledrejection", (e) => errors.push(`unhandled rejection: ${String((e.reason && e.reason.stack) || e.reason)}`));
  const consoleError = console.error;
  console.error = function (...args) {
    errors.push(args.map(String).join(" "));
    return consoleError.apply(this, args);
  };
}

const CHARSET = '<meta charset="utf-8">';

// Copies the bundle with the spy in its page. Returns { dir, remove }.
export function makeSite() {
  const dir = mkdtempSync(join(tmpdir(), "torivel-engines-"));
  cpSync(BUNDLE, dir, { recursive: true });
  const page = join(dir, "index.html");
  const html = readFileSync(page, "utf8");
  if (!html.includes(CHARSET)) throw new Error(`index.html has no ${CHARSET} to put the spy after`);
  writeFileSync(page, html.replace(CHARSET, `${CHARSET}\n  <script>(${payloadSpy.toString()})();(${errorSpy.toString()})();</script>`));
  // The compressed copies are of the page without the spy.
  rmSync(`${page}.br`, { force: true });
  rmSync(`${page}.gz`, { force: true });
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// Serves dir with the bundle's own server. Returns { url, close }.
export const serveSite = serveWithBundleServer;
