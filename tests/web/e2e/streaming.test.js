// The pack streamed group by group (?stream=1: the frames run while the groups come in):
// the title draws before the activities' files are asked for, a tile whose group is late
// waits and then opens, a failing group is tried again while the rest plays, and after one
// streamed visit every activity opens offline.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const env = require('../lib/env');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');
const { TO_SPA } = require('../lib/scripts');

const t = siteAndBrowser();
const manifest = JSON.parse(fs.readFileSync(path.join(env.site, 'groups.json'), 'utf8'));
const filesOf = (group) => new Set(manifest.groups.find((g) => g.name === group).files.map((f) => '/pack/' + f.name));
const SHIPPED = new Set([...manifest.screens.splash, ...manifest.screens.title]);
const STREAMED = manifest.groups.map((g) => g.name).filter((g) => !SHIPPED.has(g));
const ACTIVITIES = ['hair-styles', 'face-spa', 'makeup', 'dress-up'];
// From the splash through Play to a tile of the selection (design coordinates).
const TILES = { 'hair-styles': [238, 600], 'face-spa': [528, 592], makeup: [251, 230], 'dress-up': [523, 230] };
const toTile = (name) => `wait 5.5\ntap 570 154\nwait 4\ntap ${TILES[name][0]} ${TILES[name][1]}\nwait 6\nshot ${name}\n`;

// Steps one frame at a time (so the page's fetches finish between frames) until `until`
// holds in the page, at most `frames` frames.
async function stepUntil(game, until, frames, what, arg) {
  for (let i = 0; i < frames; i++) {
    if (await game.page.evaluate(until, arg)) return;
    await game.step(1);
  }
  assert.fail(`${what}: not after ${frames} frames (groups in: ${(await game.page.evaluate(() => window.salonTest.groups())).join(', ')})`);
}

async function open(options) {
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, t.server.url, options);
  assert.strictEqual(game.failed, null);
  return { context, game };
}

test('the title draws before any activity file is asked for', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  t.server.gate((rel) => (rel.startsWith('/pack/') ? held : null));
  t.server.stats.requests.length = 0;
  const native = runNative('wait 5.5\nshot title\n');
  const { context, game } = await open({ query: { stream: '1' } });
  try {
    await game.runScript('wait 5.5\nshot title\n');
    assertSameScreen(await game.shot('title'), (await native).shots.title, 'the title while every group is held back');
    const activityFiles = new Set(ACTIVITIES.flatMap((g) => [...filesOf(g)]));
    const asked = t.server.stats.requests.filter((r) => activityFiles.has(r));
    assert.deepStrictEqual(asked, [], 'no file of an activity was asked for before the title');
    assert.ok(t.server.stats.requests.some((r) => r.startsWith('/pack/')), 'the next group is on its way');
  } finally {
    release();
    t.server.gate(null);
    await context.close();
  }
});

test('a tile whose group is held back waits, and opens once it is in', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const spa = filesOf('face-spa');
  t.server.gate((rel) => (spa.has(rel) ? held : null));
  const native = runNative(TO_SPA + 'shot spa\n');
  const { context, game } = await open({ query: { stream: '1' } });
  try {
    // Play, then the spa's tile while its files are held back: the selection stays.
    await game.load(TO_SPA);
    await stepUntil(game, () => window.salonTest.finished(), 2000, 'the script to its end');
    const inNow = await game.page.evaluate(() => window.salonTest.groups());
    assert.ok(!inNow.includes('face-spa') && inNow.includes('selection'), `groups in: ${inNow}`);
    const nativeSpa = (await native).shots.spa;
    const waiting = await game.capture('waiting');
    assert.throws(() => assertSameScreen(waiting, nativeSpa, 'the waiting tile'), /differs/, 'the spa did not open without its files');
    assert.deepStrictEqual(await game.missingAssets(), [], 'nothing of the spa was read before its group came in');
    release();
    await stepUntil(game, () => window.salonTest.groups().includes('face-spa'), 600, 'the spa group in after the release');
    await game.runScript('wait 4.5\nshot spa\n');
    assertSameScreen(await game.shot('spa'), nativeSpa, 'the spa opened once its group was in');
    assert.deepStrictEqual(await game.missingAssets(), []);
  } finally {
    release();
    t.server.gate(null);
    await context.close();
  }
});

test('a failing group is tried again while the rest plays', async () => {
  const makeup = filesOf('makeup');
  let failing = true;
  // Each attempt asks for the group's first file first.
  const first = '/pack/' + manifest.groups.find((g) => g.name === 'makeup').files[0].name;
  const attempts = () => t.server.stats.requests.filter((r) => r === first).length;
  t.server.gate((rel) => (failing && makeup.has(rel) ? 'fail' : null));
  t.server.stats.requests.length = 0;
  const native = runNative(TO_SPA + 'shot spa\n');
  const { context, game } = await open({ query: { stream: '1' } });
  try {
    await game.load(TO_SPA + 'shot spa\n');
    await stepUntil(game, () => window.salonTest.finished(), 2000, 'the spa while the makeup fails');
    assertSameScreen(await game.shot('spa'), (await native).shots.spa, 'the spa plays while another group fails');
    const groups = await game.page.evaluate(() => window.salonTest.groups());
    assert.ok(!groups.includes('makeup') && groups.includes('dress-up'), `the groups after it went on: ${groups}`);
    assert.ok(attempts() >= 2, `the failing group was tried again (${attempts()} attempts)`);
    failing = false;
    await stepUntil(game, () => window.salonTest.groups().includes('makeup'), 60 * 40, 'the makeup in once the server serves it');
    assert.ok(game.log.warnings.some((w) => /makeup failed/.test(w)), 'the failure is logged');
  } finally {
    t.server.gate(null);
    await context.close();
  }
});

test('offline after one streamed visit, every activity opens', async () => {
  const natives = Object.fromEntries(ACTIVITIES.map((g) => [g, runNative(toTile(g))]));
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  try {
    const game = await Game.open(context, t.server.url, { sw: true, query: { stream: '1' } });
    assert.strictEqual(game.failed, null);
    await stepUntil(game, (n) => window.salonTest.groups().length >= n, 60 * 120, 'every group streamed', STREAMED.length);
    const files = manifest.groups.filter((g) => STREAMED.includes(g.name)).reduce((n, g) => n + g.files.length, 0);
    await game.page.waitForFunction(async (n) => {
      if (!window.salonOffline) return false;
      const cache = await caches.open('salon.groups');
      return (await cache.keys()).length >= n;
    }, files, { timeout: 60000, polling: 250 });
    await context.setOffline(true);
    // Offline, each start fetches every group first (test mode): all from the offline copy.
    for (const g of ACTIVITIES) {
      await game.goto(t.server.url, { sw: true });
      assert.strictEqual(game.failed, null, `offline reload for ${g}`);
      const inNow = await game.page.evaluate(() => window.salonTest.groups());
      assert.deepStrictEqual(STREAMED.filter((n) => !inNow.includes(n)), [], `every group from the offline copy (${g})`);
      await game.runScript(toTile(g));
      assertSameScreen(await game.shot(g), (await natives[g]).shots[g], `${g} offline`);
      assert.deepStrictEqual(await game.missingAssets(), [], `${g}: nothing missing offline`);
    }
  } finally {
    await context.close();
  }
});
