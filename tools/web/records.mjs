#!/usr/bin/env node
// Builds the progress view from web/records with esbuild (uPlot bundled in).
//
//   node tools/web/records.mjs --web OUTDIR    OUTDIR/records/records-menu.js (the menu's
//                                              buttons, loaded with the page) and
//                                              OUTDIR/records/records-view.js (the view,
//                                              loaded when the button is pressed)
//   node tools/web/records.mjs --html FILE [--font FONT]
//                                              FILE: records.html, one file with the view
//                                              (and FONT) inlined, to open from the disk
//
// The packages come from web/records (npm ci there; the build does it).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, "..", "..", "web", "records");
const require = createRequire(join(src, "package.json"));
const esbuild = require("esbuild");

const common = {
  bundle: true,
  minify: true,
  legalComments: "none",
  loader: { ".css": "text" },
  target: "es2020",
  absWorkingDir: src,
  nodePaths: [join(src, "node_modules")],
  write: false,
  logLevel: "warning",
};

// uPlot formats numbers in the browser's language as it loads, and throws on a
// language that is no valid tag (WebKitGTK under the C locale says "C"): the
// view would not open at all. Its numbers are formatted in Korean instead,
// whatever the browser's language. (Its axes' own labels come from the view.)
const UPLOT_LOCALE = "new Intl.NumberFormat(domEnv ? nav.language : 'en-US')";
const koreanNumbers = {
  name: "uplot-korean-numbers",
  setup(b) {
    b.onLoad({ filter: /uPlot\.esm\.js$/ }, (args) => {
      const text = readFileSync(args.path, "utf8");
      if (!text.includes(UPLOT_LOCALE)) throw new Error(`${args.path}: no "${UPLOT_LOCALE}" to replace (a new uPlot?)`);
      return { contents: text.replace(UPLOT_LOCALE, "new Intl.NumberFormat('ko-KR')"), loader: "js" };
    });
  },
};

async function build(entry, format) {
  // The page's dialog (which finds its font through import.meta) is not part of records.html.
  const logOverride = format === "iife" ? { "empty-import-meta": "silent" } : {};
  const out = await esbuild.build({ ...common, entryPoints: [join(src, entry)], format, logOverride, plugins: [koreanNumbers] });
  return out.outputFiles[0].text;
}

const [mode, target, ...rest] = process.argv.slice(2);
if (mode === "--web" && target) {
  const dir = join(target, "records");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "records-view.js"), await build("records-view.js", "esm"));
  // A plain script (the page loads it with its own), the sender bundled in: a
  // share sheet opens only straight from the press, with nothing left to load.
  writeFileSync(join(dir, "records-menu.js"), await build("records-menu.js", "iife"));
} else if (mode === "--html" && target) {
  // Inline: nothing in the script may end the element or open a comment.
  const script = (await build("records-file.js", "iife")).replace(/<\/script/gi, "<\\/script").replace(/<!--/g, "<\\!--");
  let page = readFileSync(join(src, "records.html"), "utf8");
  const fontAt = rest.indexOf("--font");
  if (fontAt >= 0) {
    const font = rest[fontAt + 1];
    const type = font.endsWith(".woff2") ? "woff2" : "truetype";
    const data = readFileSync(font).toString("base64");
    const face = `<style>@font-face{font-family:"Torivel Records";font-weight:100 900;` +
      `src:url(data:font/${type === "woff2" ? "woff2" : "ttf"};base64,${data}) format("${type}")}</style>`;
    page = page.replace("</head>", () => `  ${face}\n</head>`);
  }
  if (!page.includes("<!--records-script-->")) throw new Error("records.html lacks its script marker");
  mkdirSync(dirname(target), { recursive: true });
  writeFileSync(target, page.replace("<!--records-script-->", () => `<script>${script}</script>`));
} else {
  console.error("usage: records.mjs --web OUTDIR | --html FILE");
  process.exit(2);
}
