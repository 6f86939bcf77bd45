#!/usr/bin/env node
// Draws every picture of icon-map.json at the size the play screen shows it,
// with its number, its name and where it comes from, on one PNG: a review
// sheet for the whole set.
//
// usage: node tools/assets/contact-sheet.mjs PICTURES_DIR FONT.ttf OUT.png
//
// PICTURES_DIR holds the PNGs build-icons.mjs wrote; they are placed 1:1 on
// white boards like the play screen's, in map order, COLUMNS to a row. The
// labels are set in FONT, a Korean font; a label character that FONT lacks
// is an error here, as resvg would draw an empty box for it.

import { readFile, writeFile, mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Resvg } = require('@resvg/resvg-js');

// Layout. The tests read the sheet by these numbers too (tests/test_pictures.cpp).
const LAYOUT = {
  COLUMNS: 8,
  PICTURE: 256,       // the size the play screen draws a picture at
  BOARD: 280,         // the play screen's board height; the picture sits centred in it
  CELL_W: 300,
  CELL_H: 370,
  MARGIN: 20,         // left and right of the grid, and below it
  TOP: 90,            // title band
  LABEL_Y: 312,       // first label baseline, from the cell's top
  SOURCE_Y: 346,      // second label baseline
};

// Colours of the game's palette: background, board, its border, text.
const BACKGROUND = '#f7faf5';
const BORDER = '#96b898';
const TEXT = '#333946';
const TEXT_DIM = '#656f80';

function fail(msg) {
  console.error(`contact-sheet: ${msg}`);
  process.exit(1);
}

function escapeXml(s) {
  return s.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[c]);
}

// The characters of `text` that the font cannot draw. resvg draws the font's
// empty box for them (or nothing, if the font did not load), so each
// character is drawn alone and compared with a code point no font has.
function missingGlyphs(text, font) {
  const draw = (c) => new Resvg(
    `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48"><text x="4" y="40" font-size="40" ` +
      `font-family="Noto Sans KR" font-weight="600">${escapeXml(c)}</text></svg>`, { font }).render().pixels;
  const nothing = draw('\u{10FFFD}');
  return [...new Set(text)].filter((c) => c.trim() && Buffer.compare(draw(c), nothing) === 0);
}

function sourceLabel(src) {
  return src.noto ? `Noto: ${src.noto}` : `own: ${src.file.replace(/^svg\//, '')}`;
}

function cellOrigin(index) {
  const L = LAYOUT;
  return {
    x: L.MARGIN + (index % L.COLUMNS) * L.CELL_W,
    y: L.TOP + Math.floor(index / L.COLUMNS) * L.CELL_H,
  };
}

function sheetSize(count) {
  const L = LAYOUT;
  return {
    width: 2 * L.MARGIN + L.COLUMNS * L.CELL_W,
    height: L.TOP + Math.ceil(count / L.COLUMNS) * L.CELL_H + L.MARGIN,
  };
}

async function main() {
  const [picturesDir, fontFile, out] = process.argv.slice(2);
  if (process.argv.length !== 5) {
    console.error('usage: node contact-sheet.mjs PICTURES_DIR FONT.ttf OUT.png');
    process.exit(2);
  }
  const map = JSON.parse(await readFile(join(here, 'icon-map.json'), 'utf8'));
  const entries = Object.entries(map).map(([n, src]) => [n.normalize('NFC'), src]);
  const names = entries.map(([n]) => n);
  const L = LAYOUT;
  const { width, height } = sheetSize(names.length);
  const boardX = (L.CELL_W - L.BOARD) / 2;
  const inset = (L.BOARD - L.PICTURE) / 2;

  const labels = [];
  const label = (x, y, size, fill, text) => {
    labels.push(text);
    return `<text x="${x}" y="${y}" text-anchor="middle" font-size="${size}" fill="${fill}">${escapeXml(text)}</text>`;
  };
  const parts = [
    `<rect width="${width}" height="${height}" fill="${BACKGROUND}"/>`,
    label(width / 2, 58, 40, TEXT, `그림 ${names.length}개 · 놀이 화면과 같은 크기 (${L.PICTURE} × ${L.PICTURE})`),
  ];
  for (const [i, [name, src]] of entries.entries()) {
    let png;
    try {
      png = await readFile(join(picturesDir, `${name}.png`));
    } catch {
      fail(`no picture ${name}.png in ${picturesDir}`);
    }
    const { x, y } = cellOrigin(i);
    const cx = x + L.CELL_W / 2;
    const number = String(i + 1).padStart(2, '0');
    parts.push(
      `<rect x="${x + boardX + 1}" y="${y + 1}" width="${L.BOARD - 2}" height="${L.BOARD - 2}" rx="24" ` +
        `fill="#ffffff" stroke="${BORDER}" stroke-width="2"/>`,
      `<image x="${x + boardX + inset}" y="${y + inset}" width="${L.PICTURE}" height="${L.PICTURE}" ` +
        `href="data:image/png;base64,${png.toString('base64')}"/>`,
      label(cx, y + L.LABEL_Y, 30, TEXT, `${number} ${name}`),
      label(cx, y + L.SOURCE_Y, 20, TEXT_DIM, sourceLabel(src)),
    );
  }
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
    `viewBox="0 0 ${width} ${height}" font-family="Noto Sans KR" font-weight="600">${parts.join('')}</svg>`;

  const font = { fontFiles: [fontFile], loadSystemFonts: false, defaultFontFamily: 'Noto Sans KR' };
  const missing = missingGlyphs(labels.join(''), font);
  if (missing.length) fail(`${fontFile} has no glyph for ${missing.join(' ')}: the labels would show boxes`);
  const img = new Resvg(svg, { font, imageRendering: 0 }).render();

  await mkdir(dirname(out), { recursive: true });
  await writeFile(out, img.asPng());
  console.log(`contact-sheet: ${names.length} pictures, ${width} x ${height}, -> ${out}`);
}

main().catch((e) => fail(e.stack || String(e)));
