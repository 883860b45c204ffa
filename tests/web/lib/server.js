// A static server for the built site on 127.0.0.1 (a free port unless given), with
// per-path overrides so a test can answer a request its own way (a missing or truncated
// data package), a script it may put first in index.html (a page's console for a driver
// that has none, a test's changes to the browser), and a count of the bytes it sent
// (first-visit size), and a gate that holds back or fails requests (the pack's groups).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

async function startServer(root, { port = 0 } = {}) {
  const overrides = new Map();
  const stats = { requests: [], bytes: 0 };
  let inject = null;
  let gate = null;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    let rel = decodeURIComponent(url.pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    stats.requests.push(rel);
    const count = (n) => { stats.bytes += n; };
    const override = overrides.get(rel);
    if (override) return override(req, res, path.join(root, rel), count);
    const held = gate && gate(rel);
    if (held === 'fail') { res.writeHead(404, { 'Content-Type': 'text/plain' }); return res.end('held back'); }
    if (held && typeof held.then === 'function') return held.then(() => serve(rel, req, res, count));
    serve(rel, req, res, count);
  });
  function serve(rel, req, res, count) {
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) { res.writeHead(403); return res.end(); }
    fs.readFile(file, (err, body) => {
      if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }); return res.end('not found'); }
      if (inject && rel === '/index.html') {
        const html = body.toString('utf8');
        const at = html.indexOf('<head>') + '<head>'.length;
        body = Buffer.from(html.slice(0, at) + `<script>${inject}</script>` + html.slice(at));
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
      count(body.length);
      res.end(body);
    });
  }
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    port: server.address().port,
    stats,
    // fn(req, res, file, count) answers requests for `rel` ("/salon.data").
    override(rel, fn) { overrides.set(rel, fn); },
    clearOverrides() { overrides.clear(); },
    // fn(rel) for every request not overridden: 'fail' answers 404, a promise holds the
    // answer until it settles, anything else serves the file (null: no gate).
    gate(fn) { gate = fn; },
    // Script text put first in index.html's head (null: the file as it is).
    inject(text) { inject = text; },
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startServer, TYPES };
