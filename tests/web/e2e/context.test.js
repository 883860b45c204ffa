// A WebGL context lost in the middle of the face spa (WEBGL_lose_context) stops the frames,
// and once the browser restores it the engine makes its textures and targets again: the
// scene draws as before and the play goes on as on the native player.
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');
const { TO_SPA, soapStroke, strokeScript } = require('../lib/scripts');

const t = siteAndBrowser();

test('a lost context in the spa recovers and the scene draws again', async () => {
  const prefix = TO_SPA + 'shot spa\n';
  const rest = strokeScript(soapStroke()) + 'wait 1\nshot soap\n';
  const nativeRun = runNative(prefix + rest);

  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, t.server.url);
  await game.runPrefix(prefix);
  const page = game.page;
  await page.evaluate(() => {
    window.loseExt = window.Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
    window.loseExt.loseContext();
  });
  await page.waitForFunction(() => window.salonTest.contextLost());
  assert.strictEqual(await game.step(5), 0, 'no frame runs while the context is lost');
  await page.evaluate(() => window.loseExt.restoreContext());
  await page.waitForFunction(() => !window.salonTest.contextLost());
  assert.ok(game.log.warnings.some((w) => /WebGL context was lost/.test(w)), 'the loss is logged');

  const native = await nativeRun;
  assertSameScreen(await game.capture('restored'), native.shots.spa, 'the spa drawn again after the restore');
  await game.runScript(rest);
  assertSameScreen(await game.shot('soap'), native.shots.soap, 'the soap rubbed on after the restore');
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
});
