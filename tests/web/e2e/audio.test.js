// Sound in the browser: nothing plays before the first touch; the touch starts the title
// music once, without a burst of the effects asked for before it; a hidden page pauses the
// music and a shown one resumes it.
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');

const t = siteAndBrowser();

async function until(game, what, pred, timeout = 15000) {
  const deadline = Date.now() + timeout;
  let a;
  while (!pred(a = await game.audio())) {
    assert.ok(Date.now() < deadline, `${what}: ${JSON.stringify(a)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return a;
}

function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

test('the first touch starts the title music once; a hidden page pauses it', async () => {
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 }, hasTouch: true });
  const game = await Game.open(context, t.server.url);
  await game.runScript('wait 5.5\n');
  let a = await game.audio();
  assert.strictEqual(a.unlocked, false);
  assert.strictEqual(a.music, 'main screen.mp3', 'the title asked for its music');
  assert.strictEqual(a.musicPlaying, false, 'nothing plays before a touch');
  assert.strictEqual(a.musicStarts + a.effectStarts, 0);

  // A touch on the curtain (no button): a touchstart is not a user activation, its end is.
  const cdp = await context.newCDPSession(game.page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 730, y: 620 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await game.step(2);
  a = await until(game, 'the music starts after the touch', (s) => s.musicPlaying && s.context === 'running');
  assert.strictEqual(a.unlocked, true);
  assert.strictEqual(a.musicStarts, 1, 'the music started once');
  assert.strictEqual(a.effectStarts, 0, 'no effect asked for before the touch is played late');

  await setHidden(game.page, true);
  a = await until(game, 'hidden: the music pauses and the audio is suspended', (s) => s.musicPaused && s.context === 'suspended');
  assert.strictEqual(a.musicPlaying, false);
  await setHidden(game.page, false);
  a = await until(game, 'shown: the music plays again', (s) => s.musicPlaying && s.context === 'running');
  assert.strictEqual(a.music, 'main screen.mp3');

  // Play: its button's effect plays at once now.
  await game.runScript('tap 570 154\nwait 0.5\n');
  a = await until(game, 'the effect of a tap plays', (s) => s.effectStarts > 0);
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
});
