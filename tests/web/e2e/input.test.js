// Real input events: touches through CDP (two fingers at once), the mouse as a finger,
// Escape and the browser's Back button as the device Back key.
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');
const { TO_SPA, soapStroke, strokeScript } = require('../lib/scripts');

const H = 1024;  // design y grows upward; the page's y downward
const t = siteAndBrowser();

async function openGame() {
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 }, hasTouch: true });
  const game = await Game.open(context, t.server.url);
  return { context, game };
}

test('two fingers at once: the soap rubbed on by one while another rests on the wall', async () => {
  const pts = soapStroke();
  const native = runNative(TO_SPA + strokeScript(pts) + 'wait 1\nshot soap\n');
  const { context, game } = await openGame();
  await game.runPrefix(TO_SPA);
  const cdp = await context.newCDPSession(game.page);
  const finger = (id, [x, y]) => ({ id, x, y: H - y, radiusX: 8, radiusY: 8, force: 1 });
  const rest = [60, 560];  // the tiled wall left of the face
  const touch = async (type, points) => {
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    assert.strictEqual(await game.step(1), 1);
  };
  // Both fingers come down in one frame and leave in one, as the script's down and up.
  await touch('touchStart', [finger(0, pts[0]), finger(1, rest)]);
  for (const p of pts.slice(1)) await touch('touchMove', [finger(0, p), finger(1, rest)]);
  await touch('touchEnd', []);
  await game.runScript('wait 1\nshot soap\n');
  assertSameScreen(await game.shot('soap'), (await native).shots.soap, 'the soap rubbed on by touch');
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
});

test('the mouse is a finger, Escape and the browser\'s Back are the Back key', async () => {
  const toSelection = 'wait 5.5\ntap 570 154\nwait 4\n';
  const native = runNative(toSelection + 'shot selection\nback\nwait 2.5\nshot title\n');
  const { context, game } = await openGame();
  const page = game.page;
  // Each event goes in before the frame that takes it, as the script's events do.
  const then = async (fn) => { await fn(); assert.strictEqual(await game.step(1), 1); };
  await game.runPrefix('wait 5.5\n');
  // Play, clicked: down in one frame, up in the next, as the script's tap.
  await page.mouse.move(570, H - 154);
  await then(() => page.mouse.down());
  await then(() => page.mouse.up());
  await game.runPrefix('wait 4\n');
  await game.step(1);  // the frame of the script's "shot"
  assertSameScreen(await game.capture('selection'), (await native).shots.selection, 'the selection, reached by mouse');

  await then(() => page.keyboard.press('Escape'));
  await game.runPrefix('wait 2.5\n');
  await game.step(1);
  assertSameScreen(await game.capture('title'), (await native).shots.title, 'the title, reached by Escape');

  // The browser's Back: the page stays, and the game gets its Back key.
  await game.runPrefix('wait 2\ntap 570 154\nwait 4\n');  // the title takes touches after 3.46 s
  const url = page.url();
  await then(async () => {
    await page.evaluate(() => history.back());
    await page.waitForFunction(() => history.state && history.state.salonBack);
  });
  await game.runPrefix('wait 2.5\n');
  await game.step(1);
  assert.strictEqual(page.url(), url, 'Back did not leave the page');
  assertSameScreen(await game.capture('title-by-back'), (await native).shots.title, 'the title, reached by the browser\'s Back');

  // On the title, Escape stays (a keyboard's Back does not close a page) ...
  await then(() => page.keyboard.press('Escape'));
  await game.step(30);
  assert.strictEqual(page.url(), url, 'Escape on the title did not leave the page');
  // ... and the browser's Back leaves it, for the page before it.
  const left = page.waitForURL('about:blank');
  await page.evaluate(() => history.back());
  await game.step(2).catch(() => {});  // the frame that takes the Back; the page may go during it
  await left;
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
});
