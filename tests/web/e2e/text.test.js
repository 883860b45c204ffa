// Text in the browser is laid out from the pack's fonts (tools/fonts) with the same
// shaping, bidi and fallback as the native player's installed fonts: the chooser's 55 rows,
// page by page, and the title in languages of many scripts show as on the native player.
'use strict';
const { test } = require('node:test');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');

const t = siteAndBrowser();

test('every row of the language chooser', async () => {
  // Open the chooser (six rows show), then scroll it five rows at a time, slowly (no
  // fling), until its last row showed: 55 rows in ten pages.
  const PAGES = 10;
  let script = 'wait 5.5\ntap 126 976\nwait 1.5\nshot rows-0\n';
  for (let page = 1; page <= PAGES; page++) script += `drag 384 300 384 720 1\nwait 1\nshot rows-${page}\n`;
  const native = runNative(script);
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const game = await Game.open(context, t.server.url);
  await game.runScript(script);
  const n = await native;
  for (let page = 0; page <= PAGES; page++) assertSameScreen(await game.shot(`rows-${page}`), n.shots[`rows-${page}`], `chooser page ${page}`);
  await context.close();
});

// Japanese, Korean, Chinese, Hindi, Thai, Hebrew, Russian, Georgian, Tamil, Greek.
const LANGUAGES = ['ja', 'ko', 'zh', 'hi', 'th', 'he', 'ru', 'ka', 'ta', 'el'];

test(`the title in ${LANGUAGES.join(', ')}`, async () => {
  const context = await t.browser.newContext({ viewport: { width: 768, height: 1024 } });
  const page = await context.newPage();
  for (const lang of LANGUAGES) {
    const native = runNative('wait 5.5\nshot title\n', { lang });
    const game = new Game(page, null);
    await game.goto(t.server.url, { lang });
    await game.runScript('wait 5.5\nshot title\n');
    assertSameScreen(await game.shot('title'), (await native).shots.title, `the title in ${lang}`);
  }
  await context.close();
});
