#!/usr/bin/env node
// Renders every picture named in icon-map.json to OUTDIR/<Korean name>.png
// (256 x 256 RGBA, transparent background).
//
// usage: node tools/assets/build-icons.mjs [--no-quantize] OUTDIR
//
// Pictures come from the Noto emoji set (@iconify-json/noto) or from our own
// drawings in svg/. If Debian's pngquant is on PATH the PNGs are quantised
// to 8-bit palette PNGs with full alpha (tRNS); without it, or with
// --no-quantize, they are written as resvg renders them (8-bit RGBA).

import { createHash } from 'node:crypto';
import { spawn } from 'node:child_process';
import { mkdir, readdir, readFile, writeFile, rename, rm } from 'node:fs/promises';
import { availableParallelism } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { Resvg } = require('@resvg/resvg-js');

const SIZE = 256;

function fail(msg) {
  console.error(`build-icons: ${msg}`);
  process.exit(1);
}

// Builds a standalone SVG document for one icon of an Iconify JSON set.
function iconifySvg(set, name) {
  let icon = set.icons[name];
  if (!icon && set.aliases && set.aliases[name]) {
    const alias = set.aliases[name];
    if (alias.rotate || alias.hFlip || alias.vFlip) {
      fail(`"${name}" is a transformed alias; name its parent icon instead`);
    }
    icon = set.icons[alias.parent];
  }
  if (!icon) return null;
  const left = icon.left ?? set.left ?? 0;
  const top = icon.top ?? set.top ?? 0;
  const width = icon.width ?? set.width ?? 16;
  const height = icon.height ?? set.height ?? 16;
  return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" ` +
    `viewBox="${left} ${top} ${width} ${height}">${icon.body}</svg>`;
}

function render(svg, label) {
  let resvg;
  try {
    resvg = new Resvg(svg, {
      fitTo: { mode: 'width', value: SIZE },
      font: { loadSystemFonts: false },
    });
  } catch (e) {
    fail(`${label}: cannot parse SVG: ${e.message}`);
  }
  const img = resvg.render();
  if (img.width !== SIZE || img.height !== SIZE) {
    fail(`${label}: rendered ${img.width}x${img.height}, expected ${SIZE}x${SIZE} (viewBox must be square)`);
  }
  return img;
}

function havePngquant() {
  return new Promise((resolve) => {
    const p = spawn('pngquant', ['--version'], { stdio: 'ignore' });
    p.on('error', () => resolve(false));
    p.on('exit', (code) => resolve(code === 0));
  });
}

// Quantises file in place. Keeps the original when pngquant declines
// (quality floor not met, or result larger).
function pngquant(file) {
  return new Promise((resolve, reject) => {
    const tmp = `${file}.q.png`;
    const p = spawn('pngquant', ['--quality=70-100', '--speed=3', '--strip',
      '--skip-if-larger', '--force', '--output', tmp, '--', file], {
      stdio: ['ignore', 'ignore', 'pipe'],
      // one process per core already; its own thread pool only spins
      env: { ...process.env, OMP_NUM_THREADS: '1' },
    });
    let err = '';
    p.stderr.on('data', (d) => { err += d; });
    p.on('error', reject);
    p.on('exit', async (code) => {
      try {
        if (code === 0) await rename(tmp, file);
        else if (code === 98 || code === 99) await rm(tmp, { force: true });
        else return reject(new Error(`pngquant ${file}: exit ${code} ${err}`));
        resolve();
      } catch (e) { reject(e); }
    });
  });
}

async function pool(items, limit, fn) {
  let next = 0;
  const workers = Array.from({ length: Math.min(limit, items.length) }, async () => {
    while (next < items.length) {
      const item = items[next++];
      await fn(item);
    }
  });
  await Promise.all(workers);
}

async function main() {
  const args = process.argv.slice(2);
  const quantize = !args.includes('--no-quantize');
  const rest = args.filter((a) => a !== '--no-quantize');
  const outDir = rest[0];
  if (rest.length !== 1 || outDir.startsWith('-')) {
    console.error('usage: node build-icons.mjs [--no-quantize] OUTDIR');
    process.exit(2);
  }

  const map = JSON.parse(await readFile(join(here, 'icon-map.json'), 'utf8'));
  const noto = require('@iconify-json/noto/icons.json');

  const entries = [];
  const seenNames = new Set();
  const seenSources = new Map();
  for (const [rawName, src] of Object.entries(map)) {
    const name = rawName.normalize('NFC');
    if (!name || /[/\\\0]/.test(name)) fail(`bad picture name "${rawName}"`);
    if (seenNames.has(name)) fail(`"${name}" is listed twice`);
    seenNames.add(name);

    let svg;
    let source;
    if (src.noto && !src.file) {
      source = `noto:${src.noto}`;
      svg = iconifySvg(noto, src.noto);
      if (!svg) fail(`${name}: no icon "${src.noto}" in the Noto set`);
    } else if (src.file && !src.noto) {
      source = `file:${src.file}`;
      try {
        svg = await readFile(join(here, src.file), 'utf8');
      } catch {
        fail(`${name}: cannot read ${src.file}`);
      }
    } else {
      fail(`${name}: give exactly one of "noto" or "file"`);
    }
    if (seenSources.has(source)) fail(`${name} and ${seenSources.get(source)} both use ${source}`);
    seenSources.set(source, name);
    entries.push({ name, source, svg });
  }

  await mkdir(outDir, { recursive: true });

  const seenPixels = new Map();
  for (const e of entries) {
    const img = render(e.svg, `${e.name} (${e.source})`);
    const digest = createHash('sha256').update(img.pixels).digest('hex');
    if (seenPixels.has(digest)) fail(`${e.name} renders the same image as ${seenPixels.get(digest)}`);
    seenPixels.set(digest, e.name);
    e.file = join(outDir, `${e.name}.png`);
    await writeFile(e.file, img.asPng());
  }

  if (quantize && await havePngquant()) {
    await pool(entries, availableParallelism(), (e) => pngquant(e.file));
  }
  // A name taken out of the map takes its picture with it: the folder is what ships
  // (and what the browser's pack holds).
  const kept = new Set(entries.map((e) => `${e.name}.png`));
  const stale = (await readdir(outDir)).filter((f) => f.endsWith('.png') && !kept.has(f.normalize('NFC')));
  for (const f of stale) await rm(join(outDir, f));
  console.log(`build-icons: wrote ${entries.length} pictures to ${outDir}` +
    (stale.length ? `, removed ${stale.join(' ')}` : ''));
}

main().catch((e) => fail(e.stack || String(e)));
