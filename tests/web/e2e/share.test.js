// The dress-up scene's Share: the game saves its picture and calls the host's share; the
// page offers it to the parent, and Save downloads a 768 x 1024 PNG showing what the
// native player saves.
'use strict';
const assert = require('assert');
const fs = require('fs');
const { test } = require('node:test');
const png = require('../lib/png');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');
const { TO_DRESSUP } = require('../lib/scripts');

// Done (top right), then Share once it has slid in (top left).
const SHARE = TO_DRESSUP + 'tap 665 973\nwait 1.5\ntap 65 974\nwait 2\n';

const t = siteAndBrowser();

test('the dress-up Share offers a 768 x 1024 PNG to save', async () => {
  const nativeRun = runNative(SHARE);
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 }, acceptDownloads: true });
  const game = await Game.open(context, t.server.url);
  const offered = game.page.evaluate(() => new Promise((resolve) => {
    window.addEventListener('salon-share', (e) => resolve(e.detail), { once: true });
  }));
  await game.runScript(SHARE);
  const detail = await offered;
  assert.strictEqual(detail.name, 'Image_Save.png');
  assert.ok(detail.bytes > 10000, `a picture of ${detail.bytes} bytes`);
  assert.strictEqual(await game.page.evaluate(() => window.salonTest.shares()), 1, 'one picture offered');
  assert.ok(await game.page.isVisible('#share'), 'the page shows the picture');
  // No share sheet for files here (Linux): Save alone.
  const canShare = await game.page.evaluate(() => !!(navigator.canShare && navigator.share &&
    navigator.canShare({ files: [new File(['x'], 'x.png', { type: 'image/png' })] })));
  assert.strictEqual(await game.page.isVisible('#share-send'), canShare, 'Share shows where the system takes files');

  const download = game.page.waitForEvent('download');
  await game.page.click('#share-save');
  const file = await (await download).path();
  const bytes = fs.readFileSync(file);
  const img = png.decode(bytes);
  assert.deepStrictEqual([img.width, img.height], [768, 1024]);
  const native = await nativeRun;
  assertSameScreen(bytes, native.saved['Image_Save.png'], 'the shared picture');

  await game.page.click('#share-close');
  assert.ok(!(await game.page.isVisible('#share')), 'Close puts the picture away');
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
});
