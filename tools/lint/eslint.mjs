// eslint over the files named, with each file's clean result kept in CACHE_DIR
// under a hash of what decides it: eslint's version, the pinned packages, the
// file's own computed configuration (rules, globals, source type) and the file's
// path in the tree and its content. A second run, or a fresh clone of the same
// sources, lints only what changed. Prints the findings and exits 1 when there
// is one. Usage (from the tree's top): node tools/lint/eslint.mjs CACHE_DIR FILE...
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { ESLint } from "eslint";

const [cache, ...files] = process.argv.slice(2);
if (!cache) {
  console.error("usage: node tools/lint/eslint.mjs CACHE_DIR FILE...");
  process.exit(2);
}
const root = process.cwd();
const eslint = new ESLint({ cwd: root, overrideConfigFile: join(root, "eslint.config.mjs") });
const lock = readFileSync(new URL("package-lock.json", import.meta.url));
const base = createHash("sha1").update(`eslint ${ESLint.version}\0`).update(lock).digest("hex");

async function keyOf(file) {
  const config = await eslint.calculateConfigForFile(file);
  if (!config) return null; // ignored by the configuration
  const { ecmaVersion, sourceType, globals, parserOptions } = config.languageOptions || {};
  const decides = JSON.stringify({ ecmaVersion, sourceType, globals, parserOptions, rules: config.rules, linterOptions: config.linterOptions });
  return createHash("sha1").update(base).update("\0").update(decides).update("\0")
    .update(relative(root, resolve(file))).update("\0").update(readFileSync(file)).digest("hex");
}

mkdirSync(cache, { recursive: true });
const keys = new Map();
const todo = [];
for (const file of files) {
  const key = await keyOf(file);
  if (key && existsSync(join(cache, key))) continue;
  keys.set(resolve(file), key);
  todo.push(file);
}
if (!todo.length) process.exit(0);

const results = await eslint.lintFiles(todo);
for (const r of results) {
  const key = keys.get(r.filePath);
  if (key && r.messages.length === 0) writeFileSync(join(cache, key), "");
}
const out = (await eslint.loadFormatter("stylish")).format(results);
if (out) process.stdout.write(out);
process.exit(results.some((r) => r.messages.length) ? 1 : 0);
