// The three browser engines children's devices run, behind one small page interface, so a
// table of cases runs the same in each:
//   chromium  Debian's chromium through playwright-core (real touches over CDP)
//   firefox   Debian's firefox-esr through puppeteer-core over WebDriver BiDi (real touches)
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver and selenium-webdriver; its
//             WebDriver turns touch actions into mouse events, so there the mouse stands in
// Firefox needs an X display for WebGL and a sound server for an AudioContext, MiniBrowser
// an X display: each test file starts its own Xvfb and PulseAudio (a null sink on a socket
// in a folder of its own) and stops them at its end.
//
// A page: goto, reload, url, evaluate(fn, arg), waitForFunction(fn, arg, {timeout}),
// tap(x, y) (a touch, or the mouse where the engine has no touch), logs(). The console is
// read from the page itself (a script the test server puts first in index.html, see
// CAPTURE): classic WebDriver has no console, and one way for all keeps them alike.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const env = require('./env');
const { launch } = require('./browser');

const ENGINES = ['chromium', 'firefox', 'webkit'];
const BINARIES = {
  chromium: env.chromium,
  firefox: process.env.SALON_FIREFOX || '/usr/bin/firefox-esr',
  webkitDriver: process.env.SALON_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver',
  webkit: process.env.SALON_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
};

// Put first in the page: collects console lines, uncaught errors and which input events
// reached the window (touch or mouse), in window.__salonLog and window.__salonInput.
const CAPTURE = `(function () {
  var L = window.__salonLog = { lines: [], errors: [], warnings: [] };
  ['error', 'warn', 'info', 'log'].forEach(function (k) {
    var f = console[k];
    console[k] = function () {
      var t = Array.prototype.map.call(arguments, String).join(' ');
      L.lines.push(k + ': ' + t);
      if (k === 'error') L.errors.push(t);
      if (k === 'warn') L.warnings.push(t);
      return f.apply(console, arguments);
    };
  });
  window.addEventListener('error', function (e) { L.lines.push('pageerror: ' + e.message); L.errors.push(e.message); });
  var I = window.__salonInput = { touchstart: 0, touchend: 0, mousedown: 0 };
  Object.keys(I).forEach(function (k) { window.addEventListener(k, function () { I[k]++; }, true); });
})();`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function missing(engine, file) {
  if (!fs.existsSync(file)) throw new Error(`${engine}: ${file} is not installed (scripts/setup web installs it)`);
}

// ------------------------------------------------------------------ display and sound
// An Xvfb of our own on a free display number (it writes the number it took).
async function startDisplay() {
  missing('display', '/usr/bin/Xvfb');
  const proc = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1400x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  const n = await new Promise((resolve, reject) => {
    let s = '';
    proc.stdio[3].on('data', (d) => { s += d; if (s.includes('\n')) resolve(s.trim()); });
    proc.once('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${err.slice(-300)}`)));
  });
  return { display: `:${n}`, stop: () => stopProcess(proc) };
}

// A PulseAudio server with a null sink, reached through a socket in `dir` only.
async function startSound(dir) {
  missing('sound', '/usr/bin/pulseaudio');
  fs.mkdirSync(dir, { recursive: true });
  const socket = path.join(dir, 'native');
  const proc = spawn('/usr/bin/pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '--use-pid-file=no', '--system=no', '--log-target=stderr', '-L', 'module-null-sink',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, XDG_CONFIG_HOME: dir }, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  let ended = null;
  proc.once('exit', (code) => { ended = code; });
  for (let i = 0; i < 200 && !fs.existsSync(socket) && ended === null; i++) await sleep(50);
  if (!fs.existsSync(socket)) {
    await stopProcess(proc);
    throw new Error(`the sound server did not start: ${err.slice(-300)}`);
  }
  return { server: `unix:${socket}`, stop: () => stopProcess(proc) };
}

function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const kill = setTimeout(() => proc.kill('SIGKILL'), 3000);
    proc.once('exit', () => { clearTimeout(kill); resolve(); });
    proc.kill('SIGTERM');
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// ------------------------------------------------------------------ the engines' pages
// Chromium and Firefox both drive a page object of the same shape (Playwright's and
// Puppeteer's); only opening and touching differ.
class ScriptedPage {
  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  async url() { return this.page.url(); }
  evaluate(fn, arg) { return this.page.evaluate(fn, arg); }
  close() { return this.browser.close(); }
}

class ChromiumPage extends ScriptedPage {
  static async open(options) {
    missing('chromium', BINARIES.chromium);
    const browser = await launch(options.chromiumArgs || [], { env: options.env });
    const context = await browser.newContext({ viewport: { width: options.width, height: options.height }, hasTouch: true });
    const page = await context.newPage();
    const self = new ChromiumPage();
    Object.assign(self, { browser, context, page, input: 'touch' });
    self.cdp = await context.newCDPSession(page);
    return self;
  }
  async tap(x, y) {
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    await this.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  }
}

class FirefoxPage extends ScriptedPage {
  static async open(options) {
    const puppeteer = require('puppeteer-core');
    missing('firefox', BINARIES.firefox);
    const browser = await puppeteer.launch({
      browser: 'firefox', executablePath: BINARIES.firefox, headless: true, env: options.env,
      defaultViewport: { width: options.width, height: options.height, hasTouch: true },
      // No updates, reports or first-run pages; WebGL on Mesa as a real display gives it.
      extraPrefsFirefox: { 'app.update.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false, 'webgl.force-enabled': true },
    });
    const page = (await browser.pages())[0] || await browser.newPage();
    const self = new FirefoxPage();
    Object.assign(self, { browser, page, input: 'touch' });
    return self;
  }
  async tap(x, y) {
    await this.page.touchscreen.touchStart(x, y);
    await this.page.touchscreen.touchEnd();
  }
}

class WebKitPage {
  static async open(options) {
    const { Builder } = require('selenium-webdriver');
    missing('webkit', BINARIES.webkitDriver);
    missing('webkit', BINARIES.webkit);
    const port = await freePort();
    const driverProc = spawn(BINARIES.webkitDriver, [`--port=${port}`], { env: options.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    driverProc.stderr.on('data', (d) => { err += d; });
    const self = new WebKitPage();
    self.driverProc = driverProc;
    self.input = 'mouse';
    try {
      for (let i = 0; ; i++) {
        try {
          const r = await fetch(`http://127.0.0.1:${port}/status`);
          if (r.ok) break;
        } catch (e) {
          if (i > 100 || driverProc.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${err.slice(-300)}`);
        }
        await sleep(50);
      }
      self.driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: BINARIES.webkit, args: ['--automation'] },
      }).build();
      // The window's outer size, so that its inside (below MiniBrowser's bar) is the viewport.
      const win = self.driver.manage().window();
      await win.setRect({ width: options.width, height: options.height });
      const [iw, ih] = await self.driver.executeScript('return [innerWidth, innerHeight]');
      await win.setRect({ width: 2 * options.width - iw, height: 2 * options.height - ih });
    } catch (e) {
      await self.close();
      throw e;
    }
    return self;
  }
  goto(url) { return this.driver.get(url); }
  reload() { return this.driver.navigate().refresh(); }
  url() { return this.driver.getCurrentUrl(); }
  // The function's text run in the page, its promise awaited (WebDriver waits for one).
  evaluate(fn, arg) {
    return this.driver.executeScript(`return (${fn.toString()}).apply(null, arguments);`, arg === undefined ? null : arg);
  }
  async tap(x, y) {
    await this.driver.actions().move({ x: Math.round(x), y: Math.round(y), origin: 'viewport' }).press().release().perform();
  }
  async close() {
    if (this.driver) await this.driver.quit().catch(() => {});
    this.driver = null;
    await stopProcess(this.driverProc);
  }
}

const PAGES = { chromium: ChromiumPage, firefox: FirefoxPage, webkit: WebKitPage };

// What every engine's page shares: waiting on the page, its console across loads.
function enrich(p, engine) {
  p.engine = engine;
  p.log = { lines: [], errors: [], warnings: [] };
  const raw = { goto: p.goto.bind(p), reload: p.reload.bind(p) };
  // The console of the document that is going away, before a navigation.
  p.harvest = async () => {
    let got = null;
    try {
      got = await p.evaluate(() => {
        const l = window.__salonLog;
        if (!l) return null;
        window.__salonLog = { lines: [], errors: [], warnings: [] };
        return l;
      });
    } catch (e) { /* a page that is gone or not ours */ }
    if (got) for (const k of ['lines', 'errors', 'warnings']) p.log[k].push(...got[k]);
    return p.log;
  };
  p.goto = async (url) => { await p.harvest(); await raw.goto(url); };
  p.reload = async () => { await p.harvest(); await raw.reload(); };
  p.waitForFunction = async (fn, arg, { timeout = 30000, what } = {}) => {
    const deadline = Date.now() + timeout;
    for (;;) {
      const v = await p.evaluate(fn, arg === null ? undefined : arg);
      if (v) return v;
      if (Date.now() > deadline) throw new Error(`${engine}: timed out waiting for ${what || fn.toString().slice(0, 120)}`);
      await sleep(100);
    }
  };
  p.logs = () => p.harvest();
  p.inputSeen = () => p.evaluate(() => window.__salonInput || null);
  return p;
}

// Display, sound and a temporary folder (browser profiles, sockets) for one test file;
// every page opened through it shares them. stop() ends them and removes the folder.
async function engineRig() {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-engines-'));
  // Also when the file's tests end without their after() (an uncaught error, an exit).
  const leave = () => fs.rmSync(tmp, { recursive: true, force: true });
  process.once('exit', leave);
  let display = null, sound = null;
  const open = new Set();
  const rig = {
    tmp,
    async start() {
      display = await startDisplay();
      sound = await startSound(path.join(tmp, 'pulse'));
    },
    // A fresh browser (a profile of its own) with a page of width x height CSS pixels.
    async open(engine, { width = 768, height = 1024, chromiumArgs } = {}) {
      const Page = PAGES[engine];
      if (!Page) throw new Error(`no engine ${engine}`);
      const e = { ...process.env, DISPLAY: display.display, PULSE_SERVER: sound.server, TMPDIR: tmp, HOME: path.join(tmp, 'home') };
      fs.mkdirSync(e.HOME, { recursive: true });
      const p = enrich(await Page.open({ width, height, env: e, chromiumArgs }), engine);
      open.add(p);
      const close = p.close.bind(p);
      p.close = async () => { open.delete(p); await close(); };
      return p;
    },
    async stop() {
      for (const p of [...open]) await p.close().catch(() => {});
      if (sound) await sound.stop();
      if (display) await display.stop();
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
  return rig;
}

module.exports = { ENGINES, CAPTURE, engineRig, BINARIES };
