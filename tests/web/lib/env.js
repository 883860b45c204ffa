// Where the browser tests and benchmarks find what they drive; each may be overridden
// by the environment.
'use strict';
const path = require('path');

const root = path.resolve(__dirname, '..', '..', '..');
module.exports = {
  root,
  // The site scripts/web --build-only made.
  site: process.env.SALON_WEB_SITE || path.join(root, 'build-web', 'site'),
  // The native player whose headless shots the browser's are compared with.
  player: process.env.SALON_PLAYER || path.join(root, 'build', 'apps', 'player', 'salon'),
  chromium: process.env.SALON_CHROMIUM || '/usr/bin/chromium',
  scripts: path.join(root, 'assets', 'scripts'),
  // Shots and pictures of failed comparisons are kept here.
  out: process.env.SALON_WEB_OUT || path.join(root, 'build-web', 'test-output'),
};
