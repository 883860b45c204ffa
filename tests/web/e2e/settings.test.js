// Settings in a browser whose store refuses reads or writes: logged, and the game plays on
// with the settings in memory (a kept language across a reload runs in every engine, see
// lib/engine_cases.js).
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');

// The title, the chooser (globe button), the Arabic row (id 2), the title again in Arabic.
const PICK = 'wait 5.5\ntap 126 976\nwait 1.5\ntap 384 564\nwait 2\nshot picked\n';
const ARABIC = 2;

const t = siteAndBrowser();

// What a browser does when its store is switched off, full or broken.
const STORES = [
  {
    name: 'a store that cannot be opened',
    init: () => {
      IDBFactory.prototype.open = function () { throw new DOMException('the store is switched off', 'SecurityError'); };
    },
    atStart: /settings: the browser's store cannot be read .*switched off.*; settings last for this visit only/,
  },
  {
    name: 'a store that refuses writes (full)',
    init: () => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('the quota is used up', 'QuotaExceededError'); };
    },
    afterCommit: /settings: the browser did not store them \(.*quota is used up.*\); they are kept for this visit/,
  },
];

for (const store of STORES) {
  test(`${store.name}: logged, and the game plays on with its settings in memory`, async () => {
    const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
    await context.addInitScript(store.init);
    const game = await Game.open(context, t.server.url);
    assert.strictEqual(game.failed, null, 'the game starts');
    if (store.atStart) assert.ok(game.log.warnings.some((w) => store.atStart.test(w)), `a warning at start: ${game.log.warnings}`);
    await game.runScript(PICK);
    assert.strictEqual(await game.settingInt('MyMultiLanguageID'), ARABIC, 'the pick holds for this visit');
    if (store.afterCommit) {
      await game.page.waitForFunction(() => window.salonTest.storage().failing, null, { timeout: 10000 });
      const lines = game.log.warnings.filter((w) => store.afterCommit.test(w));
      assert.strictEqual(lines.length, 1, `one warning for the failed writes: ${game.log.warnings}`);
    }
    await game.reload();
    assert.strictEqual(game.failed, null, 'the game starts again');
    assert.strictEqual(await game.settingBool('IsLocalAppLanguage'), false, 'nothing was kept');
    assert.deepStrictEqual(game.log.errors, []);
    await context.close();
  });
}
