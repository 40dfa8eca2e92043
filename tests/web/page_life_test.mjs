// The page's life around the reader: a key typed during a fade, the tab
// hidden and shown again, the page resized, and the 4:3 picture.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as web from './support.mjs';

let server, browser, shots;
test.before(async () => {
  server = await web.serve();
  browser = await web.launch();
  shots = web.scratchDir('shots');
  web.run(web.tools.shot, ['--all', web.tools.data, '-o', shots]);
});
test.after(async () => {
  await browser.close();
  server.close();
});

function shot(pattern) {
  return web.readPng(path.join(shots, fs.readdirSync(shots).find((f) => pattern.test(f))));
}

async function assertShows(page, pattern, what) {
  const found = web.differences(await web.readCanvas(page), shot(pattern));
  assert.ok(web.onlyTheCursor(found), `${what}: ${found.length} pixels differ`);
}

test('a key typed during a fade waits for the page after it', async () => {
  const page = await web.open(browser, server.url);
  await web.keyWait(page, 1);
  await page.keyboard.press('Escape');
  await web.keyWait(page, 2);
  // Enter starts 1,280 ms of fades (64 frames each way); PgDn comes at the
  // tenth of their frames, from within the page, whatever the machine's pace.
  await page.evaluate(() => {
    const page = window.Module.tavrinPage;
    const draw = page.draw;
    let frames = 0;
    page.draw = (...args) => {
      draw(...args);
      if (++frames === 10) {
        window.typedAtKeyWait = window.tavrin.keyWaits;
        dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', code: 'PageDown' }));
      }
    };
  });
  await page.keyboard.press('Enter');
  // The pager finds PgDn typed already: it waits first on the second page.
  await web.keyWait(page, 3);
  assert.equal(await page.evaluate(() => window.typedAtKeyWait), 2, 'PgDn came before the article waited for a key');
  await assertShows(page, /^004-intro-2\.png$/, 'the Intro turned by the early PgDn');
  assert.deepEqual(page.problems, []);
});

// A hidden tab's timers are held back; here harder than any browser does it:
// none fires while the page is hidden.
async function hide(page) {
  await page.evaluate(() => {
    const original = window.setTimeout;
    window.setTimeout = () => 0;
    const set = (hidden) => {
      Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    window.testShow = () => {
      window.setTimeout = original;
      set(false);
    };
    set(true);
  });
}

const hidings = [
  { when: 'while the menu waits for a key', keysBefore: ['Escape'], wait: 2, then: 'Enter', shows: /^003-intro-1\.png$/ },
  { when: 'in the middle of a fade', keysBefore: ['Escape', 'Enter'], wait: 2, then: null, shows: /^003-intro-1\.png$/ },
];
for (const c of hidings) {
  test(`hidden ${c.when}, the page picks up where it was`, async () => {
    const page = await web.open(browser, server.url);
    let n = 1;
    for (const key of c.keysBefore) {
      if (n <= c.wait) await web.keyWait(page, n++);
      await page.keyboard.press(key);
    }
    await hide(page);
    await page.waitForTimeout(300);
    await page.evaluate(() => window.testShow());
    if (c.then) {
      await web.keyWait(page, n);
      await page.keyboard.press(c.then);
    }
    await web.keyWait(page, 3);
    await assertShows(page, c.shows, 'back in view');
    assert.deepEqual(page.problems, []);
  });
}

// Where the canvas stands in the page, in CSS pixels (the tests' device pixel
// ratio is 1).
function placement(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
}

// The picture as the page shows it, scale times 720 x 400 (times 540 for
// 4:3) at the canvas's place, from a screenshot; and whether everything
// around it is black.
async function shown(page, at) {
  const file = path.join(web.scratchDir('screenshot'), 'page.png');
  await page.screenshot({ path: file });
  const all = web.readPng(file);
  let letterboxBlack = true;
  const picture = { width: at.width, height: at.height, rgba: Buffer.alloc(at.width * at.height * 4) };
  for (let y = 0; y < all.height; y++) {
    for (let x = 0; x < all.width; x++) {
      const p = (y * all.width + x) * 4;
      const inside = x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height;
      if (inside) all.rgba.copy(picture.rgba, ((y - at.y) * at.width + (x - at.x)) * 4, p, p + 4);
      else if (all.rgba[p] || all.rgba[p + 1] || all.rgba[p + 2]) letterboxBlack = false;
    }
  }
  return { picture, letterboxBlack };
}

function scaled(image, scale) {
  const out = { width: image.width * scale, height: image.height * scale, rgba: Buffer.alloc(image.width * image.height * scale * scale * 4) };
  for (let y = 0; y < out.height; y++)
    for (let x = 0; x < out.width; x++)
      image.rgba.copy(out.rgba, (y * out.width + x) * 4, (Math.floor(y / scale) * image.width + Math.floor(x / scale)) * 4,
        (Math.floor(y / scale) * image.width + Math.floor(x / scale)) * 4 + 4);
  return out;
}

const sizes = [
  { viewport: { width: 1600, height: 900 }, scale: 2 },
  { viewport: { width: 800, height: 450 }, scale: 1 },
  { viewport: { width: 2200, height: 1300 }, scale: 3 },
  { viewport: { width: 1439, height: 1000 }, scale: 1 },
];

test('resized, the picture takes the largest whole scale that fits, letterboxed on black', async () => {
  const page = await web.open(browser, server.url, { viewport: sizes[0].viewport });
  await web.keyWait(page, 1);
  await page.keyboard.press('Escape');
  await web.keyWait(page, 2);
  const menu = shot(/^002-menu\.png$/);
  for (const { viewport, scale } of sizes) {
    await page.setViewportSize(viewport);
    await page.waitForFunction((s) => window.tavrin.scale === s, scale);
    const at = await placement(page);
    assert.deepEqual(at, {
      x: Math.floor((viewport.width - 720 * scale) / 2), y: Math.floor((viewport.height - 400 * scale) / 2),
      width: 720 * scale, height: 400 * scale,
    }, `${viewport.width} x ${viewport.height}`);
    const { picture, letterboxBlack } = await shown(page, at);
    assert.ok(letterboxBlack, `${viewport.width} x ${viewport.height}: black around the picture`);
    const found = web.differences(picture, scaled(menu, scale));
    assert.ok(web.onlyTheCursor(found, scale), `${viewport.width} x ${viewport.height}: ${found.length} pixels differ`);
  }
  // Still reading: the menu takes its keys.
  await page.keyboard.press('Enter');
  await web.keyWait(page, 3);
  assert.deepEqual(page.problems, []);
});

test('?aspect=4:3 shows the picture as a 4:3 screen did, rows repeated whole', async () => {
  const page = await web.open(browser, `${server.url}?aspect=4:3`, { viewport: { width: 1600, height: 1200 } });
  await web.keyWait(page, 1);
  await page.keyboard.press('Escape');
  await web.keyWait(page, 2);
  const at = await placement(page);
  assert.deepEqual(at, { x: 80, y: 60, width: 1440, height: 1080 });
  const { picture, letterboxBlack } = await shown(page, at);
  assert.ok(letterboxBlack);
  // Every shown row is one of the picture's rows twice over, none a blend,
  // in order from the first to the last. (On the menu the cursor stands on
  // a black block: no blink shows.)
  const menu = scaled(shot(/^002-menu\.png$/), 2);
  const rowBytes = 1440 * 4;
  const sameRow = (y, source) => picture.rgba.compare(menu.rgba, source * 2 * rowBytes, (source * 2 + 1) * rowBytes,
    y * rowBytes, (y + 1) * rowBytes) === 0;
  let source = 0;
  for (let y = 0; y < 1080; y++) {
    while (source < 400 && !sameRow(y, source)) source++;
    assert.ok(source < 400, `shown row ${y} is no row of the picture, or out of order`);
  }
  assert.ok(sameRow(1079, 399), 'the last row shown is the picture\'s last');
  assert.deepEqual(page.problems, []);
});

// A wheel notch is one Up or Down, in the menu (the ring turns) and in the
// pager (a line): the same picture as the arrow key gives; sideways, nothing.
test('the wheel turns the ring and scrolls a page as the arrows do', async () => {
  const courses = [
    { to: ['Escape'], wait: 2, wheel: 100, arrow: 'ArrowDown' },
    { to: ['Escape'], wait: 2, wheel: -100, arrow: 'ArrowUp' },
    { to: ['Escape', 'Enter'], wait: 3, wheel: 100, arrow: 'ArrowDown' },
  ];
  for (const c of courses) {
    const pictures = [];
    for (const how of ['wheel', 'arrow']) {
      const page = await web.open(browser, server.url);
      for (let i = 0; i < c.to.length; ++i) {
        await web.keyWait(page, i + 1);
        await page.keyboard.press(c.to[i]);
      }
      await web.keyWait(page, c.wait);
      const before = await web.readCanvas(page);
      await page.mouse.move(400, 300);
      if (how === 'wheel') {
        await page.mouse.wheel(100, 0);  // sideways first: no key
        await page.mouse.wheel(0, c.wheel);
      } else {
        await page.keyboard.press(c.arrow);
      }
      await web.keyWait(page, c.wait + 1);
      assert.equal((await web.state(page)).keyWaits, c.wait + 1, `${how}: one key, not more`);
      const after = await web.readCanvas(page);
      assert.ok(web.differences(after, before).length > 0, `${how} ${c.arrow} after ${c.to}: the screen moved`);
      pictures.push(after);
      assert.deepEqual(page.problems, []);
      await page.context().close();
    }
    const found = web.differences(pictures[0], pictures[1]);
    assert.ok(web.onlyTheCursor(found), `wheel ${c.wheel} after ${c.to}: ${found.length} pixels differ from ${c.arrow}`);
  }
});
