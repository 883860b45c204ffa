// The native headless player (build/apps/player/salon --headless) run on a play script:
// its frames and its shots, the reference the browser's are compared with.
'use strict';
const { execFile } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const env = require('./env');

// Runs `script` (text) and resolves {frames, shots: {name: Buffer}, saved: {name: Buffer}
// (the files the game wrote in its data folder), stdout}. options: lang ('en'), seed (1),
// frame ('WxH', the player's default unless given),
// dataDir (a fresh folder unless given: settings carry over between runs given the same
// one; the caller removes it). The run's own folder is removed, whatever the outcome.
function runNative(script, options = {}) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'salon-native-'));
  const scriptFile = path.join(work, 'script.txt');
  const shots = path.join(work, 'shots');
  const dataDir = options.dataDir || path.join(work, 'data');
  fs.mkdirSync(shots);
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(scriptFile, script);
  const args = ['--headless', '--script', scriptFile, '--shots', shots, '--data-dir', dataDir,
                '--lang', options.lang || 'en', '--seed', String(options.seed || 1)];
  if (options.frame) args.push('--frame', options.frame);
  return new Promise((resolve, reject) => {
    execFile(env.player, args, { maxBuffer: 16 << 20, env: { ...process.env, SALON_ASSET_PACK: '' } }, (err, stdout, stderr) => {
      try {
        if (err) return reject(new Error(`native player failed: ${err.message}\n${stderr}`));
        const m = /salon: (\d+) frames/.exec(stdout);
        const out = { frames: m ? +m[1] : -1, shots: {}, saved: {}, stdout };
        for (const f of fs.readdirSync(shots)) out.shots[path.basename(f, '.png')] = fs.readFileSync(path.join(shots, f));
        for (const f of fs.readdirSync(dataDir, { withFileTypes: true })) {
          if (f.isFile()) out.saved[f.name] = fs.readFileSync(path.join(dataDir, f.name));
        }
        resolve(out);
      } catch (e) {
        reject(e);
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  });
}

module.exports = { runNative };
