// Chromium's SwiftShader runs as many threads as this run was given cores, not one per core
// of the machine (lib/browser.js).
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const { test } = require('node:test');
const { launch, chromiumExecutable } = require('../lib/browser');
const env = require('../lib/env');

// The processes under this one, and their children.
function descendants(pid) {
  const parent = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(+d, +st.slice(st.lastIndexOf(')') + 2).split(' ')[1]);
    } catch (e) { /* gone */ }
  }
  const out = [];
  const walk = (p) => { for (const [c, pp] of parent) if (pp === p) { out.push(c); walk(c); } };
  walk(pid);
  return out;
}

test('SwiftShader\'s threads are capped to the cores given', async (t) => {
  const cores = os.availableParallelism();
  if (cores >= os.cpus().length) return t.skip(`this run has every core (${cores}): nothing to cap`);
  if (chromiumExecutable() === env.chromium) return t.skip('no private mount namespace here: chromium runs uncapped');
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setContent('<canvas id="c" width="64" height="64"></canvas>');
    assert.ok(await page.evaluate(() => {
      const gl = document.getElementById('c').getContext('webgl');
      gl.clear(gl.COLOR_BUFFER_BIT);
      return gl.getParameter(gl.RENDERER) !== null;
    }), 'WebGL runs');
    let workers = -1;
    for (const pid of descendants(process.pid)) {
      let cmd = '';
      try { cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { continue; }
      if (!cmd.includes('--type=gpu-process')) continue;
      // SwiftShader's workers are named Thread<NN>.
      workers = fs.readdirSync(`/proc/${pid}/task`).filter((task) => {
        try { return /^Thread<\d+>$/.test(fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim()); } catch (e) { return false; }
      }).length;
    }
    assert.ok(workers >= 1, `the GPU process and its SwiftShader workers were found (${workers})`);
    assert.ok(workers <= cores, `${workers} SwiftShader threads for ${cores} cores`);
  } finally {
    await browser.close();
  }
});
