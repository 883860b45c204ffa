// Debian's chromium, headless, driven by playwright-core: the flags every test uses, and a
// page with the game opened in it whose console is collected.
'use strict';
const { chromium } = require('playwright-core');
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

// A fresh profile each time (playwright makes a temporary user-data-dir); as root chromium
// needs --no-sandbox, which playwright passes.
function launch(extraArgs = []) {
  return chromium.launch({ executablePath: env.chromium, headless: true, args: FLAGS.concat(extraArgs) });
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

module.exports = { launch, watchConsole, FLAGS };
