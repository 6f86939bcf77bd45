// web/torivel-contract.js against the sources of both sides: every name the page
// and the program share is listed there, and nothing listed is gone from them.
// Plain files only: runs without the bundle.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import {
  CANVAS_METRICS_FIELDS, EVENTS, GAME_ACTIONS, GAME_UI_METHODS, MODULE_PROPERTIES, PAYLOAD_FIELDS, RECORDS_CHANNEL,
} from "../../web/torivel-contract.js";

const root = join(new URL(".", import.meta.url).pathname, "..", "..");
const read = (p) => readFileSync(join(root, p), "utf8");
const filesOf = (dir, ext) => readdirSync(join(root, dir)).filter((f) => ext.some((e) => f.endsWith(e))).map((f) => join(dir, f));
// Both sides' sources, the contract itself left out.
const SOURCES = [
  ...filesOf("web", [".js"]).filter((f) => !f.endsWith("torivel-contract.js")),
  ...filesOf("web/records", [".js"]),
  ...filesOf("game/platforms/web", [".js", ".cpp"]),
];
const all = (re) => {
  const found = new Set();
  for (const f of SOURCES) for (const m of read(f).matchAll(re)) found.add(m[1]);
  return [...found].sort();
};
const one = (file, re) => {
  const m = read(file).match(re);
  assert.ok(m, `${file}: nothing matches ${re}`);
  return m[1];
};
const words = (text) => [...text.matchAll(/"(\w+)"|(\w+)\s*:/g)].map((m) => m[1] || m[2]);
const sorted = (list) => [...list].sort();

const CASES = [
  ["the payload's fields, as StatePayload declares them", PAYLOAD_FIELDS,
    () => [...one("game/platforms/web/web_dom_overlay.h", /struct StatePayload \{([^}]*)\}/).matchAll(/(\w+)(?: = \w+)?;/g)].map((m) => m[1])],
  ["the payload's fields, in the order of its JSON text", PAYLOAD_FIELDS,
    () => [...one("game/platforms/web/web_dom_overlay_json.cpp", /std::string payload_json\([^)]*\) \{([\s\S]*?)\n\}/)
      .matchAll(/(?:flag|lines|text)\("(\w+)"|append_key\(out, "(\w+)"\)/g)].map((m) => m[1] || m[2])],
  ["the canvas metrics, in the order the program reads them", CANVAS_METRICS_FIELDS,
    () => words(one("game/platforms/web/platform_web.cpp", /var names = \[([^\]]*)\]/))],
  ["the UI object's methods, as the page makes it", sorted(GAME_UI_METHODS),
    () => sorted(words(one("web/torivel-page.js", /window\.__vantleGameUi = \{([^}]*)\}/)))],
  ["the UI object's methods, as the program calls them", sorted(GAME_UI_METHODS),
    // The EM_JS shims name the method they call through platform_web_page.js.
    () => sorted(new Set([...read("game/platforms/web/platform_web.cpp").matchAll(/(?:\bui\.|torivelPage\.call\(")(\w+)/g)]
      .map((m) => m[1])))],
  ["the actions the page queues", GAME_ACTIONS, () => words(one("web/torivel-page.js", /var ACTIONS = \[([^\]]*)\]/))],
  ["the actions the program acts on", sorted(GAME_ACTIONS),
    () => sorted(new Set([...read("game/platforms/web/web_dom_overlay.cpp").matchAll(/\*action == "(\w+)"/g)].map((m) => m[1])))],
  ["Module's shared properties", sorted(MODULE_PROPERTIES), () => all(/\b(?:Module|M)(?:\.|\[")(torivel[A-Z]\w*)/g)],
  ["the window's events", sorted(Object.values(EVENTS)),
    () => all(/(?:new CustomEvent|window\.addEventListener)\("(torivel-[a-z-]+)"/g)],
  ["the channel between tabs", [RECORDS_CHANNEL], () => [one("game/platforms/web/platform_web_records.js", /var CHANNEL = "([^"]+)"/)]],
];

for (const [name, listed, inSources] of CASES) {
  test(`contract: ${name}`, () => assert.deepEqual(inSources(), [...listed]));
}
