// A static server for the built site on 127.0.0.1 whose answers all pass through one
// shaped link, as a phone on a slow network receives them:
//   - rate: every response body shares one pipe of `kbps` kilobits per second, drained in
//     4 KB slices taken in turn from each response in flight (so parallel downloads split
//     the link instead of adding to it);
//   - latency: the first byte of an answer leaves one round trip after its request came in,
//     two on a connection's first request (its handshake); TCP's slow start is not modelled;
//   - as a static host serves: text, scripts, JSON and wasm gzip-compressed (level 6) when
//     the browser accepts it, pictures, sounds and the data package as they are; an ETag
//     per file and 304 for a request that has it; "Cache-Control: no-cache".
// Bounded: 32 connections at most, GET and HEAD only, paths inside the site (links
// resolved), files of at most 128 MB, kept in memory once read.
// Every answer is logged with its times (ms since the server started) and the bytes that
// crossed the link; `delivered` counts the bytes through the link so far.
//
//   const server = await startLinkServer(site, { kbps: 1600, rttMs: 150 });
//   server.url; server.log; server.delivered; await server.close();
// kbps 0 serves without shaping (latency still applies when rttMs > 0).
//
// To try the page by hand on a slow link (one line per answer on stderr, Ctrl-C stops):
//   node bench/web/link.js build-web/site [--port 8080] [--link 1600/150]
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.mp3': 'audio/mpeg',
};
// What static hosts compress: text and wasm; never what is compressed already.
const COMPRESSED = new Set(['.html', '.js', '.json', '.txt', '.wasm', '.webmanifest', '.plist', '.atlas', '.ttf', '.otf']);
const SLICE = 4096;
const MAX_FILE = 128 << 20;
const MAX_CONNECTIONS = 32;

async function startLinkServer(root, { kbps = 1600, rttMs = 150, port = 0 } = {}) {
  root = fs.realpathSync(root);
  const t0 = performance.now();
  const now = () => performance.now() - t0;
  const files = new Map();  // rel -> { body, gzip, etag, type }
  const log = [];
  const state = { delivered: 0 };

  function load(rel) {
    if (files.has(rel)) return files.get(rel);
    let file;
    try {
      file = fs.realpathSync(path.join(root, rel));
    } catch (e) {
      return null;
    }
    if (!file.startsWith(root + path.sep)) return null;
    const st = fs.statSync(file);
    if (!st.isFile() || st.size > MAX_FILE) return null;
    const body = fs.readFileSync(file);
    const ext = path.extname(file).toLowerCase();
    const entry = {
      body,
      gzip: COMPRESSED.has(ext) ? zlib.gzipSync(body, { level: 6 }) : null,
      etag: '"' + crypto.createHash('sha256').update(body).digest('hex').slice(0, 16) + '"',
      type: TYPES[ext] || 'application/octet-stream',
    };
    files.set(rel, entry);
    return entry;
  }

  // The link: responses in flight, served a slice each in turn.
  const active = [];
  let next = 0, timer = null, freeAt = 0;
  function pump() {
    timer = null;
    while (active.length) {
      const t = now();
      if (kbps > 0 && freeAt > t + 1) {
        timer = setTimeout(pump, freeAt - t);
        return;
      }
      next %= active.length;
      const s = active[next];
      const slice = s.body.subarray(s.at, Math.min(s.body.length, s.at + SLICE));
      s.at += slice.length;
      freeAt = Math.max(freeAt, t) + (kbps > 0 ? (slice.length * 8) / kbps : 0);
      state.delivered += slice.length;
      s.entry.bytes += slice.length;
      if (s.entry.first === undefined) s.entry.first = t;
      s.res.write(slice);
      if (s.at >= s.body.length) {
        active.splice(next, 1);
        s.entry.done = now();
        s.res.end();
      } else {
        next++;
      }
    }
  }
  function send(res, body, entry) {
    if (!body.length) {
      entry.done = now();
      return res.end();
    }
    const s = { res, body, at: 0, entry };
    active.push(s);
    res.on('close', () => {
      const i = active.indexOf(s);
      if (i >= 0) {
        active.splice(i, 1);
        entry.cut = true;
        entry.done = now();
      }
    });
    if (!timer) pump();
  }

  const server = http.createServer((req, res) => {
    const entry = { path: req.url, status: 0, bytes: 0, encoding: '', requested: now() };
    log.push(entry);
    const answer = (status, headers, body) => {
      entry.status = status;
      const wait = rttMs * (req.socket.salonServed++ === 0 ? 2 : 1);
      setTimeout(() => {
        if (res.destroyed) return;
        res.writeHead(status, headers);
        if (req.method === 'HEAD' || !body) {
          entry.done = now();
          return res.end();
        }
        send(res, body, entry);
      }, wait);
    };
    if (req.method !== 'GET' && req.method !== 'HEAD') return answer(405, { Allow: 'GET, HEAD' }, null);
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      return answer(400, {}, null);
    }
    if (rel.endsWith('/')) rel += 'index.html';
    entry.path = rel;
    const f = rel.includes('\0') ? null : load(path.normalize(rel).replace(/^(\.\.[/\\])+/, ''));
    if (!f) return answer(404, { 'Content-Type': 'text/plain' }, Buffer.from('not found'));
    const headers = { 'Content-Type': f.type, 'Cache-Control': 'no-cache', ETag: f.etag, Vary: 'Accept-Encoding' };
    if (req.headers['if-none-match'] === f.etag) return answer(304, headers, null);
    const gzip = f.gzip && /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    const body = gzip ? f.gzip : f.body;
    if (gzip) {
      headers['Content-Encoding'] = 'gzip';
      entry.encoding = 'gzip';
    }
    headers['Content-Length'] = body.length;
    answer(200, headers, body);
  });
  server.maxConnections = MAX_CONNECTIONS;
  server.headersTimeout = 20000;
  server.requestTimeout = 600000;
  const sockets = new Set();
  server.on('connection', (s) => {
    s.salonServed = 0;
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    log,
    get delivered() { return state.delivered; },
    now,
    async close() {
      if (timer) clearTimeout(timer);
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { startLinkServer };

if (require.main === module) {
  const args = process.argv.slice(2);
  const opt = (name, def) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
  };
  const site = args[0];
  const link = /^(\d+)\/(\d+)$/.exec(opt('--link', '1600/150'));
  const port = Number(opt('--port', '8080'));
  if (!site || site.startsWith('--') || !link || !Number.isInteger(port) || port < 1 || port > 65535) {
    console.error('usage: link.js SITE [--port N] [--link KBPS/RTT]');
    process.exit(2);
  }
  startLinkServer(site, { kbps: +link[1], rttMs: +link[2], port }).then((s) => {
    console.log(`serving ${site} at ${s.url} through ${link[1]} kbit/s, ${link[2]} ms round trips (Ctrl-C stops)`);
    let shown = 0;
    setInterval(() => {
      for (; shown < s.log.length && s.log[shown].done !== undefined; shown++) {
        const e = s.log[shown];
        console.error(`link: ${(e.done / 1000).toFixed(1)} s ${e.status} ${e.path} ${e.bytes} bytes${e.encoding ? ' gzip' : ''}`);
      }
    }, 500);
  }, (e) => {
    console.error(`link: cannot listen on 127.0.0.1:${port} (${e.message})`);
    process.exit(1);
  });
}
