// The offline copy: once the game has run, a reload with the server gone plays from the
// service worker's cache; a new build (a new sw.js) replaces the old cache.
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');
const env = require('../lib/env');
const { siteAndBrowser } = require('../lib/setup');
const { startServer } = require('../lib/server');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');

const t = siteAndBrowser({ server: false });  // this file starts and stops its own

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('salon-')).sort());

// A copy of the site as the next build would be: the same files under another version.
function nextBuild(version) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-site-'));
  fs.cpSync(env.site, dir, { recursive: true });
  const build = JSON.parse(fs.readFileSync(path.join(dir, 'build.json'), 'utf8'));
  const old = build.version;
  build.version = version;
  fs.writeFileSync(path.join(dir, 'build.json'), JSON.stringify(build));
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  assert.ok(sw.includes(`'${old}'`), 'sw.js carries the build\'s version');
  fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(`'${old}'`, `'${version}'`));
  return { dir, old };
}

test('a reload with the server stopped plays; a new build replaces the old copy', async () => {
  const native = runNative('wait 5.5\nshot title\n');
  let server = await startServer(env.site);
  const port = server.port;
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, server.url, { sw: true });
  assert.strictEqual(game.failed, null);
  await game.page.waitForFunction(() => window.salonOffline, null, { timeout: 60000 });
  const version = JSON.parse(fs.readFileSync(path.join(env.site, 'build.json'), 'utf8')).version;
  assert.deepStrictEqual(await cacheNames(game.page), [`salon-${version}`]);
  const downloaded = server.stats.requests.filter((r) => r === '/salon.data').length;
  assert.strictEqual(downloaded, 1, 'the data package was downloaded once (the page hands it to the cache)');
  await server.close();

  await game.reload();
  assert.strictEqual(game.failed, null, 'the page started without a server');
  await game.runScript('wait 5.5\nshot title\n');
  assertSameScreen(await game.shot('title'), (await native).shots.title, 'the title, offline');

  // The next build on the same address: the old copy serves this load, the new worker
  // installs beside it, takes over and removes the old cache.
  const next = nextBuild('next-build');
  server = await startServer(next.dir, { port });
  await game.reload();
  const deadline = Date.now() + 60000;
  let names;
  while ((names = await cacheNames(game.page)).join() !== 'salon-next-build') {
    assert.ok(Date.now() < deadline, `the new build's copy did not replace the old one: ${names}`);
    await new Promise((r) => setTimeout(r, 250));
  }
  await game.reload();
  assert.strictEqual(await game.page.evaluate(() => window.Module.salonBuild.version), 'next-build',
    'the reload after the update runs the new build');
  assert.deepStrictEqual(game.log.errors, []);
  await context.close();
  await server.close();
  fs.rmSync(next.dir, { recursive: true, force: true });
});
