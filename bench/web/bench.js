#!/usr/bin/env node
// The browser build's figures, against its targets:
//   download   wasm + JS gzip-compressed (at most 2 MiB); the whole first visit as the
//              server sends it, offline copy included (at most 18 MiB)
//   start      navigation to the first drawn frame on loopback, a fresh profile (at most
//              1.5 s) and a warm one (service worker and HTTP cache, at most 0.5 s); medians
//   frames     each screen's busiest frame of the visit in headless Chromium (at most
//              16.7 ms), frames that set a scene up (they decode and upload its pictures)
//              apart; each beside the native headless frame of the same screen measured in
//              this run (bench/web/visit_frames, llvmpipe) and their ratio
//   memory     the wasm memory after the visit: it only grows, so this is its peak (at most
//              256 MiB)
// Frames end with a one-pixel read on both sides (it waits for the drawing; WebGL's finish()
// does not); each frame's time is the lower of two replays.
//
//   node bench/web/bench.js [--runs N] [--json FILE] [--only download,start,frames]
// Needs the site (scripts/web --build-only) and the native benchmark build
// (build/bench/web/visit_frames). Exits 1 when a target is missed.
'use strict';
const path = require('path');
const fs = require('fs');
const zlib = require('zlib');
const { execFile } = require('child_process');
const lib = path.join(__dirname, '..', '..', 'tests', 'web', 'lib');
const env = require(path.join(lib, 'env'));
const { launch } = require(path.join(lib, 'browser'));
const { startServer } = require(path.join(lib, 'server'));
const { Game } = require(path.join(lib, 'game'));

const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
};
const RUNS = Math.max(1, +opt('--runs', 5));
const JSON_OUT = opt('--json', '');
const ONLY = opt('--only', 'download,start,frames').split(',');
const VISIT = path.join(env.scripts, 'visit.txt');
const NATIVE = process.env.SALON_VISIT_FRAMES || path.join(env.root, 'build', 'bench', 'web', 'visit_frames');
const MiB = 1048576;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };
const results = { targets: [] };
function target(what, value, limit, unit) {
  const ok = value <= limit;
  results.targets.push({ what, value, limit, unit, ok });
  console.log(`  ${ok ? 'ok  ' : 'MISS'} ${what}: ${value.toFixed(unit === 'MiB' ? 2 : 1)} ${unit} (at most ${limit} ${unit})`);
}

function sizes() {
  const site = env.site;
  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length;
  const raw = (f) => fs.statSync(path.join(site, f)).size;
  const code = ['salon.wasm', 'salon.js', 'salon-data.js', 'page.js'];
  const out = {};
  for (const f of [...code, 'salon.data', 'index.html', 'sw.js']) out[f] = { bytes: raw(f), gzip: gz(f) };
  results.sizes = out;
  console.log('download:');
  for (const [f, s] of Object.entries(out))
    console.log(`  ${f.padEnd(14)} ${(s.bytes / MiB).toFixed(2).padStart(6)} MiB, gzip ${(s.gzip / MiB).toFixed(2).padStart(6)} MiB`);
  target('wasm + JS, gzip', code.reduce((n, f) => n + out[f].gzip, 0) / MiB, 2, 'MiB');
}

async function firstVisit(browser, server) {
  server.stats.bytes = 0;
  server.stats.requests.length = 0;
  const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, server.url, { test: false, sw: true });
  if (game.failed) throw new Error(game.failed);
  await game.page.waitForFunction(() => window.salonOffline, null, { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 500));
  const bytes = server.stats.bytes;
  results.firstVisit = { bytes, requests: server.stats.requests.length };
  target(`first visit, offline copy included (${server.stats.requests.length} requests)`, bytes / MiB, 18, 'MiB');
  await context.close();
}

async function startTimes(browser, server) {
  const cold = [], warm = [];
  for (let i = 0; i < RUNS; i++) {
    const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
    const page = await context.newPage();
    const once = async () => {
      await page.goto(Game.url(server.url, { test: false, sw: true }));
      await page.waitForFunction(() => window.salonFirstFrameMs || window.salonFailed, null, { timeout: 30000 });
      return page.evaluate(() => window.salonFirstFrameMs);
    };
    cold.push(await once());
    await page.waitForFunction(() => window.salonOffline, null, { timeout: 60000 });
    warm.push(await once());
    await context.close();
  }
  results.start = { cold, warm };
  console.log(`start (navigation to the first drawn frame, ${RUNS} runs):`);
  console.log(`  cold: ${cold.map((x) => x.toFixed(0)).join(' ')} ms; warm: ${warm.map((x) => x.toFixed(0)).join(' ')} ms`);
  target('first frame, fresh profile (median)', median(cold), 1500, 'ms');
  target('first frame, warm (median)', median(warm), 500, 'ms');
}

// Per-frame times of one replay in the browser: {ms, loads, shots: {name: frame}, memory}.
async function webFrames(browser, server, script) {
  const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, server.url);
  await game.page.evaluate(() => window.salonTest.timing(true));
  await game.runScript(script);
  const out = await game.page.evaluate(() => ({
    ms: window.salonTest.frameMs, loads: window.salonTest.frameLoads,
    shots: window.salonTest.shotFrames, memory: window.salonTest.memoryBytes(),
  }));
  await context.close();
  return out;
}

function nativeFrames() {
  return new Promise((resolve, reject) => {
    execFile(NATIVE, [VISIT, '--lang', 'en', '--seed', '1'], { maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
      if (err) return reject(new Error(`${NATIVE}: ${err.message}\n${stderr}`));
      const out = { ms: [], loads: [], shots: {} };
      for (const line of stdout.split('\n')) {
        const f = line.split(' ');
        if (f[0] === 'frame') { out.ms.push(+f[2]); out.loads.push(+f[3]); }
        if (f[0] === 'shot') out.shots[f[1]] = +f[2];
      }
      resolve(out);
    });
  });
}

// The lower time of each frame over the replays, and whether any replay loaded in it.
function merge(runs) {
  const n = Math.min(...runs.map((r) => r.ms.length));
  const ms = [], loads = [];
  for (let i = 0; i < n; i++) {
    ms.push(Math.min(...runs.map((r) => r.ms[i])));
    loads.push(runs.some((r) => r.loads[i]) ? 1 : 0);
  }
  return { ms, loads, shots: runs[0].shots };
}

// Screens: the frames up to each shot of the script since the one before. Frames are
// numbered from 1 (ms[i] is frame i + 1); the shot's own frame is left out (the browser
// reads and encodes its picture in it).
function screens(run) {
  const names = Object.keys(run.shots).sort((a, b) => run.shots[a] - run.shots[b]);
  const out = {};
  let from = 0;
  for (const name of names) {
    const to = run.shots[name] - 1;
    let steady = 0, setup = 0, at = 0;
    const all = [];
    for (let i = from; i < to && i < run.ms.length; i++) {
      if (run.loads[i]) {
        setup = Math.max(setup, run.ms[i]);
      } else {
        all.push(run.ms[i]);
        if (run.ms[i] > steady) { steady = run.ms[i]; at = i + 1; }
      }
    }
    all.sort((a, b) => a - b);
    const p = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(all.length * q))] : 0);
    out[name] = { steady, at, median: p(0.5), p95: p(0.95), setup, frames: to - from };
    from = to + 1;
  }
  return out;
}

async function frames(browser, server) {
  const script = fs.readFileSync(VISIT, 'utf8');
  const native = [await nativeFrames(), await nativeFrames()];
  const web = [await webFrames(browser, server, script), await webFrames(browser, server, script)];
  const mw = merge(web), mn = merge(native);
  if (process.env.SALON_BENCH_FRAMES) fs.writeFileSync(process.env.SALON_BENCH_FRAMES, JSON.stringify({ web: mw, native: mn }));
  const w = screens(mw), n = screens(mn);
  results.frames = { web: w, native: n };
  console.log('frames (the busiest of each screen; set-up frames apart), browser against native:');
  console.log('  screen           frames | busiest: browser (frame)  native  ratio | median: browser native | p95: browser native | set-up: browser native');
  let worst = 0;
  const f = (x, w) => x.toFixed(1).padStart(w);
  for (const name of Object.keys(w)) {
    const a = w[name], b = n[name] || { steady: NaN, median: NaN, p95: NaN, setup: NaN };
    worst = Math.max(worst, a.steady);
    console.log(`  ${name.padEnd(16)} ${String(a.frames).padStart(6)} | ${f(a.steady, 16)} (${String(a.at).padStart(4)}) ${f(b.steady, 7)} ` +
                `${(a.steady / b.steady).toFixed(2).padStart(6)} | ${f(a.median, 15)} ${f(b.median, 6)} | ${f(a.p95, 12)} ${f(b.p95, 6)} | ` +
                `${f(a.setup, 15)} ${f(b.setup, 6)}`);
  }
  target('busiest frame of any screen in Chromium', worst, 16.7, 'ms');
  const memory = Math.max(...web.map((r) => r.memory)) / MiB;
  results.memory = memory;
  console.log('memory:');
  target('wasm memory after the visit (its peak)', memory, 256, 'MiB');
}

(async () => {
  const server = await startServer(env.site);
  const browser = await launch();
  try {
    if (ONLY.includes('download')) {
      sizes();
      await firstVisit(browser, server);
    }
    if (ONLY.includes('start')) await startTimes(browser, server);
    if (ONLY.includes('frames')) await frames(browser, server);
  } finally {
    await browser.close();
    await server.close();
  }
  if (JSON_OUT) fs.writeFileSync(JSON_OUT, JSON.stringify(results, null, 1));
  const missed = results.targets.filter((t) => !t.ok);
  console.log(missed.length ? `${missed.length} target(s) missed` : 'every target met');
  process.exit(missed.length ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(2);
});
