// Debian's chromium, headless, driven by playwright-core: the flags every test uses, and a
// page with the game opened in it whose console is collected.
'use strict';
const { chromium } = require('playwright-core');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const env = require('./env');

// WebGL comes from SwiftShader (no GPU); nothing reaches out to the network.
const FLAGS = [
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-features=Translate,MediaRouter',
  '--mute-audio',
];

// SwiftShader starts one thread per core of the machine, whatever this process was given
// (taskset, a CI's share). It reads a thread count only from SwiftShader.ini in chromium's
// own folder (the GPU process changes into it to load the library), so where we may (root,
// mount namespaces) chromium runs in a private mount namespace in which that folder is an
// overlay with the file added: nothing outside the browser's processes sees it. Elsewhere
// chromium runs as it is, said once.
const CHROMIUM_LIB = process.env.SALON_CHROMIUM_LIB || '/usr/lib/chromium';
let capped;
function chromiumExecutable() {
  if (capped !== undefined) return capped || env.chromium;
  capped = null;
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  if (cores >= os.cpus().length) return env.chromium;  // nothing to cap
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-chromium-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'ini'));
  fs.writeFileSync(path.join(dir, 'ini', 'SwiftShader.ini'), `[Processor]\nThreadCount=${cores}\n`);
  const q = (x) => `'${x.replace(/'/g, `'\\''`)}'`;
  const mount = `mount -t overlay overlay -o lowerdir=${q(path.join(dir, 'ini'))}:${q(CHROMIUM_LIB)} ${q(CHROMIUM_LIB)}`;
  const wrapper = path.join(dir, 'chromium');
  fs.writeFileSync(wrapper, `#!/bin/sh\nexec unshare -m --propagation private sh -c ${q(`${mount} && exec ${q(env.chromium)} "$@"`)} chromium "$@"\n`, { mode: 0o755 });
  const probe = spawnSync('unshare', ['-m', '--propagation', 'private', 'sh', '-c', `${mount} && test -f ${q(path.join(CHROMIUM_LIB, 'SwiftShader.ini'))}`], { stdio: 'ignore' });
  if (probe.status === 0) {
    capped = wrapper;
  } else {
    console.log(`browser: SwiftShader not capped to ${cores} threads here (no private mount namespace)`);
  }
  return capped || env.chromium;
}

// A fresh profile each time (playwright makes a temporary user-data-dir); as root chromium
// needs --no-sandbox, which playwright passes.
function launch(extraArgs = [], options = {}) {
  return chromium.launch({ executablePath: chromiumExecutable(), headless: true, args: FLAGS.concat(extraArgs), ...options });
}

// Chromium's own notes about SwiftShader's speed are not the page's.
const BENIGN = [/GPU stall due to ReadPixels/, /GL Driver Message/];

// Collects the console of a page: errors (console.error and uncaught exceptions) fail tests.
function watchConsole(page) {
  const log = { lines: [], errors: [], warnings: [] };
  page.on('console', (m) => {
    const line = `${m.type()}: ${m.text()}`;
    if (BENIGN.some((re) => re.test(m.text()))) return;
    log.lines.push(line);
    if (m.type() === 'error') log.errors.push(m.text());
    if (m.type() === 'warning') log.warnings.push(m.text());
  });
  page.on('pageerror', (e) => {
    log.lines.push(`pageerror: ${e.message}`);
    log.errors.push(e.message);
  });
  return log;
}

module.exports = { launch, watchConsole, FLAGS, chromiumExecutable };
