// The comparison the visit relies on (the visit itself runs in every engine, see
// lib/engine_cases.js): a blank, black or later frame fails it.
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const png = require('../lib/png');
const { runNative } = require('../lib/native');
const { assertSameScreen, assertDrawn } = require('../lib/compare');

test('a blank or black canvas fails the comparison', async () => {
  const native = await runNative('wait 5.5\nshot title\n');
  const w = 768, h = 1024;
  const flat = (v) => ({ width: w, height: h, rgba: new Uint8Array(w * h * 4).fill(v) });
  for (const [label, img] of [['black', flat(0)], ['white', flat(255)]]) {
    assert.throws(() => assertDrawn(img, label), /looks blank/);
    assert.throws(() => assertSameScreen(png.encode(img), native.shots.title, `${label} against the title`), /looks blank/);
  }
  // A drawn frame of another moment fails too: the title a few frames on.
  const later = await runNative('wait 5.55\nshot title\n');
  assert.throws(() => assertSameScreen(later.shots.title, native.shots.title, 'the title three frames on'), /differs/);
  const title = png.decode(native.shots.title);
  assert.doesNotThrow(() => assertDrawn(title, 'native title'));
});
