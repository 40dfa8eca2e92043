// The canvas against the native reader's pictures: each screen the page
// shows while the reader waits for a key, read back from the canvas, against
// tavrin-shot's PNG of the same screen and the native reader's own screens
// for the same keys (tavrin-test-screens). No pixel may differ but those of
// the cursor's cell while the cursor blinks off.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as web from './support.mjs';

// The keys, the browser's name and the native one, and tavrin-shot's
// picture of the screen the key is pressed on (where it makes one).
const course = [
  { screen: 'the cover', shot: /^001-cover-1\.png$/, key: 'Escape', native: 'esc' },
  { screen: 'the menu', shot: /^002-menu\.png$/, key: 'Enter', native: 'enter' },
  { screen: 'the Intro', shot: /^003-intro-1\.png$/, key: 'PageDown', native: 'pgdn' },
  { screen: 'the Intro after PgDn', shot: /^004-intro-2\.png$/, key: 'Escape', native: 'esc' },
  { screen: 'the menu after Esc', shot: /^002-menu\.png$/, key: 'ArrowUp', native: 'up' },
  { screen: 'the menu after Up, QUIT under the bar', key: 'Enter', native: 'enter' },
  { screen: 'the credits', shot: /^\d+-credits-1\.png$/, key: 'Escape', native: 'esc' },
];

test('every screen of a course through the issue is the native reader\'s, pixel for pixel', async () => {
  const shots = web.scratchDir('shots');
  web.run(web.tools.shot, ['--all', web.tools.data, '-o', shots]);
  const magazine = web.scratchDir('magazine');
  fs.copyFileSync(web.tools.data, path.join(magazine, 'tavrin.dat'));
  const screens = web.scratchDir('screens');
  web.run(web.tools.screens, [magazine, screens, ...course.map((c) => c.native)]);
  const native = fs.readdirSync(screens).sort();
  assert.equal(native.length, course.length, 'the native reader waited for every key');

  const server = await web.serve();
  const browser = await web.launch();
  try {
    const page = await web.open(browser, server.url);
    const blinkedOff = [];
    for (const [i, step] of course.entries()) {
      await web.keyWait(page, i + 1);
      const canvas = await web.readCanvas(page);
      const references = [path.join(screens, native[i])];
      if (step.shot) {
        const name = fs.readdirSync(shots).find((f) => step.shot.test(f));
        assert.ok(name, `tavrin-shot drew ${step.screen}`);
        references.push(path.join(shots, name));
      }
      for (const reference of references) {
        const found = web.differences(canvas, web.readPng(reference));
        assert.ok(web.onlyTheCursor(found),
          `${step.screen} against ${path.basename(reference)}: ${found.length} pixels differ, from ${found[0]}`);
        if (found.length) blinkedOff.push(step.screen);
      }
      await page.keyboard.press(step.key);
    }
    const end = await web.ended(page);
    assert.equal(end.ended, 0);
    assert.deepEqual(page.problems, []);
    // The scratch file lived in memory and is gone with the end.
    const left = await page.evaluate(() => window.Module.FS.readdir('/magazine'));
    assert.deepEqual(left.sort(), ['.', '..', 'tavrin.dat']);
  } finally {
    await browser.close();
    server.close();
  }
});
