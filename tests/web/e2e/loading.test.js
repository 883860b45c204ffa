// The loading screen on a slow connection: after 20 s a note says so under the progress,
// which goes on counting in decimal megabytes what the title needs; once the game runs
// both go. A groups' manifest that does not arrive whole is said on the page.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const env = require('../lib/env');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');

const t = siteAndBrowser();

test('a slow download: the note joins the progress, which keeps counting', async () => {
  let release, finish;
  const released = new Promise((r) => { release = r; });
  const finished = new Promise((r) => { finish = r; });
  let asked;
  const started = new Promise((r) => { asked = r; });
  // A third of the data package at once, a third more and the rest when the test says.
  t.server.override('/salon.data', (req, res, file, count) => {
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    const third = body.length / 3 | 0;
    res.write(body.subarray(0, third), () => asked(body.length));
    released.then(() => res.write(body.subarray(third, 2 * third)));
    finished.then(() => { count(body.length); res.end(body.subarray(2 * third)); });
  });
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const page = await context.newPage();
  await page.clock.install();
  await page.goto(Game.url(t.server.url, { lang: 'de' }));
  const total = await started;
  const status = () => page.evaluate(() => ({
    text: document.getElementById('status-text').textContent,
    note: document.getElementById('status-note').hidden ? null : document.getElementById('status-note').textContent,
  }));
  await page.waitForFunction(() => /Loading… [\d.]+ of/.test(document.getElementById('status-text').textContent));
  assert.strictEqual((await status()).note, null, 'no note before 20 s');
  await page.clock.runFor(21000);
  let s = await status();
  assert.match(s.note || '', /A slow connection takes a while/);
  const before = s.text;
  // More arrives: the progress moves on, the note stays beside it.
  release();
  // What the title needs: the code, the data package, the groups' manifest and the title's
  // words in the device's language, never the rest of the pack.
  const size = (f) => fs.statSync(path.join(env.site, f)).size;
  const wasm = size('salon.wasm'), index = size('groups.json');
  const words = JSON.parse(fs.readFileSync(path.join(env.site, 'groups.json'), 'utf8')).languages.de.bytes;
  const mb = (n) => (n / 1e6).toFixed(1);
  const expected = `Loading… ${mb(wasm + index + 2 * (total / 3 | 0))} of ${mb(wasm + index + total + words)} MB`;
  await page.waitForFunction((w) => document.getElementById('status-text').textContent === w, expected, { timeout: 10000 })
    .catch(async () => assert.fail(`the progress did not reach "${expected}": ${(await status()).text} (before: ${before})`));
  s = await status();
  assert.match(s.note || '', /A slow connection takes a while/, 'the note stays while the progress moves');
  finish();
  await page.clock.resume();
  await page.waitForFunction(() => window.salonReady || window.salonFailed, null, { timeout: 60000 });
  assert.strictEqual(await page.evaluate(() => window.salonFailed || null), null);
  assert.deepStrictEqual(await page.evaluate(() => [document.getElementById('status').hidden, document.getElementById('status-note').hidden]), [true, true]);
  t.server.clearOverrides();
  await context.close();
});

test('the groups\' manifest missing or cut: the page says so, as for the data package', async () => {
  const answers = [
    ['missing', (req, res) => { res.writeHead(404, { 'Content-Type': 'text/plain' }); res.end('no'); }, /The game's index could not be loaded \(HTTP 404\)/],
    ['cut', (req, res, file) => {
      const body = fs.readFileSync(file);
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': body.length });
      res.end(body.subarray(0, body.length >> 1));
    }, /The game's index (arrived incomplete|stopped arriving)/],
  ];
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  try {
    for (const [what, answer, says] of answers) {
      t.server.override('/groups.json', answer);
      const page = await context.newPage();
      await page.goto(Game.url(t.server.url));
      await page.waitForFunction(() => window.salonReady || window.salonFailed, null, { timeout: 60000 });
      assert.match(await page.evaluate(() => window.salonFailed || ''), says, what);
      await page.close();
    }
  } finally {
    t.server.clearOverrides();
    await context.close();
  }
});
