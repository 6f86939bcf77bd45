// The JavaScript lint, run by tools/lint.sh (its packages are pinned in
// tools/lint/package.json). Each kind of file gets the globals it really has, so
// that no-undef finds a misspelt name or one the file's place does not give it:
//   web/*.js                      the page's classic scripts (browser, one shared
//                                 global scope: each keeps to its own function)
//   web/torivel-contract.js       what the page and the program share: an ES module
//                                 of types and names, for the tests and the docs
//   web/records/*.js              the records view's ES modules (browser; bundled)
//   web/records/records-core.js   no page at all: the browser tests and Node use it
//   game/platforms/web/*.js       linked with --pre-js into the program's own scope
//                                 (Module, FS, the exported _torivel_* functions)
//   tools/, tests/web, this file  Node ES modules; a test's page.evaluate bodies
//                                 run in the page, so tests have the page's names too
import { createRequire } from "node:module";
import { readdirSync, readFileSync } from "node:fs";

const require = createRequire(new URL("tools/lint/package.json", import.meta.url));
const js = require("@eslint/js");
const globals = require("globals");

// The program's exported functions, as the pre-js sees them (_name): every
// EMSCRIPTEN_KEEPALIVE function of the browser platform's C++ files, and the
// runtime's exports of cmake/Web.cmake.
const platformDir = new URL("game/platforms/web/", import.meta.url);
const exported = {};
for (const name of readdirSync(platformDir).filter((f) => f.endsWith(".cpp"))) {
  for (const m of readFileSync(new URL(name, platformDir), "utf8").matchAll(/EMSCRIPTEN_KEEPALIVE\s+[\w:<>*& ]+?\b(\w+)\s*\(/g)) {
    exported["_" + m[1]] = "readonly";
  }
}
const program = {
  Module: "writable", FS: "readonly", _malloc: "readonly", _free: "readonly",
  // The runtime's own names in that scope: the heap's views and where the files lie.
  HEAPU8: "readonly", locateFile: "readonly",
  ...exported,
};

// The page's names that tests reach from page.evaluate (the program's Module).
const pageFromTests = { ...globals.browser, Module: "readonly" };

const shared = {
  ...js.configs.recommended.rules,
  "no-unused-vars": ["error", { args: "after-used", caughtErrors: "none", ignoreRestSiblings: true }],
  eqeqeq: ["error", "always", { null: "ignore" }],
  // A quiet fallback is an empty catch: storage refused, a JSON that does not parse.
  "no-empty": ["error", { allowEmptyCatch: true }],
  "no-self-compare": "error",
  "no-unreachable-loop": "error",
  "no-template-curly-in-string": "error",
  "array-callback-return": "error",
};

export default [
  { ignores: ["**/node_modules/**", "build*/**"] },
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  {
    files: ["**/*.js", "**/*.mjs"],
    languageOptions: { ecmaVersion: 2022 },
    rules: shared,
  },
  {
    files: ["web/*.js"],
    ignores: ["web/torivel-contract.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser } },
    rules: { "no-implicit-globals": "error", strict: ["error", "function"] },
  },
  {
    // Types and names only: an ES module that the tests import, not the page.
    files: ["web/torivel-contract.js"],
    languageOptions: { sourceType: "module", globals: {} },
  },
  {
    files: ["web/records/*.js"],
    ignores: ["web/records/records-core.js"],
    languageOptions: { sourceType: "module", globals: { ...globals.browser } },
  },
  {
    files: ["web/records/records-core.js"],
    languageOptions: { sourceType: "module", globals: { ...globals["shared-node-browser"] } },
  },
  {
    files: ["game/platforms/web/*.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.browser, ...program } },
    rules: { "no-implicit-globals": "error" },
  },
  {
    files: ["tools/**/*.mjs", "eslint.config.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node } },
  },
  {
    files: ["tests/web/**/*.mjs"],
    languageOptions: { sourceType: "module", globals: { ...globals.node, ...pageFromTests } },
  },
];
