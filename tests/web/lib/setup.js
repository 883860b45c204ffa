// What every browser test file starts with: the built site on a server of its own and one
// chromium, both closed when the file's tests end. Returns an object whose `server` and
// `browser` are set before the first test runs.
'use strict';
const { before, after } = require('node:test');
const env = require('./env');
const { launch } = require('./browser');
const { startServer } = require('./server');

function siteAndBrowser({ server = true } = {}) {
  const s = { server: null, browser: null };
  before(async () => {
    if (server) s.server = await startServer(env.site);
    s.browser = await launch();
  });
  after(async () => {
    await s.browser.close();
    if (s.server) await s.server.close();
  });
  return s;
}

module.exports = { siteAndBrowser };
