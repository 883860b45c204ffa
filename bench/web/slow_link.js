#!/usr/bin/env node
// The browser build over a phone's slow link: the site served through one shaped link
// (bench/web/link.js: gzip as a static host serves, one round trip per request), a fresh
// Chromium profile each time, and the times a child waits:
//   title bytes    bytes through the link before the title screen is built (at most 1.5 MB)
//   title          navigation to the title screen built (at most 10 s)
//   selection      a touch on Play to the activity selection built (at most 6 s, of which
//                  the game's own button animation and fade take about 1 s)
//   activities     each activity's tile tapped to its screen built (at most 6 s), in tile
//                  order, back to the selection between them
//   first visit    every byte through the link until every group has streamed and the
//                  offline copy is complete (at most 10 MB)
//   entry frame    the longest frame (requestAnimationFrame to the next) in the 2.5 s after
//                  each screen is built (at most 33 ms)
// "Built" is the screen's analytics call (made as the screen's layer is made, before its fade
// in), which the page raises as a "salonscreen" event at every log level; the page runs at
// its default log level, as a child's does.
//
//   node bench/web/slow_link.js [--link KBPS/RTT,...] [--json FILE]
//     --link  the links to try, kilobits per second / round trip in ms (default
//             1600/150,400/400: a mobile profile and a poor 3G)
// Needs the site (scripts/web --build-only). Exits 1 when a target is missed, 2 on a failure.
'use strict';
const fs = require('fs');
const path = require('path');
const lib = path.join(__dirname, '..', '..', 'tests', 'web', 'lib');
const env = require(path.join(lib, 'env'));
const { launch } = require(path.join(lib, 'browser'));
const { Game } = require(path.join(lib, 'game'));
const { startLinkServer } = require('./link');

const args = process.argv.slice(2);
const opt = (name, def) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
};
const LINKS = opt('--link', '1600/150,400/400').split(',').map((s) => {
  const m = /^(\d+)\/(\d+)$/.exec(s.trim());
  if (!m) throw new Error(`--link takes KBPS/RTT, not ${s}`);
  return { kbps: +m[1], rttMs: +m[2] };
});
const JSON_OUT = opt('--json', '');
const MB = 1048576;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Screens by the name the game gives its analytics; taps in design coordinates (y up).
const SCREEN = {
  title: '_MainScreen', selection: '_LevelSelection', 'hair-styles': '_Hairdesign_levelselection',
  'face-spa': '_Spaview', makeup: '_Makeupview', 'dress-up': '_Dressupview',
};
const TILES = [
  ['hair-styles', 238, 600], ['face-spa', 528, 592], ['makeup', 251, 230], ['dress-up', 523, 230],
];

// The groups a first visit streams: all but the title's (in the data package).
const MANIFEST = JSON.parse(fs.readFileSync(path.join(env.site, 'groups.json'), 'utf8'));
const SHIPPED = new Set([...(MANIFEST.screens.splash || []), ...(MANIFEST.screens.title || [])]);
const STREAMED = MANIFEST.groups.map((g) => g.name).filter((n) => !SHIPPED.has(n));

const results = { links: [] };
let missed = 0;
function target(what, value, limit, unit) {
  const ok = value <= limit;
  if (!ok) missed++;
  const shown = unit === 'MB' ? value.toFixed(2) : unit === 's' ? value.toFixed(1) : value.toFixed(0);
  console.log(`  ${ok ? 'ok  ' : 'MISS'} ${what}: ${shown} ${unit} (at most ${limit} ${unit})`);
  return { what, value, limit, unit, ok };
}

async function visit(browser, link) {
  const server = await startLinkServer(env.site, link);
  const context = await browser.newContext({ viewport: { width: 768, height: 1024 } });
  // Every animation frame's time, and the page's own time of each screen's mark (its
  // "salonscreen" event), also said on the console for this side to hear at once.
  await context.addInitScript(() => {
    window.salonFrameTimes = [];
    window.salonMarks = [];
    const tick = (t) => { window.salonFrameTimes.push(t); requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.addEventListener('salonscreen', (e) => {
      const text = 'screen: ' + e.detail;
      window.salonMarks.push([performance.now(), text]);
      console.log(text);
    });
  });
  const page = await context.newPage();
  const marks = [];  // {screen, t (ms since navigation), bytes, pageMs}
  const waiting = [];
  let start = 0;
  page.on('console', (m) => {
    const text = m.text();
    if (!text.startsWith('screen: ')) return;
    for (const [screen, tail] of Object.entries(SCREEN))
      if (text.endsWith(tail)) {
        marks.push({ screen, t: performance.now() - start, bytes: server.delivered });
        for (const w of waiting.splice(0)) w();
      }
  });
  const mark = async (screen, after, timeoutMs) => {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const m = marks.find((x) => x.screen === screen && x.t >= after);
      if (m) return m;
      if (performance.now() > deadline) throw new Error(`${screen} not built within ${timeoutMs / 1000} s`);
      await Promise.race([new Promise((r) => waiting.push(r)), sleep(250)]);
    }
  };
  const tap = async (x, y) => {
    await page.mouse.click(x, 1024 - y);
    return performance.now() - start;
  };
  // The slowest link needs minutes for today's 17 MB.
  const patience = Math.max(60000, (40 * MB * 8) / link.kbps);
  try {
    start = performance.now();
    await page.goto(Game.url(server.url, { test: false, sw: true }), { timeout: patience });
    const title = await mark('title', 0, patience);
    await sleep(3700);  // the title takes touches after 3.5 s
    const play = await tap(570, 154);
    const selection = await mark('selection', play, patience);
    const tiles = [];
    for (const [screen, x, y] of TILES) {
      const back = marks.filter((m) => m.screen === 'selection').pop();
      await sleep(Math.max(0, back.t + 2300 - (performance.now() - start)));  // the selection takes touches after 2 s
      const tapped = await tap(x, y);
      const built = await mark(screen, tapped, patience);
      tiles.push({ screen, ms: built.t - tapped });
      await sleep(3000);
      // Back, again while the screen has not left: a screen may let Back pass unheard while
      // it is busy (an intro, a popup), and the walk must go on.
      for (let tries = 1; ; tries++) {
        await page.keyboard.press('Escape');
        try {
          await mark('selection', built.t, tries < 5 ? 6000 : patience);
          break;
        } catch (e) {
          if (tries >= 5) throw e;
        }
      }
    }
    // Every group streamed (the page's transport lists each one it fetched), then the
    // offline copy of the build's files.
    await page.waitForFunction((names) => window.salonFailed ||
      (window.Module && window.Module.salonGroups && names.every((n) => window.Module.salonGroups.fetched.includes(n))),
    STREAMED, { timeout: patience, polling: 500 });
    const streamedMs = performance.now() - start;
    await page.waitForFunction(() => window.salonOffline || window.salonFailed, null, { timeout: patience, polling: 500 });
    await sleep(1000);
    const { frames, pageMarks } = await page.evaluate(() => ({ frames: window.salonFrameTimes, pageMarks: window.salonMarks }));
    const entry = {};
    for (const [at, text] of pageMarks) {
      const screen = Object.keys(SCREEN).find((k) => text.endsWith(SCREEN[k]));
      if (!screen) continue;
      let worst = 0;
      for (let i = 1; i < frames.length; i++)
        if (frames[i] >= at && frames[i] <= at + 2500) worst = Math.max(worst, frames[i] - frames[i - 1]);
      entry[screen] = Math.max(entry[screen] || 0, worst);
    }
    // Navigation to the title on the page's clock (from the navigation's start).
    const titleAt = pageMarks.find(([, text]) => text.endsWith(SCREEN.title));
    return {
      link, titleBytes: title.bytes, titleMs: titleAt ? titleAt[0] : title.t, selectionMs: selection.t - play, tiles, streamedMs,
      totalBytes: server.delivered, requests: server.log.length, entryFrames: entry,
      log: server.log,
    };
  } finally {
    await context.close();
    await server.close();
  }
}

(async () => {
  const browser = await launch();
  try {
    for (const link of LINKS) {
      console.log(`link ${link.kbps} kbit/s, ${link.rttMs} ms round trips (fresh profile, gzip as a static host serves):`);
      const r = await visit(browser, link);
      const t = [];
      t.push(target('bytes before the title', r.titleBytes / MB, 1.5, 'MB'));
      t.push(target('navigation to the title', r.titleMs / 1000, 10, 's'));
      t.push(target('Play to the selection', r.selectionMs / 1000, 6, 's'));
      for (const x of r.tiles) t.push(target(`tile to ${x.screen}`, x.ms / 1000, 6, 's'));
      t.push(target(`every byte of the first visit (${r.requests} requests, every group in after ${(r.streamedMs / 1000).toFixed(0)} s)`,
        r.totalBytes / MB, 10, 'MB'));
      const worst = Object.entries(r.entryFrames).sort((a, b) => b[1] - a[1])[0];
      t.push(target(`busiest scene-entry frame (${worst[0]})`, worst[1], 33, 'ms'));
      console.log('  entry frames: ' + Object.entries(r.entryFrames).map(([s, ms]) => `${s} ${ms.toFixed(0)} ms`).join(', '));
      results.links.push({ ...r, targets: t });
    }
  } finally {
    await browser.close();
  }
  if (JSON_OUT) fs.writeFileSync(JSON_OUT, JSON.stringify(results, null, 1));
  console.log(missed ? `${missed} target(s) missed` : 'every target met');
  process.exit(missed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(2);
});
