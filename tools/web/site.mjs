#!/usr/bin/env node
// Lays out the served bundle: exactly the files the page uses, copied from the
// web build folder into OUTDIR, a service worker that precaches all of them
// (workbox-build, each entry revisioned by its content), and a brotli (.br) and
// a gzip (.gz) copy of every file that compresses, for the server to pick by the
// request's Accept-Encoding.
//
// usage: node tools/web/site.mjs BUILD_DIR OUTDIR PAGE_FILE...
//                                                     lay out OUTDIR anew from BUILD_DIR
//        node tools/web/site.mjs --refresh OUTDIR     OUTDIR's files changed: new sw.js and
//                                                     compressed copies only
//        node tools/web/site.mjs --sw-only OUTDIR     a new sw.js alone (the server sends no
//                                                     copy that does not unpack to its file)
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "package.json"));

// What the page loads, as paths in the bundle: the page's own files (as the build
// lists them), its font (named by the build), the program and the extras.
function bundleFiles(build, pageFiles) {
  const font = JSON.parse(readFileSync(join(build, "gen", "torivel-font.json"), "utf8")).file;
  return [
    ...pageFiles, font,
    "torivel.js", "torivel.wasm", "torivel-pictures.data",
    "manifest.webmanifest",
    "icons/torivel-icon-192.png", "icons/torivel-icon-512.png",
    "records/records-menu.js", "records/records-view.js",
    // The records view on its own page, for a record file sent from elsewhere.
    "records.html",
    // The guide's last line names it as shipped with the game.
    "RESEARCH_BASIS.md",
    existsSync(join(build, "records", "records-font.woff2")) ? "records/records-font.woff2" : "records/records-font.ttf",
  ];
}

// Already compressed: a second pass would only cost time.
const STORED = /\.(png|woff2|br|gz)$/;

function walk(dir, base = dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, base, out);
    else out.push(relative(base, path));
  }
  return out;
}

async function serviceWorker(out) {
  const { generateSW } = require("workbox-build");
  const { count, size, warnings } = await generateSW({
    globDirectory: out,
    globPatterns: ["**/*"],
    globIgnores: ["sw.js", "**/*.br", "**/*.gz"],
    swDest: join(out, "sw.js"),
    cacheId: "torivel",
    // "index.html" answers for the folder itself ("./", the start address).
    directoryIndex: "index.html",
    // An open game keeps the files it started with; the page lets a waiting worker
    // take over at the next visit (torivel-offline.js).
    skipWaiting: false,
    clientsClaim: true,
    cleanupOutdatedCaches: true,
    inlineWorkboxRuntime: true,
    maximumFileSizeToCacheInBytes: 16 * 1024 * 1024,
    mode: "production",
    sourcemap: false,
  });
  for (const w of warnings) console.warn(`site: ${w}`);
  return { count, size };
}

function compress(out) {
  for (const file of walk(out)) {
    if (STORED.test(file)) continue;
    const path = join(out, file);
    const data = readFileSync(path);
    const br = brotliCompressSync(data, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
      },
    });
    const gz = gzipSync(data, { level: 9 });
    // A copy that saves nothing is left out; the server then sends the file itself.
    for (const [ext, packed] of [[".br", br], [".gz", gz]]) {
      if (packed.length < data.length * 0.95) writeFileSync(path + ext, packed);
      else rmSync(path + ext, { force: true });
    }
  }
}

function clearCompressed(out) {
  for (const file of walk(out)) if (/\.(br|gz)$/.test(file)) rmSync(join(out, file));
}

const args = process.argv.slice(2);
if (args[0] === "--sw-only" && args[1]) {
  for (const ext of [".br", ".gz"]) rmSync(join(args[1], `sw.js${ext}`), { force: true });
  await serviceWorker(args[1]);
} else if (args[0] === "--refresh" && args[1]) {
  const out = args[1];
  clearCompressed(out);
  await serviceWorker(out);
  compress(out);
} else if (args.length >= 3 && !args[0].startsWith("-")) {
  const [build, out, ...pageFiles] = args;
  const files = bundleFiles(build, pageFiles);
  for (const f of files) {
    if (!existsSync(join(build, f)) || statSync(join(build, f)).size === 0) {
      console.error(`site: ${join(build, f)} is missing or empty`);
      process.exit(1);
    }
  }
  rmSync(out, { recursive: true, force: true });
  for (const f of files) {
    mkdirSync(dirname(join(out, f)), { recursive: true });
    copyFileSync(join(build, f), join(out, f));
  }
  const { count, size } = await serviceWorker(out);
  compress(out);
  console.log(`site: ${out}: ${count} files precached (${Math.round(size / 1024)} KiB)`);
} else {
  console.error("usage: site.mjs BUILD_DIR OUTDIR PAGE_FILE... | --refresh OUTDIR | --sw-only OUTDIR");
  process.exit(2);
}
