// The game's page in test mode (?test=1, apps/web/test_mode.h): opened, stepped frame by
// frame, fed play scripts, its shots and settings read.
'use strict';
const { watchConsole } = require('./browser');

class Game {
  constructor(page, log) {
    this.page = page;
    this.log = log;
  }

  // Opens the game in `context` (a fresh playwright context unless one is given) and waits
  // until it runs or the page says why it cannot. options: test (true), lang ('en'),
  // seed (1), sw (false: no service worker), query (more parameters), viewport.
  static async open(context, baseUrl, options = {}) {
    const page = await context.newPage();
    const log = watchConsole(page);
    const game = new Game(page, log);
    await game.goto(baseUrl, options);
    return game;
  }

  static url(baseUrl, options = {}) {
    const q = new URLSearchParams();
    if (options.test !== false) q.set('test', '1');
    q.set('lang', options.lang || 'en');
    q.set('seed', String(options.seed || 1));
    if (!options.sw) q.set('sw', '0');
    for (const [k, v] of Object.entries(options.query || {})) q.set(k, v);
    return `${baseUrl}?${q}`;
  }

  async goto(baseUrl, options = {}) {
    await this.page.goto(Game.url(baseUrl, options));
    await this.waitStarted();
  }

  async reload() {
    await this.page.reload();
    await this.waitStarted();
  }

  // Ready, or a message on the page (then `failed` holds it).
  async waitStarted(timeout = 60000) {
    await this.page.waitForFunction(() => window.salonReady || window.salonFailed, null, { timeout });
    this.failed = await this.page.evaluate(() => window.salonFailed || null);
    if (this.failed) return;
    await this.page.waitForFunction(() => window.salonTest === undefined || typeof window.salonTest.step === 'function');
  }

  async step(n = 1) {
    return this.page.evaluate((k) => window.salonTest.step(k), n);
  }

  // Loads a play script (apps/player/script.h); throws on a parse error.
  async load(text) {
    const error = await this.page.evaluate((t) => window.salonTest.loadScript(t), text);
    if (error) throw new Error('script refused: ' + error);
  }

  // Replays the script to its end plus the headless player's tail second; returns the
  // frames run.
  async runScript(text, chunk = 240) {
    await this.load(text);
    let frames = 0;
    for (;;) {
      const r = await this.page.evaluate((k) => ({ n: window.salonTest.step(k), done: window.salonTest.done() }), chunk);
      frames += r.n;
      if (r.done) return frames;
      if (r.n === 0) throw new Error('the game does not advance (context lost?)');
    }
  }

  // Replays the script up to its last command, without the tail: the next step is the frame
  // in which a command appended to the script would run.
  async runPrefix(text) {
    await this.load(text);
    let frames = 0;
    while (!(await this.page.evaluate(() => window.salonTest.finished()))) {
      const n = await this.step(1);
      if (n === 0) throw new Error('the game does not advance (context lost?)');
      frames += n;
    }
    return frames;
  }

  async frames() {
    return this.page.evaluate(() => window.salonTest.frames());
  }

  // The PNG of a shot the script (or capture) took, or null.
  async shot(name) {
    const b64 = await this.page.evaluate((n) => window.salonTest.shot(n), name);
    return b64 ? Buffer.from(b64, 'base64') : null;
  }

  async shotNames() {
    return this.page.evaluate(() => Object.keys(window.salonTest.shots));
  }

  // The frame as it is now (drawn again, nothing advances).
  async capture(name = 'capture') {
    await this.page.evaluate((n) => window.salonTest.capture(n), name);
    return this.shot(name);
  }

  async settingInt(key, fallback = -1) {
    return this.page.evaluate(([k, f]) => window.salonTest.settingInt(k, f), [key, fallback]);
  }

  async settingBool(key, fallback = false) {
    return this.page.evaluate(([k, f]) => window.salonTest.settingBool(k, f), [key, fallback]);
  }

  // Waits until every settings commit has been written to IndexedDB.
  async settingsStored(timeout = 10000) {
    await this.page.waitForFunction(() => {
      const s = window.salonTest.storage();
      return s.syncs > 0 && !s.syncing;
    }, null, { timeout });
    return this.page.evaluate(() => window.salonTest.storage());
  }

  async audio() {
    return this.page.evaluate(() => window.salonTest.audio());
  }

  async missingAssets() {
    return this.page.evaluate(() => window.salonTest.missingAssets());
  }
}

module.exports = { Game };
