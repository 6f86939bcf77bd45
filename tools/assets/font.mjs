#!/usr/bin/env node
// Copies the game's UI font to OUTFILE.
//
// usage: node tools/assets/font.mjs OUTFILE
//
// The game uses Noto Sans KR SemiBold (static TTF, SIL OFL 1.1). At the
// game's text sizes SemiBold keeps the counters of dense syllables such as
// 밥, 닭 and 릇 open while its strokes stay heavy enough to read from a
// distance; Medium turns faint and Bold starts to clog.

import { copyFile, mkdir } from 'node:fs/promises';
import { dirname } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const WEIGHT = '600SemiBold';

const out = process.argv[2];
if (!out || process.argv.length > 3) {
  console.error('usage: node font.mjs OUTFILE');
  process.exit(2);
}
const src = require.resolve(`@expo-google-fonts/noto-sans-kr/${WEIGHT}/NotoSansKR_${WEIGHT}.ttf`);
await mkdir(dirname(out), { recursive: true });
await copyFile(src, out);
console.log(`font: ${src.split('node_modules/')[1]} -> ${out}`);
