// The cases every engine runs alike (e2e/engine_<name>.test.js each run them in one
// engine): the visit against the native shots, the chooser and a reload keeping the
// language, the offline reload and a new build picked up without the test mode, audio
// after the first touch, the share picture, bad data and a context that stays lost. Every
// failure names the engine.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { test, before, after } = require('node:test');
const env = require('./env');
const { engineRig, CAPTURE } = require('./engines');
const { startServer } = require('./server');
const { Game } = require('./game');
const { runNative } = require('./native');
const { assertSameScreen } = require('./compare');
const { TO_DRESSUP } = require('./scripts');

const VISIT = fs.readFileSync(path.join(env.scripts, 'visit.txt'), 'utf8');
// The title, the chooser (globe button), the Arabic row (id 2), the title again in Arabic.
const PICK = 'wait 5.5\ntap 126 976\nwait 1.5\ntap 384 564\nwait 2\nshot picked\n';
const TITLE = 'wait 5.5\nshot title\n';
const ARABIC = 2;
// Done (top right), then Share once it has slid in (top left).
const SHARE = TO_DRESSUP + 'tap 665 973\nwait 1.5\ntap 65 974\nwait 2\n';
const H = 1024;  // design y grows upward, the page's downward

// ------------------------------------------------------------------ bad data
const notFound = (req, res) => { res.writeHead(404); res.end(); };
// The first half of the file, said to be the whole of it.
const truncated = (req, res, file, count) => {
  const body = fs.readFileSync(file);
  const half = body.subarray(0, body.length >> 1);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': half.length });
  count(half.length);
  res.end(half);
};
// The whole length promised, the connection cut after a third.
const cut = (req, res, file) => {
  const body = fs.readFileSync(file);
  res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
  res.write(body.subarray(0, body.length / 3 | 0), () => setTimeout(() => res.destroy(), 50));
};
const NO_WEBGL = `(function () {
  var get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind) {
    return /webgl/.test(kind) ? null : get.apply(this, arguments);
  };
})();`;
const dataBytes = () => fs.statSync(path.join(env.site, 'salon.data')).size;
const mb = (n) => (n / 1e6).toFixed(1);

const BAD = [
  { name: 'a missing data package', path: '/salon.data', answer: notFound, says: () => /The game's data could not be loaded \(HTTP 404\)/ },
  // Decimal megabytes: half of the package of the whole.
  { name: 'a truncated data package', path: '/salon.data', answer: truncated,
    says: () => new RegExp(`The game's data arrived incomplete \\(${mb(dataBytes() >> 1)} of ${mb(dataBytes())} MB\\)`) },
  { name: 'a connection cut during the data package', path: '/salon.data', answer: cut, says: () => /The game's data (stopped arriving|arrived incomplete) \(.*\)/ },
  { name: 'missing code', path: '/salon.wasm', answer: notFound, says: () => /The game's code could not be loaded \(HTTP 404\)/ },
  { name: 'a missing program script', path: '/salon.js', answer: notFound, says: () => /The game's program \(salon\.js\) could not be loaded/ },
  { name: 'a server without the game', path: '/build.json', answer: notFound, says: () => /the game is not on this server/i },
  { name: 'a browser without WebGL', init: NO_WEBGL, says: () => /WebGL is not available/ },
];

// ------------------------------------------------------------------ helpers
// A copy of the site as the next build would be: the same files under another version.
function nextBuild(dir, version) {
  fs.cpSync(env.site, dir, { recursive: true });
  const build = JSON.parse(fs.readFileSync(path.join(dir, 'build.json'), 'utf8'));
  const old = build.version;
  build.version = version;
  fs.writeFileSync(path.join(dir, 'build.json'), JSON.stringify(build));
  const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
  assert.ok(sw.includes(`'${old}'`), 'sw.js carries the build\'s version');
  fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(`'${old}'`, `'${version}'`));
  return dir;
}

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('salon-')).sort());
// Whether the cache `name` holds every file its build lists.
const complete = (page, name) => page.evaluate(async (n) => {
  if (!(await caches.has(n))) return false;
  const c = await caches.open(n);
  const b = await c.match('build.json');
  if (!b) return false;
  const files = (await b.json()).files;
  return (await Promise.all(files.map((f) => c.match(f)))).every(Boolean);
}, name);
const version = (page) => page.evaluate(() => window.Module && window.Module.salonBuild.version);

async function until(what, fn, timeout = 60000) {
  const deadline = Date.now() + timeout;
  let v;
  while (!(v = await fn())) {
    assert.ok(Date.now() < deadline, `timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  return v;
}

// Shows the page again (visibilitychange), with the page's clock `aheadMs` on; the checks
// made on being shown so far (a start or a new worker taking over counts apart).
function shown(page, aheadMs) {
  return page.evaluate((ahead) => {
    if (ahead) {
      const real = Date.now;
      Date.now = () => real.call(Date) + ahead;
    }
    document.dispatchEvent(new Event('visibilitychange'));
    return window.salonUpdateChecksShown || 0;
  }, aheadMs);
}

function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// ------------------------------------------------------------------ the table
function run(engine) {
  const rig = { r: null, server: null };
  before(async () => {
    rig.r = await engineRig();
    await rig.r.start();
    rig.server = await startServer(env.site);
  });
  after(async () => {
    if (rig.server) await rig.server.close();
    if (rig.r) await rig.r.stop();
  });

  // Each case in a browser of its own; its failures name the engine.
  function engineTest(name, fn, { init = '' } = {}) {
    test(`${engine}: ${name}`, async () => {
      rig.server.clearOverrides();
      rig.server.inject(CAPTURE + init);
      const page = await rig.r.open(engine);
      try {
        await fn(page);
      } catch (e) {
        const log = await page.logs().catch(() => null);
        const was = e.message;
        e.message = `${engine}: ${e.message}` + (log && log.lines.length ? `\n  console:\n    ${log.lines.slice(-15).join('\n    ')}` : '');
        if (typeof e.stack === 'string' && was) e.stack = e.stack.replace(was, e.message);
        throw e;
      } finally {
        await page.close();
      }
    });
  }
  const open = async (page, options = {}, server = rig.server) => {
    const game = new Game(page, page.log);
    await game.goto(server.url, options);
    return game;
  };
  const noErrors = async (page) => assert.deepStrictEqual((await page.logs()).errors, [], 'no console errors');

  engineTest('the visit shows the native player\'s screens at every shot', async (page) => {
    const nativeRun = runNative(VISIT);
    const game = await open(page);
    assert.strictEqual(game.failed, null);
    // Each screen's view reaches the page as an event (what the slow-link bench times).
    await page.evaluate(() => {
      window.__screens = [];
      window.addEventListener('salonscreen', (e) => window.__screens.push(String(e.detail)));
    });
    const frames = await game.runScript(VISIT);
    const screens = await page.evaluate(() => window.__screens);
    for (const s of ['_MainScreen', '_LevelSelection', '_Hairdesign_levelselection', '_Spaview', '_Makeupview', '_Dressupview'])
      assert.ok(screens.some((x) => x.endsWith(s)), `${engine}: a salonscreen event for ${s} (got ${screens.join(', ')})`);
    const native = await nativeRun;
    assert.strictEqual(frames, native.frames, 'the browser ran as many frames as the native player');
    const names = Object.keys(native.shots).sort();
    assert.ok(names.length >= 10, `the native player took the script's shots (${names})`);
    const rows = [];
    for (const name of names) {
      const web = name === 'last' ? await game.capture('last') : await game.shot(name);
      const m = assertSameScreen(web, native.shots[name], `${engine}: visit ${name}`);
      rows.push(`${name.padEnd(16)} ${(m.anyDiffer * 100).toFixed(2).padStart(6)} % differ, mean ${m.mean.toFixed(3)}, max ${m.max}`);
    }
    console.log(`${engine}: visit shots against the native player:\n  ${rows.join('\n  ')}`);
    assert.deepStrictEqual(await game.missingAssets(), []);
    await noErrors(page);
  });

  engineTest('a language picked in the chooser survives a reload', async (page) => {
    const dataDir = fs.mkdtempSync(path.join(rig.r.tmp, 'lang-'));
    const nativePick = await runNative(PICK, { dataDir });
    const nativeTitle = runNative(TITLE, { dataDir });
    const game = await open(page);
    assert.strictEqual(await game.settingBool('IsLocalAppLanguage'), false, 'a fresh profile has no language of its own');
    await game.runScript(PICK);
    assertSameScreen(await game.shot('picked'), nativePick.shots.picked, `${engine}: the title after the pick`);
    assert.strictEqual(await game.settingInt('MyMultiLanguageID'), ARABIC);
    assert.strictEqual((await game.settingsStored()).failing, false, 'the store took the settings');
    await game.reload();
    assert.strictEqual(await game.settingBool('IsLocalAppLanguage'), true, 'the pick was read back after the reload');
    assert.strictEqual(await game.settingInt('MyMultiLanguageID'), ARABIC);
    await game.runScript(TITLE);
    assertSameScreen(await game.shot('title'), (await nativeTitle).shots.title, `${engine}: the title after the reload`);
    await noErrors(page);
  });

  // As a family meets it (no test mode): the first visit keeps a copy; with the server
  // gone a reload plays; a new build is asked for at the next start and taken at the reload
  // after, and when the page is shown again after an hour.
  engineTest('offline after a visit; a new build is taken at the next reload', async (page) => {
    const nativeTitle = runNative(TITLE);
    let server = await startServer(env.site);
    const port = server.port;
    const servers = [server];
    const serve = async (dir) => {
      server = await startServer(dir, { port });
      server.inject(CAPTURE);
      servers.push(server);
      return server;
    };
    server.inject(CAPTURE);
    try {
      const family = { test: false, sw: true };
      const game = await open(page, family, server);
      assert.strictEqual(game.failed, null);
      await page.waitForFunction(() => window.salonOffline, null, { timeout: 90000, what: 'the offline copy' });
      const first = await version(page);
      assert.deepStrictEqual(await cacheNames(page), [`salon-${first}`]);
      assert.strictEqual(server.stats.requests.filter((r) => r === '/salon.data').length, 1, 'the data package was downloaded once');
      await server.close();

      // Offline, in the test mode (the same page from the copy): the title as natively.
      await game.goto(server.url, { sw: true });
      assert.strictEqual(game.failed, null, 'the page started without a server');
      await game.runScript(TITLE);
      assertSameScreen(await game.shot('title'), (await nativeTitle).shots.title, `${engine}: the title, offline`);

      // The next build: this start runs the old copy and asks for the new worker ...
      await serve(nextBuild(path.join(rig.r.tmp, 'next'), 'next-build'));
      await game.goto(server.url, family);
      assert.strictEqual(await version(page), first, 'the start after a new build runs the copy it has');
      await until('the new worker asked for', async () => server.stats.requests.includes('/sw.js'));
      await until('the new build\'s copy is complete', async () => complete(page, 'salon-next-build'));
      // ... and the reload after it runs the new one.
      await game.reload();
      assert.strictEqual(await version(page), 'next-build', 'the reload after the update runs the new build');

      // Shown again: within the hour no check, after it one.
      await server.close();
      await serve(nextBuild(path.join(rig.r.tmp, 'third'), 'third-build'));
      await page.waitForFunction(() => window.salonUpdateChecks, null, { what: 'the check at start' });
      assert.strictEqual(await shown(page, 0), 0, 'shown again within the hour: no check');
      assert.strictEqual(await shown(page, 3601 * 1000), 1, 'shown again after an hour: a check');
      await until('the third build\'s copy is complete', async () => complete(page, 'salon-third-build'));
      await game.reload();
      assert.strictEqual(await version(page), 'third-build');
      await noErrors(page);
    } finally {
      for (const s of servers) await s.close().catch(() => {});
    }
  });

  engineTest('the first touch starts the title music once; a hidden page pauses it', async (page) => {
    const game = await open(page);
    await game.runScript('wait 5.5\n');
    let a = await game.audio();
    assert.ok(a, 'the game has audio');
    assert.strictEqual(a.unlocked, false);
    assert.strictEqual(a.silentStarted, false);
    assert.strictEqual(a.music, 'main screen.mp3', 'the title asked for its music');
    assert.strictEqual(a.musicPlaying, false, 'nothing plays before a touch');
    assert.strictEqual(a.musicStarts + a.effectStarts, 0);

    // A touch on the curtain (no button); its end unlocks the audio.
    await page.tap(730, 620);
    await game.step(2);
    const seen = await page.inputSeen();
    if (page.input === 'touch') {
      assert.ok(seen.touchstart >= 1 && seen.touchend >= 1, `the touch arrived as touch events: ${JSON.stringify(seen)}`);
      assert.strictEqual(seen.mousedown, 0, `no mouse events stood in for the touch: ${JSON.stringify(seen)}`);
    } else {
      assert.ok(seen.mousedown >= 1, `the click arrived: ${JSON.stringify(seen)}`);
      console.log(`${engine}: its driver has no touch events; the mouse stood in (${JSON.stringify(seen)})`);
    }
    a = await until(`the music starts after the touch: ${JSON.stringify(a)}`, async () => {
      a = await game.audio();
      return a.musicPlaying && a.context === 'running';
    }, 15000).then(() => a);
    assert.strictEqual(a.unlocked, true);
    assert.strictEqual(a.silentStarted, true, 'the unlock started its silent sample');
    assert.strictEqual(a.musicStarts, 1, 'the music started once');
    assert.strictEqual(a.effectStarts, 0, 'no effect asked for before the touch is played late');

    await setHidden(page, true);
    await until('hidden: the music pauses and the audio is suspended', async () => {
      const s = await game.audio();
      return s.musicPaused && !s.musicPlaying && s.context === 'suspended';
    }, 15000);
    await setHidden(page, false);
    await until('shown: the music plays again', async () => {
      const s = await game.audio();
      return s.musicPlaying && s.context === 'running' && s.music === 'main screen.mp3';
    }, 15000);
    // Play: its button's effect plays at once now.
    await game.runScript('tap 570 154\nwait 0.5\n');
    await until('the effect of a tap plays', async () => (await game.audio()).effectStarts > 0, 15000);
    await noErrors(page);
  });

  // navigator.share is the system's sheet: where it takes files the page offers it (here a
  // stand-in that records what it was given); Save is a download in every engine.
  const SHARE_SHEET = `(function () {
    navigator.canShare = function (d) { return !!(d && d.files && d.files.length); };
    navigator.share = function (d) {
      window.__shared = { files: d.files.length, type: d.files[0].type, bytes: d.files[0].size, name: d.files[0].name };
      return Promise.resolve();
    };
  })();`;
  engineTest('the dress-up Share offers its picture to the share sheet and as a download', async (page) => {
    const nativeRun = runNative(SHARE);
    const game = await open(page);
    await page.evaluate(() => window.addEventListener('salon-share', (e) => { window.__offered = e.detail; }, { once: true }));
    await game.runScript(SHARE);
    const detail = await page.waitForFunction(() => window.__offered, null, { what: 'the picture offered' });
    assert.strictEqual(detail.name, 'Image_Save.png');
    assert.strictEqual(await page.evaluate(() => window.salonTest.shares()), 1, 'one picture offered');
    const sheet = await page.evaluate(() => ({
      shown: !document.getElementById('share').hidden,
      send: !document.getElementById('share-send').hidden,
      download: document.getElementById('share-save').getAttribute('download'),
    }));
    assert.deepStrictEqual(sheet, { shown: true, send: true, download: 'salon-picture.png' });
    const saved = await page.evaluate(async () => {
      const b = new Uint8Array(await (await fetch(document.getElementById('share-save').href)).arrayBuffer());
      let s = '';
      for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
      return btoa(s);
    });
    const bytes = Buffer.from(saved, 'base64');
    assert.strictEqual(bytes.length, detail.bytes, 'Save downloads the picture offered');
    const native = await nativeRun;
    assertSameScreen(bytes, native.saved['Image_Save.png'], `${engine}: the shared picture`);

    await page.evaluate(() => document.getElementById('share-send').click());
    const shared = await page.waitForFunction(() => window.__shared, null, { what: 'the share sheet called' });
    assert.deepStrictEqual(shared, { files: 1, type: 'image/png', bytes: detail.bytes, name: 'salon-picture.png' });
    await page.evaluate(() => document.getElementById('share-close').click());
    assert.strictEqual(await page.evaluate(() => document.getElementById('share').hidden), true, 'Close puts the picture away');
    await noErrors(page);
  }, { init: SHARE_SHEET });

  // Lost and never given back: after a grace time the page says so and offers a reload.
  engineTest('a WebGL context that stays lost is said on the page', async (page) => {
    const game = await open(page);
    await game.runScript('wait 5.5\n');
    const lost = await page.evaluate(() => {
      const ext = window.Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      if (!ext) return false;
      window.__lose = ext;
      ext.loseContext();
      return true;
    });
    assert.ok(lost, 'the engine has WEBGL_lose_context');
    await page.waitForFunction(() => window.salonTest.contextLost(), null, { what: 'the context lost' });
    assert.strictEqual(await page.evaluate(() => document.getElementById('lost').hidden), true, 'no message within the grace time');
    await page.waitForFunction(() => window.salonLost, null, { timeout: 10000, what: 'the lost message' });
    const box = await page.evaluate(() => {
      const r = document.getElementById('lost').getBoundingClientRect();
      return { hidden: document.getElementById('lost').hidden, width: r.width, text: document.getElementById('lost-text').textContent };
    });
    assert.strictEqual(box.hidden, false);
    assert.ok(box.width > 0, 'the message covers the canvas');
    assert.match(box.text, /Reloading the page brings it back/);
    // Given back after all: the message goes and the frames go on.
    await page.evaluate(() => window.__lose.restoreContext());
    await page.waitForFunction(() => !window.salonTest.contextLost() && !window.salonLost, null, { what: 'the restore' });
    assert.strictEqual(await game.step(3), 3, 'frames run again');
  });

  for (const c of BAD) {
    engineTest(`${c.name}: the page says so`, async (page) => {
      if (c.path) rig.server.override(c.path, c.answer);
      const game = await open(page);
      assert.ok(game.failed, 'the page reports a failure');
      assert.match(game.failed, c.says());
      const shownText = await page.evaluate(() => ({
        text: document.getElementById('status-text').textContent,
        visible: !document.getElementById('status').hidden && document.getElementById('status').getBoundingClientRect().width > 0,
      }));
      assert.deepStrictEqual(shownText, { text: game.failed, visible: true }, 'the message is on the page');
      const lines = (await page.logs()).errors.filter((e) => e.startsWith('page: '));
      assert.strictEqual(lines.length, 1, `one console line: ${lines}`);
    }, { init: c.init || '' });
  }
}

module.exports = { run, BAD };
