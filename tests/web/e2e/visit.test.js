// The whole visit (assets/scripts/visit.txt) replayed in the browser's test mode shows the
// same screens as the native headless player at every shot, frame for frame, with no
// console error and no missing asset.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const env = require('../lib/env');
const png = require('../lib/png');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen, assertDrawn } = require('../lib/compare');

const script = fs.readFileSync(path.join(env.scripts, 'visit.txt'), 'utf8');
const t = siteAndBrowser();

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

test('the visit shows the native player\'s screens at every shot', async () => {
  const nativeRun = runNative(script);  // side by side with the browser
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, t.server.url);
  assert.strictEqual(game.failed, null);
  const frames = await game.runScript(script);
  const last = await game.capture('last');
  const native = await nativeRun;
  assert.strictEqual(frames, native.frames, 'the browser ran as many frames as the native player');

  const names = Object.keys(native.shots).sort();
  assert.ok(names.length >= 10, `the native player took the script's shots (${names})`);
  const rows = [];
  for (const name of names) {
    const web = name === 'last' ? last : await game.shot(name);
    const m = assertSameScreen(web, native.shots[name], `visit ${name}`);
    rows.push(`${name.padEnd(16)} ${(m.anyDiffer * 100).toFixed(2).padStart(6)} % differ, ` +
              `${(m.farDiffer * 100).toFixed(4)} % by > 8, mean ${m.mean.toFixed(3)}, max ${m.max}`);
  }
  console.log('visit shots against the native player:\n  ' + rows.join('\n  '));
  assert.deepStrictEqual(await game.missingAssets(), []);
  assert.deepStrictEqual(game.log.errors, [], 'no console errors');
  await context.close();
});
