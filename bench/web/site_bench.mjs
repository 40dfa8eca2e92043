// The web edition's figures (not run by CI): what the site weighs, how soon
// the page shows the cover, what the music costs in the audio worklet, and
// how long opening an article takes. Build first: scripts/build-web.
//
//   node bench/web/site_bench.mjs [--runs N]
//
// Compare the music with the native kit in the same quanta (the least of five):
//   build/bench/music/bench_music --benchmark_filter=BuiltInSong --benchmark_repetitions=5
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import * as web from '../../tests/web/support.mjs';

const runsArg = process.argv.indexOf('--runs');
const runs = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 9;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)}`;

// 1. Bytes: each file raw, and as serve-web sends it (gzip -9, brotli 11).
let raw = 0, gzip = 0, brotli = 0;
console.log('| file | raw | gzip | brotli |\n|---|---|---|---|');
for (const name of fs.readdirSync(web.site).sort()) {
  const bytes = fs.readFileSync(path.join(web.site, name));
  const g = zlib.gzipSync(bytes, { level: 9 }).length;
  const b = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  raw += bytes.length; gzip += g; brotli += b;
  console.log(`| ${name} | ${bytes.length} | ${g} | ${b} |`);
}
console.log(`| the whole site | ${raw} | ${gzip} | ${brotli} |\n`);

const server = await web.serve();
const browser = await web.launch();

// 2. From navigation to the first frame and to the cover waiting for a key,
// each load in a fresh context (nothing cached).
async function load(throttle) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
  const page = await context.newPage();
  if (throttle) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 1.6e6 / 8,
    });
  }
  await page.goto(server.url + '?mute');
  await web.keyWait(page, 1, 60000);
  const s = await web.state(page);
  await context.close();
  return s;
}
for (const [what, throttle, n] of [['loopback', false, runs], ['1.6 Mbit/s, 150 ms', true, 3]]) {
  const first = [], runtime = [], cover = [];
  for (let i = 0; i < n; i++) {
    const s = await load(throttle);
    first.push(s.firstFrameMs);
    runtime.push(s.runtimeMs);
    cover.push(s.keyWaitMs);
  }
  console.log(`${what}: runtime ready ${median(runtime).toFixed(0)} ms, first frame ${median(first).toFixed(0)} ms ` +
    `(${range(first)}), the cover faded in and waiting ${median(cover).toFixed(0)} ms (median of ${n})`);
}

// 3. The music's cost in the audio worklet: a minute of each song rendered
// in 128-frame quanta, with the conversion to floats that process() does,
// inside one worklet call; timed from the page by the messages around it,
// the least of five.
{
  const page = await web.open(browser, server.url + '?mute');
  await web.keyWait(page, 1);
  const costs = await page.evaluate(async () => {
    const kit = await (await fetch('tavrin-kit.wasm')).arrayBuffer();
    const code = `registerProcessor('tavrin-bench', class extends AudioWorkletProcessor {
      constructor(options) {
        super();
        const imports = { wasi_snapshot_preview1: { proc_exit() {} }, env: { emscripten_notify_memory_growth() {} } };
        this.kit = new WebAssembly.Instance(new WebAssembly.Module(options.processorOptions.kit), imports).exports;
        if (this.kit._initialize) this.kit._initialize();
        const left = new Float32Array(128), right = new Float32Array(128);
        this.port.onmessage = ({ data: song }) => {
          this.kit.tavrin_kit_start(song);
          for (let done = 0; done < 60 * 44100; done += 128) {
            const at = this.kit.tavrin_kit_render(128);
            const samples = new Int16Array(this.kit.memory.buffer, at, 256);
            for (let i = 0; i < 128; i++) { left[i] = samples[2 * i] / 32768; right[i] = samples[2 * i + 1] / 32768; }
          }
          this.port.postMessage(left[0] + right[0]);
        };
      }
      process() { return true; } });`;
    const context = new AudioContext({ sampleRate: 44100 });
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    const node = new AudioWorkletNode(context, 'tavrin-bench', { numberOfInputs: 0, processorOptions: { kit } });
    const costs = [];
    for (let song = 0; song < 5; song++) {
      const times = [];
      for (let i = 0; i < 5; i++) {
        const start = performance.now();
        await new Promise((resolve) => { node.port.onmessage = resolve; node.port.postMessage(song); });
        times.push(performance.now() - start);
      }
      costs.push(Math.min(...times) / 60);
    }
    return costs;
  });
  console.log(`music in the worklet, ms of CPU per second of audio, songs 0-4: ${costs.map((c) => c.toFixed(1)).join(', ')}`);
  await page.close();
}

// 4. Opening an article: Enter in the menu to the article waiting for a key
// (its fades are 1,280 ms); then Esc back to the menu, and again.
{
  const page = await web.open(browser, server.url + '?mute');
  await page.evaluate(() => addEventListener('keydown', (e) => { window.benchKeyAt = e.timeStamp; }, { capture: true }));
  let n = 1;
  await web.keyWait(page, n++);
  await page.keyboard.press('Escape');
  const opens = [];
  for (let i = 0; i < runs; i++) {
    await web.keyWait(page, n++);
    await page.keyboard.press('Enter');
    await web.keyWait(page, n++);
    opens.push(await page.evaluate(() => window.tavrin.keyWaitMs - window.benchKeyAt));
    await page.keyboard.press('Escape');
  }
  console.log(`open an article: ${median(opens).toFixed(0)} ms median, ${range(opens)} ms (of ${runs}; ideal 1,280 ms)`);
  await page.close();
}

await browser.close();
server.close();
