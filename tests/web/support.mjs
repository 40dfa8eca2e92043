// What the web edition's browser tests share: the site served by
// scripts/serve-web, Debian's chromium driven by playwright-core, the
// reader's state as the page tells it (window.tavrin), the canvas read back,
// and PNG files decoded to compare it with.
//
// The environment names what is tested (ctest sets it): TAVRIN_SITE the
// site folder, TAVRIN_SHOT, TAVRIN_RENDER and TAVRIN_SCREENS the native
// programs, TAVRIN_DATA the issue. Without a built site the tests are
// skipped (exit 77): the web edition is not configured.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const site = process.env.TAVRIN_SITE || path.join(root, 'build-web', 'site');
if (!fs.existsSync(path.join(site, 'index.html'))) {
  console.log(`skipped: no web edition at ${site} (scripts/build-web builds it)`);
  process.exit(77);
}
const { chromium } = await import('playwright-core').catch(() => {
  console.error('playwright-core is missing: npm ci in the project folder (scripts/build-web does it)');
  process.exit(1);
});

export const tools = {
  shot: process.env.TAVRIN_SHOT,
  render: process.env.TAVRIN_RENDER,
  screens: process.env.TAVRIN_SCREENS,
  data: process.env.TAVRIN_DATA || path.join(root, 'magazine', 'tavrin.dat'),
};

// A folder of the test's own, removed when the test ends.
export function scratchDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tavrin-web-${name}-`));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// The site, or a copy of it without some of its files, on a port of its own.
export async function serve(dir = site) {
  const server = spawn(process.execPath, [path.join(root, 'scripts', 'serve-web'), '--port', '0', dir],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(seen);
      if (found) resolve(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`serve-web ended with ${code}`)));
  });
  // Never left behind, however the test ends.
  const stop = () => server.kill();
  process.on('exit', stop);
  return { url, close: stop };
}

export function siteWithout(...names) {
  const dir = scratchDir('site');
  for (const name of fs.readdirSync(site)) if (!names.includes(name)) fs.copyFileSync(path.join(site, name), path.join(dir, name));
  return dir;
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.TAVRIN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--autoplay-policy=no-user-gesture-required'],
  });
}

// A page of the site; every uncaught error and console error is kept in
// page.problems, which a test expects empty.
export async function open(browser, url, { viewport = { width: 1600, height: 900 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(`uncaught: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !/favicon/.test(m.location().url)) page.problems.push(`console: ${m.text()}`);
  });
  await page.goto(url);
  return page;
}

export function state(page) {
  return page.evaluate(() => {
    const { music, ...rest } = window.tavrin;
    return { ...rest, musicState: music ? music.context.state : null };
  });
}

// Waits until the reader waits for its n-th key (1 for the cover's); the
// screen it waits on is then drawn.
export async function keyWait(page, n, timeout = 20000) {
  await page.waitForFunction((k) => window.tavrin.ended !== null || (window.tavrin.keyWaits >= k && window.tavrin.waitingForKey),
    n, { timeout, polling: 10 });
  const now = await state(page);
  if (now.ended !== null) throw new Error(`the magazine closed (${now.ended}) before key wait ${n}: ${now.words.join(' | ')}`);
  if (now.keyWaits !== n) throw new Error(`key wait ${now.keyWaits}, not ${n}`);
}

export async function ended(page, timeout = 20000) {
  await page.waitForFunction(() => window.tavrin.ended !== null, null, { timeout, polling: 10 });
  return state(page);
}

// The canvas's 720 x 400 picture as RGBA bytes.
export async function readCanvas(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return { width: 720, height: 400, rgba: Buffer.from(base64, 'base64') };
}

// A PNG as RGBA bytes: 8-bit greyscale, RGB, palette or RGBA, not interlaced
// (what tavrin-shot and chromium write).
export function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG`);
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const idat = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const chunk = data.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      type = chunk[9];
      if (chunk[8] !== 8 || chunk[12] !== 0) throw new Error(`${file}: only 8-bit, not interlaced`);
    } else if (kind === 'PLTE') palette = chunk;
    else if (kind === 'IDAT') idat.push(chunk);
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 6: 4 }[type];
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const lines = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? lines[y * stride + x - channels] : 0;
      const b = y > 0 ? lines[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? lines[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      lines[y * stride + x] = v & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = lines.subarray(i * channels, (i + 1) * channels);
    const [r, g, b, alpha] = type === 3 ? [...palette.subarray(s[0] * 3, s[0] * 3 + 3), 255]
      : type === 0 ? [s[0], s[0], s[0], 255] : type === 2 ? [s[0], s[1], s[2], 255] : s;
    rgba.set([r, g, b, alpha], i * 4);
  }
  return { width, height, rgba };
}

// Pixels that differ, as [x, y] pairs; compared over the RGB channels.
export function differences(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height)
    throw new Error(`${actual.width} x ${actual.height} against ${expected.width} x ${expected.height}`);
  const found = [];
  for (let i = 0; i < actual.width * actual.height; i++) {
    const p = i * 4;
    if (actual.rgba[p] !== expected.rgba[p] || actual.rgba[p + 1] !== expected.rgba[p + 1] || actual.rgba[p + 2] !== expected.rgba[p + 2])
      found.push([i % actual.width, Math.floor(i / actual.width)]);
  }
  return found;
}

// Whether the differences are the VGA cursor blinking off, at most: all in
// one cell (scale pixels a picture pixel), on its scan lines 13 and 14.
export function onlyTheCursor(found, scale = 1) {
  if (found.length === 0) return true;
  const cell = (x, y) => `${Math.floor(x / (9 * scale))},${Math.floor(y / (16 * scale))}`;
  const first = cell(...found[0]);
  return found.every(([x, y]) => cell(x, y) === first && [13, 14].includes(Math.floor(y / scale) % 16));
}

export function run(program, args) {
  return execFileSync(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
}
