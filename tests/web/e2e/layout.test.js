// The canvas in the window: the frame's aspect, as large as the window allows, centred,
// with the device pixel ratio's pixels, following resizes; touches mapped from the canvas's
// box to the frame.
'use strict';
const assert = require('assert');
const { test } = require('node:test');
const png = require('../lib/png');
const { siteAndBrowser } = require('../lib/setup');
const { Game } = require('../lib/game');
const { runNative } = require('../lib/native');
const { assertSameScreen } = require('../lib/compare');

const t = siteAndBrowser();

const box = (page) => page.evaluate(() => {
  const c = document.getElementById('canvas');
  const r = c.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height, pixelWidth: c.width, pixelHeight: c.height };
});

test('a wide window at twice the pixels: centred 3:4 canvas, clicks land where they are shown', async () => {
  const native = runNative('wait 5.5\ntap 570 154\nwait 4\nshot selection\n');
  const context = await t.browser.newContext({ viewport: { width: 1000, height: 1024 }, deviceScaleFactor: 2 });
  const game = await Game.open(context, t.server.url, { query: { fit: '1' } });
  assert.deepStrictEqual(await box(game.page), { left: 116, top: 0, width: 768, height: 1024, pixelWidth: 1536, pixelHeight: 2048 });

  const then = async (fn) => { await fn(); assert.strictEqual(await game.step(1), 1); };
  await game.runPrefix('wait 5.5\n');
  await game.page.mouse.move(116 + 570, 1024 - 154);
  await then(() => game.page.mouse.down());
  await then(() => game.page.mouse.up());
  await game.runPrefix('wait 4\n');
  await game.step(1);
  const shot = png.decode(await game.capture('selection'));
  assert.deepStrictEqual([shot.width, shot.height], [1536, 2048], 'drawn at the canvas\'s pixels');
  // Drawn at twice the pixels and halved, a frame is not the 1x frame: pictures are sampled
  // at another scale (measured: 21 % of pixels differ, 7.5 % by more than 8 levels, mean
  // 1.05); another screen differs in 93 % by more than 8 (mean 64).
  const halved = png.encode(png.halve(shot));
  const m = assertSameScreen(halved, (await native).shots.selection, 'the selection at twice the pixels, halved',
                   { anyDiffer: 0.5, farDiffer: 0.2, far: 8, mean: 3 });
  console.log('  halved against native:', JSON.stringify(m));

  // Turned to landscape: the canvas follows.
  await game.page.setViewportSize({ width: 1280, height: 720 });
  await game.page.waitForFunction(() => document.getElementById('canvas').getBoundingClientRect().height === 720);
  assert.deepStrictEqual(await box(game.page), { left: 370, top: 0, width: 540, height: 720, pixelWidth: 1080, pixelHeight: 1440 });
  await context.close();
});

test('another frame size keeps its own aspect', async () => {
  const context = await t.browser.newContext({ viewport: { width: 800, height: 800 } });
  const game = await Game.open(context, t.server.url, { query: { frame: '750x1334' } });
  const b = await box(game.page);
  assert.strictEqual(b.height, 800);
  assert.ok(Math.abs(b.width - 800 * 750 / 1334) < 1, `width ${b.width}`);
  assert.deepStrictEqual([b.pixelWidth, b.pixelHeight], [750, 1334], 'test mode draws the frame\'s pixels');
  png.decode(await game.capture('tall'));
  await context.close();
});

// The page's padding (the safe areas of a notched phone) is kept clear: the canvas takes the
// body's content box, not the window.
test('a body with padding: the 3:4 canvas inside its content box', async () => {
  const context = await t.browser.newContext({ viewport: { width: 800, height: 1000 }, deviceScaleFactor: 2 });
  const game = await Game.open(context, t.server.url, { query: { fit: '1' } });
  await game.page.evaluate(() => {
    document.body.style.padding = '40px 20px 60px 100px';
    window.dispatchEvent(new Event('resize'));
  });
  await game.page.waitForFunction(() => document.getElementById('canvas').getBoundingClientRect().height === 900);
  // Content box 680 x 900: the 3:4 fit is 675 x 900, centred in it.
  assert.deepStrictEqual(await box(game.page), { left: 102.5, top: 40, width: 675, height: 900, pixelWidth: 1350, pixelHeight: 1800 });
  await context.close();
});

// Held as a phone is: sideways, a picture asks to turn it (no text); upright, the game; a
// window with a mouse is never asked. Pinching does not zoom the page.
const HELD = [
  { name: 'a phone held sideways', viewport: { width: 844, height: 390 }, mobile: true, turn: true },
  { name: 'a phone held upright', viewport: { width: 390, height: 844 }, mobile: true, turn: false },
  { name: 'a tablet held sideways', viewport: { width: 1180, height: 820 }, mobile: true, turn: false },
  { name: 'a wide desktop window', viewport: { width: 1280, height: 500 }, mobile: false, turn: false },
];

for (const h of HELD) {
  test(`${h.name}: ${h.turn ? 'the turn-the-phone picture' : 'the game'}`, async () => {
    const context = await t.browser.newContext({ viewport: h.viewport, isMobile: h.mobile, hasTouch: h.mobile });
    const game = await Game.open(context, t.server.url);
    assert.strictEqual(game.failed, null);
    const turn = await game.page.evaluate(() => {
      const el = document.getElementById('turn');
      const r = el.getBoundingClientRect();
      return { shown: getComputedStyle(el).display !== 'none' && r.width > 0, text: el.textContent.trim(),
               animated: getComputedStyle(el.querySelector('.phone')).animationName };
    });
    assert.strictEqual(turn.shown, h.turn);
    assert.strictEqual(turn.text, '', 'a picture, no text');
    assert.strictEqual(turn.animated, 'turn');
    if (h.mobile) {
      const cdp = await context.newCDPSession(game.page);
      await cdp.send('Input.synthesizePinchGesture', { x: h.viewport.width / 2, y: h.viewport.height / 2, scaleFactor: 2.5, gestureSourceType: 'touch' });
      assert.strictEqual(await game.page.evaluate(() => window.visualViewport.scale), 1, 'a pinch does not zoom the page');
      const canvas = await game.page.evaluate(() => {
        const s = getComputedStyle(document.getElementById('canvas'));
        return [s.touchAction, s.userSelect || s.webkitUserSelect];
      });
      assert.deepStrictEqual(canvas, ['none', 'none'], 'no browser gestures or selection on the canvas');
    }
    await context.close();
  });
}

test('the installed app\'s icons are the sizes they are said to be', async () => {
  const context = await t.browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  await page.goto(t.server.url + '?sw=0');
  const declared = await page.evaluate(async () => {
    const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const links = [...document.querySelectorAll('link[rel=apple-touch-icon], link[rel=icon]')].map((l) => ({ src: l.href, sizes: l.sizes.value }));
    return { orientation: manifest.orientation, display: manifest.display,
             icons: manifest.icons.map((i) => ({ src: new URL(i.src, location.href).href, sizes: i.sizes })).concat(links) };
  });
  assert.strictEqual(declared.orientation, 'portrait');
  assert.strictEqual(declared.display, 'standalone');
  assert.ok(declared.icons.length >= 4);
  for (const icon of declared.icons) {
    const res = await page.request.get(icon.src);
    assert.strictEqual(res.status(), 200, icon.src);
    const img = png.decode(await res.body());
    assert.strictEqual(`${img.width}x${img.height}`, icon.sizes, icon.src);
  }
  await context.close();
});
