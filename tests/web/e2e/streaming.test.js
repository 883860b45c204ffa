// The pack streamed group by group (?stream=1: the frames run while the groups come in):
// the title draws before the activities' files are asked for, with its words in the
// language shown only; a tile whose group is late waits and then opens, one tapped while a
// large group streams goes first; a failing group is tried again while the rest plays, and
// a store that keeps nothing leaves the game to the network;
// after one streamed visit every activity opens offline, and a new build fetches only
// what changed.
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const env = require('../lib/env');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');
const { TO_SPA, TO_DRESSUP } = require('../lib/scripts');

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

// The title's words, fetched before the start: the device language's, the game's own
// reading of its code (an alias, a language the pack has none of: English), or the pick
// kept in the settings, which wins.
const LANGUAGES = manifest.languages;
const WORDS = new Set(Object.values(LANGUAGES).flatMap((l) => l.files.map((f) => '/pack/' + f.name)));
const wordsOf = (code) => LANGUAGES[code].files.map((f) => '/pack/' + f.name).sort();

// The settings file as the engine writes it (engine/io/settings.cpp), holding a kept pick.
function keptLanguage(id) {
  const body = `b 1 IsLocalAppLanguage\ni ${id} MyMultiLanguageID\n`;
  const crc = zlib.crc32(Buffer.from(body)).toString(16).padStart(8, '0');
  return `salon-settings 1 2 ${Buffer.byteLength(body)} ${crc}\n${body}`;
}

test('before the title: its words in the language shown, and no activity file', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const cases = [
    { lang: 'de', words: 'de', shot: true },
    { lang: 'iw', words: 'he' },  // a device's old code of a listed language
    { lang: 'yi', words: 'en' },  // a language the game does not list
    { lang: 'en', kept: 'fr', words: 'fr', shot: true },
  ];
  const natives = Object.fromEntries(cases.filter((c) => c.shot).map((c) => [c.words, runNative('wait 5.5\nshot title\n', { lang: c.words })]));
  // Everything of pack/ is held back but the title's words.
  t.server.gate((rel) => (rel.startsWith('/pack/') && !WORDS.has(rel) ? held : null));
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  try {
    for (const c of cases) {
      if (c.kept) {
        // A first start keeps the pick in the browser's store, as the chooser does.
        const first = await Game.open(context, t.server.url, { lang: c.lang, query: { stream: '1' } });
        await first.page.evaluate(async (text) => {
          window.Module.FS.writeFile(window.Module.salonStorage.dir + '/settings.txt', text);
          window.Module.salonStorage.sync();
        }, keptLanguage(LANGUAGES[c.kept].id));
        await first.settingsStored();
        await first.page.close();
      }
      t.server.stats.requests.length = 0;
      const game = await Game.open(context, t.server.url, { lang: c.lang, query: { stream: '1' } });
      assert.strictEqual(game.failed, null, c.lang);
      const words = t.server.stats.requests.filter((r) => WORDS.has(r)).sort();
      assert.deepStrictEqual(words, wordsOf(c.words), `${c.lang}${c.kept ? ' kept ' + c.kept : ''}: the words fetched`);
      assert.strictEqual(await game.page.evaluate(() => window.salonTest.titleWords()), c.words);
      if (c.shot) {
        await game.runScript('wait 5.5\nshot title\n');
        assertSameScreen(await game.shot('title'), (await natives[c.words]).shots.title, `the title in ${c.words}`);
      }
      const activityFiles = new Set(ACTIVITIES.flatMap((g) => [...filesOf(g)]));
      assert.deepStrictEqual(t.server.stats.requests.filter((r) => activityFiles.has(r)), [], 'no file of an activity before the title');
      assert.ok(t.server.stats.requests.some((r) => r.startsWith('/pack/') && !WORDS.has(r)), 'the next group is on its way');
      assert.ok(!game.log.warnings.some((w) => /title's words/.test(w)), game.log.warnings.join('\n'));
      await game.page.close();
    }
  } finally {
    release();
    t.server.gate(null);
    await context.close();
  }
});

test('title words that cannot be fetched: the title still starts, with one warning', async () => {
  const de = new Set(wordsOf('de'));
  t.server.gate((rel) => (de.has(rel) ? 'fail' : null));
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  try {
    const game = await Game.open(context, t.server.url, { lang: 'de', query: { stream: '1' } });
    assert.strictEqual(game.failed, null);
    await game.runScript('wait 5.5\nshot title\n');
    assert.ok(await game.shot('title'), 'the title runs');
    const warned = game.log.warnings.filter((w) => /title's words in de could not be fetched/.test(w));
    assert.strictEqual(warned.length, 1, game.log.warnings.join('\n'));
  } finally {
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

test('a browser store that refuses the files: the game plays from the network, with one warning', async () => {
  const native = runNative(TO_SPA + 'shot spa\n');
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  // The page's cache takes nothing, as a full store would answer.
  await context.addInitScript(() => {
    if (!window.Cache) return;
    window.Cache.prototype.put = () => Promise.reject(new DOMException('the quota is full', 'QuotaExceededError'));
  });
  try {
    const game = await Game.open(context, t.server.url, { sw: true, query: { stream: '1' } });
    assert.strictEqual(game.failed, null);
    await game.load(TO_SPA + 'shot spa\n');
    await stepUntil(game, () => window.salonTest.finished(), 3000, 'the spa with a store that keeps nothing');
    assertSameScreen(await game.shot('spa'), (await native).shots.spa, 'the spa from the network');
    await stepUntil(game, () => window.salonTest.groups().includes('makeup'), 60 * 60, 'more groups in after the spa');
    const warned = game.log.warnings.filter((w) => /does not keep the game's files/.test(w));
    assert.strictEqual(warned.length, 1, `one warning: ${game.log.warnings.join('\n')}`);
    assert.deepStrictEqual(await game.missingAssets(), []);
  } finally {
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

test('a tile tapped while a large group streams opens after its own group, and the large one resumes', async () => {
  // The makeup (a large group nobody waits for) is under way, its first files held, when
  // the dress-up's tile is tapped: the dress-up's files go at once, makeup's files in
  // flight finish, no new one starts until the dress-up is in, and none is fetched twice.
  const makeup = filesOf('makeup');
  const dress = filesOf('dress-up');
  let release;
  const held = new Promise((r) => { release = r; });
  t.server.gate((rel) => (makeup.has(rel) ? held : null));
  t.server.stats.requests.length = 0;
  const native = runNative(TO_DRESSUP + 'shot dress-up\n');
  const { context, game } = await open({ query: { stream: '1' } });
  try {
    await game.load('wait 5.5\ntap 570 154\nwait 4\n');
    const log = t.server.stats.requests;
    await stepUntil(game, (n) => window.salonTest.finished() && window.salonTest.groups().length >= n, 3000,
      'the selection, and every group before the makeup in', STREAMED.indexOf('makeup'));
    for (let i = 0; i < 600 && !log.some((r) => makeup.has(r)); i++) await game.step(1);
    assert.ok(log.some((r) => makeup.has(r)), 'the makeup is under way');
    assert.ok(!(await game.page.evaluate(() => window.salonTest.groups())).includes('dress-up'));
    // The tap, then a second of frames; the tile's burst lasts 1.5 s, so with the frames
    // held until the dress-up is in, the scene changes when it does natively.
    await game.load('tap 523 230\nwait 6\nshot dress-up\n');
    for (let i = 0; i < 60; i++) await game.step(1);
    await game.page.waitForFunction(() => window.Module.salonGroups.fetched.includes('dress-up'), null, { timeout: 60000 })
      .catch(() => assert.fail('the dress-up did not come in while the makeup was held'));
    const makeupBefore = log.filter((r) => makeup.has(r)).length;
    const inFlight = await game.page.evaluate(() => window.Module.salonGroups.parallel);
    assert.ok(makeupBefore <= inFlight, `only the makeup's files in flight were asked for (${makeupBefore} of ${makeup.size})`);
    assert.deepStrictEqual([...dress].filter((f) => !log.includes(f)), [], 'every dress-up file asked for');
    while (!(await game.page.evaluate(() => window.salonTest.done()))) await game.step(30);
    assertSameScreen(await game.shot('dress-up'), (await native).shots['dress-up'], 'the dress-up opened before the makeup came in');
    release();
    await stepUntil(game, () => window.salonTest.groups().includes('makeup'), 60 * 60, 'the makeup resumed and in');
    const asked = log.filter((r) => makeup.has(r));
    assert.strictEqual(asked.length, makeup.size, 'each makeup file asked for once');
    const lastDress = Math.max(...[...dress].map((f) => log.indexOf(f)));
    assert.ok(log.findIndex((r, i) => makeup.has(r) && asked.indexOf(r) >= makeupBefore) > lastDress,
      'the makeup resumed after the dress-up');
    assert.deepStrictEqual(await game.missingAssets(), []);
  } finally {
    release();
    t.server.gate(null);
    await context.close();
  }
});

test('a new build fetches only the files that changed, and its worker drops the dropped ones', async () => {
  const { startServer } = require('../lib/server');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-next-'));
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  let server = await startServer(env.site);
  const url = (f) => new URL('pack/' + f.name.split('/').map(encodeURIComponent).join('/') + '?v=' + f.sha256.slice(0, 16), server.url).href;
  const cached = (page) => page.evaluate(async () => (await (await caches.open('salon.groups')).keys()).map((r) => r.url));
  try {
    const game = await Game.open(context, server.url, { sw: true, query: { stream: '1' } });
    assert.strictEqual(game.failed, null);
    await stepUntil(game, (n) => window.salonTest.groups().length >= n, 60 * 120, 'every group streamed', STREAMED.length);
    const all = manifest.groups.filter((g) => STREAMED.includes(g.name)).flatMap((g) => g.files);
    await game.page.waitForFunction(async (n) => window.salonOffline && (await (await caches.open('salon.groups')).keys()).length >= n,
      all.length, { timeout: 60000, polling: 250 });

    // The next build: one file of the chooser's group changed, another dropped.
    const site = path.join(work, 'site');
    fs.cpSync(env.site, site, { recursive: true });
    const next = JSON.parse(JSON.stringify(manifest));
    const group = next.groups.find((g) => g.name === 'language');
    const changed = group.files[0];
    const dropped = group.files.splice(1, 1)[0];
    const before = { ...changed };
    const file = path.join(site, 'pack', changed.name);
    fs.appendFileSync(file, Buffer.from('next build'));
    const bytes = fs.readFileSync(file);
    changed.bytes = bytes.length;
    changed.sha256 = crypto.createHash('sha256').update(bytes).digest('hex');
    fs.rmSync(path.join(site, 'pack', dropped.name));
    fs.writeFileSync(path.join(site, 'groups.json'), JSON.stringify(next));
    const build = JSON.parse(fs.readFileSync(path.join(site, 'build.json'), 'utf8'));
    const old = build.version;
    build.version = 'next-build';
    build.groups.bytes = fs.statSync(path.join(site, 'groups.json')).size;
    fs.writeFileSync(path.join(site, 'build.json'), JSON.stringify(build));
    const sw = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(site, 'sw.js'), sw.replace(`'${old}'`, "'next-build'"));

    const port = server.port;
    await server.close();
    server = await startServer(site, { port });
    // This start runs the copy it has and fetches the next build; the reload runs it.
    await game.goto(server.url, { sw: true });
    await game.page.waitForFunction(async () => {
      const c = await caches.open('salon-next-build');
      return !!(await c.match('salon-complete'));
    }, null, { timeout: 60000, polling: 250 });
    await game.goto(server.url, { sw: true });
    assert.strictEqual(game.failed, null, 'the reload after the update starts');
    assert.strictEqual(await game.page.evaluate(() => window.Module.salonBuild.version), 'next-build');
    const inNow = await game.page.evaluate(() => window.salonTest.groups());
    assert.ok(inNow.includes('language'), `the changed group is in: ${inNow}`);
    const packAsked = [...new Set(server.stats.requests.filter((r) => r.startsWith('/pack/')))];
    assert.deepStrictEqual(packAsked, ['/pack/' + changed.name], 'only the changed file came from the server');
    await game.page.waitForFunction(async (gone) => {
      const keys = (await (await caches.open('salon.groups')).keys()).map((r) => r.url);
      return gone.every((u) => !keys.includes(u));
    }, [url(dropped), url(before)], { timeout: 60000, polling: 250 })
      .catch(async () => assert.fail(`the dropped and the replaced file are still kept: ${(await cached(game.page)).filter((u) => u === url(dropped) || u === url(before))}`));
    assert.ok((await cached(game.page)).includes(url(changed)), 'the changed file is kept');
  } finally {
    await context.close();
    await server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
