#!/usr/bin/env node
// Draws the installed app's icons from our own persimmon drawing: a full-bleed
// square in the game's panel colour with the picture inside the central circle
// that every launcher mask keeps (so the same files serve as "any" and "maskable").
//
// usage: node tools/web/app-icons.mjs OUTDIR
//   writes OUTDIR/torivel-icon-192.png and OUTDIR/torivel-icon-512.png
//
// resvg comes from the asset tools' packages (tools/assets, installed by the build).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const assets = join(here, "..", "assets");
const require = createRequire(join(assets, "package.json"));
const { Resvg } = require("@resvg/resvg-js");

const out = process.argv[2];
if (!out) {
  console.error("usage: app-icons.mjs OUTDIR");
  process.exit(2);
}

// The drawing's own markup, nested at the centre. The mask-safe circle has a
// radius of 40% of the side; the plate takes 36% and the picture sits inside it.
const picture = readFileSync(join(assets, "svg", "persimmon.svg"), "utf8")
  .replace(/<\?xml[^>]*>/, "")
  .replace(/<!--[\s\S]*?-->/g, "")
  .replace(/<svg\b/, '<svg x="136" y="132" width="240" height="240"');
const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
  <rect width="512" height="512" fill="#e7f2e7"/>
  <circle cx="256" cy="256" r="184" fill="#ffffff" stroke="#96b898" stroke-width="10"/>
  ${picture}
</svg>`;

mkdirSync(out, { recursive: true });
for (const size of [192, 512]) {
  const png = new Resvg(svg, { fitTo: { mode: "width", value: size }, font: { loadSystemFonts: false } })
    .render()
    .asPng();
  writeFileSync(join(out, `torivel-icon-${size}.png`), png);
}
