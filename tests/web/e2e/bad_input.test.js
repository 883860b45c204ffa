// What the page says when the game cannot start: a missing or truncated data package, a
// connection cut in the middle of it, missing code, no WebGL, a wrong address. Each is a
// message on the page (and one console line), never a blank page or a wait without end.
'use strict';
const assert = require('assert');
const fs = require('fs');
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');

const t = siteAndBrowser();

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
const noWebGL = () => {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : get.call(this, kind, ...rest);
  };
};

const CASES = [
  { name: 'a missing data package', path: '/salon.data', answer: notFound, says: /The game's data could not be loaded \(HTTP 404\)/ },
  { name: 'a truncated data package', path: '/salon.data', answer: truncated, says: /The game's data arrived incomplete \([\d.]+ of [\d.]+ MB\)/ },
  { name: 'a connection cut during the data package', path: '/salon.data', answer: cut, says: /The game's data stopped arriving \(.*\)/ },
  { name: 'missing code', path: '/salon.wasm', answer: notFound, says: /The game's code could not be loaded \(HTTP 404\)/ },
  { name: 'a missing program script', path: '/salon.js', answer: notFound, says: /The game's program \(salon\.js\) could not be loaded/ },
  { name: 'a server without the game', path: '/build.json', answer: notFound, says: /the game is not on this server/i },
  { name: 'a browser without WebGL', init: noWebGL, says: /WebGL is not available/ },
];

for (const c of CASES) {
  test(`${c.name}: the page says so`, async () => {
    t.server.clearOverrides();
    if (c.path) t.server.override(c.path, c.answer);
    const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
    if (c.init) await context.addInitScript(c.init);
    const game = await Game.open(context, t.server.url);
    assert.ok(game.failed, 'the page reports a failure');
    assert.match(game.failed, c.says);
    console.log(`  ${c.name}: ${game.failed}`);
    const shown = await game.page.textContent('#status-text');
    assert.strictEqual(shown, game.failed, 'the message is on the page');
    assert.ok(await game.page.isVisible('#status'), 'and visible');
    assert.strictEqual(game.log.errors.filter((e) => e.startsWith('page: ')).length, 1, `one console line: ${game.log.errors}`);
    await context.close();
  });
}
