// Screens compared with a tolerance: a SwiftShader frame (Chromium) and a llvmpipe frame
// (the native headless player) of the same game state differ in a few per cent of their
// pixels by a few levels, at edges by more. Measured on the visit (assets/scripts/visit.txt):
// at most 6 % of pixels differ at all, at most 0.002 % by more than 8 levels, mean 0.05.
// The limits leave room above that and stay far below what a wrong frame gives: the title
// three frames later differs in 2.8 % of its pixels by more than 8 levels (mean 0.9), a
// black frame in all of them (mean 196).
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const png = require('./png');
const env = require('./env');

const LIMITS = { anyDiffer: 0.15, farDiffer: 0.002, far: 8, mean: 0.3 };

// Throws when the frame is blank: a few colours or no contrast (a black, white or cleared
// canvas).
function assertDrawn(img, label) {
  const v = png.variety(img);
  assert.ok(v.colours > 64 && v.stddevLuma > 4,
    `${label}: the frame looks blank (${v.colours} colours, luma ${v.meanLuma.toFixed(1)} ± ${v.stddevLuma.toFixed(1)})`);
}

function keep(label, name, buf) {
  fs.mkdirSync(env.out, { recursive: true });
  const file = path.join(env.out, `${label.replace(/[^A-Za-z0-9._-]+/g, '_')}.${name}.png`);
  fs.writeFileSync(file, buf);
  return file;
}

// Asserts that the browser's PNG shows what the native PNG shows, within LIMITS; on
// failure both are kept in env.out. Returns the measures.
function assertSameScreen(webPng, nativePng, label, limits = LIMITS) {
  assert.ok(webPng, `${label}: the browser took no shot`);
  assert.ok(nativePng, `${label}: the native player took no shot`);
  const web = png.decode(webPng), native = png.decode(nativePng);
  try {
    assertDrawn(web, label);
    const all = png.compare(web, native);
    const far = png.compare(web, native, limits.far);
    const m = { anyDiffer: all.differing, farDiffer: far.differing, mean: all.mean, max: all.max };
    const bad = all.sizeMismatch || m.anyDiffer > limits.anyDiffer || m.farDiffer > limits.farDiffer || m.mean > limits.mean;
    assert.ok(!bad, `${label}: the browser's frame differs from the native one: ${all.sizeMismatch ||
      `${(m.anyDiffer * 100).toFixed(2)} % of pixels differ, ${(m.farDiffer * 100).toFixed(3)} % by more than ${limits.far} levels, mean ${m.mean.toFixed(3)}, max ${m.max}`}`);
    return m;
  } catch (e) {
    const a = keep(label, 'web', webPng), b = keep(label, 'native', nativePng);
    e.message += `\n  kept: ${a}\n        ${b}`;
    throw e;
  }
}

module.exports = { assertSameScreen, assertDrawn, LIMITS };
