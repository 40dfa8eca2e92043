// The whole course in the page, as a reader takes it, and every way the
// magazine closes: each ends on the page that says so, with the reader's own
// words, a way to start again, the music stopped and no uncaught error.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as web from './support.mjs';

let server, browser;
test.before(async () => {
  server = await web.serve();
  browser = await web.launch();
});
test.after(async () => {
  await browser.close();
  server.close();
});

// Presses the keys, each once the reader waits for it, the first at key wait n.
async function press(page, n, keys) {
  for (const key of keys) {
    await web.keyWait(page, n++);
    await page.keyboard.press(key);
  }
  return n;
}

async function endedPage(page) {
  return page.evaluate(() => ({
    shown: getComputedStyle(document.getElementById('ended')).display !== 'none',
    canvasHidden: getComputedStyle(document.getElementById('screen')).display === 'none',
    what: document.getElementById('ended-what').textContent,
    words: document.getElementById('ended-words').textContent,
    again: document.getElementById('again').href,
  }));
}

test('cover, menu, an article paged, back, QUIT, the credits, the ended page', async () => {
  const page = await web.open(browser, server.url);
  // Enter leaves the cover; the Intro paged on and back; Esc to the menu;
  // Up puts QUIT under the bar; the credits; Esc closes.
  await press(page, 1, ['Enter', 'Enter', 'PageDown', 'PageDown', 'PageUp', 'Escape', 'ArrowUp', 'Enter', 'Escape']);
  const end = await web.ended(page);
  assert.equal(end.ended, 0);
  assert.equal(end.keyWaits, 9);
  assert.equal(end.musicState, 'closed', 'the music stopped and the device was given back');
  const shown = await endedPage(page);
  assert.ok(shown.shown && shown.canvasHidden);
  assert.equal(shown.what, 'The magazine has closed.');
  assert.equal(shown.again, server.url, 'the way back in is the page itself');
  assert.deepEqual(page.problems, []);
  // Keys after the end go to nobody and break nothing.
  await page.keyboard.press('Enter');
  assert.deepEqual(page.problems, []);
});

// Ways out: where the key is pressed, what the reader writes, its status.
const breaks = [
  { where: 'on the cover', waits: [], words: ['^C'], status: 255 },
  { where: 'in the menu', waits: ['Escape'], words: ['^C'], status: 255 },
  { where: 'in an article', waits: ['Escape', 'Enter'], words: ['^C'], status: 255 },
];
for (const c of breaks) {
  test(`Ctrl+C ${c.where} ends the magazine as Ctrl-Break`, async () => {
    const page = await web.open(browser, server.url);
    const n = await press(page, 1, c.waits);
    await web.keyWait(page, n);
    await page.keyboard.press('Control+c');
    const end = await web.ended(page);
    assert.equal(end.ended, c.status);
    assert.deepEqual(end.words, c.words);
    assert.equal(end.musicState, 'closed');
    const shown = await endedPage(page);
    assert.equal(shown.what, `The magazine has closed (exit status ${c.status}).`);
    assert.equal(shown.words, c.words.join('\n'));
    assert.deepEqual(page.problems, []);
  });
}

// Over plain HTTP (no secure context) a browser gives a page no AudioWorklet.
test('a page without AudioWorklet reads in silence', async () => {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  await context.addInitScript(() => {
    Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(server.url);
  await web.keyWait(page, 1);
  assert.equal(await page.evaluate(() => window.tavrin.music.node), null, 'no worklet');
  // The cover, the menu, the credits: Esc each time.
  await press(page, 1, ['Escape', 'Escape', 'Escape']);
  assert.equal((await web.ended(page)).ended, 0);
  assert.deepEqual(problems, []);
  await context.close();
});

test('without its data file the page shows the run-time error report', async () => {
  const bare = await web.serve(web.siteWithout('tavrin.dat'));
  try {
    const page = await web.open(browser, bare.url);
    const end = await web.ended(page);
    assert.equal(end.ended, 2);
    assert.equal(end.words.length, 2, end.words.join(' | '));
    assert.match(end.words[0], /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$/);
    assert.equal(end.words[1], 'tavrin: tavrin.dat: No such file or directory');
    const shown = await endedPage(page);
    assert.equal(shown.what, 'The magazine has closed (exit status 2).');
    assert.equal(shown.words, end.words.join('\n'));
    // The fetch of the missing file is the one error the console reports.
    assert.ok(page.problems.every((p) => /404/.test(p)), page.problems.join(' | '));
  } finally {
    bare.close();
  }
});

// The query is the reader's command line, through the same table.
const queries = [
  { query: '?song=9', status: 64, first: "tavrin: invalid value '9' for --song: a number from 0 to 4" },
  { query: '?volume=loud', status: 64, first: "tavrin: invalid value 'loud' for --volume: a number from 0 to 100" },
  { query: '?aspect=16:9', status: 64, first: "tavrin: invalid value '16:9' for --aspect: 4:3 or 1:1" },
  { query: '?colour=red', status: 64, first: "tavrin: unrecognized option '--colour=red'" },
  { query: '?song', status: 64, first: "tavrin: option '--song' requires an argument" },
  { query: '?list', status: 0, first: /^ 1  Kestrum: The Borrowed Light +=ke-lite=$/ },
  { query: '?version', status: 0, first: /^tavrin \d+\.\d+\.\d+$/ },
];
for (const c of queries) {
  test(`the query ${c.query} is answered as the command line would be`, async () => {
    const page = await web.open(browser, server.url + c.query);
    const end = await web.ended(page);
    assert.equal(end.ended, c.status);
    if (typeof c.first === 'string') assert.equal(end.words[0], c.first);
    else assert.match(end.words[0], c.first);
    assert.equal(end.musicState, null, 'no audio context was made');
    assert.deepEqual(page.problems, []);
  });
}

// A site with one of the reader's own files missing: the page says that it
// stopped and why; without the worklet's kit the magazine reads in silence.
const broken = [
  { missing: 'tavrin.js', stops: /tavrin\.js could not be loaded/ },
  { missing: 'tavrin.wasm', stops: /fetching of the wasm failed/ },
  { missing: 'tavrin-kit.wasm', stops: null },
];
for (const c of broken) {
  test(`a site without ${c.missing} ${c.stops ? 'says that the page stopped' : 'reads in silence'}`, async () => {
    const partial = await web.serve(web.siteWithout(c.missing));
    try {
      const page = await web.open(browser, partial.url);
      if (c.stops) {
        const end = await web.ended(page);
        assert.equal(end.ended, -1);
        assert.match(end.error, c.stops);
        assert.match((await endedPage(page)).what, /^The magazine stopped: /);
      } else {
        await web.keyWait(page, 1);
        assert.equal(await page.evaluate(() => window.tavrin.music.node), null, 'no worklet');
        await page.keyboard.press('Control+c');
        assert.equal((await web.ended(page)).ended, 255);
      }
    } finally {
      partial.close();
    }
  });
}
