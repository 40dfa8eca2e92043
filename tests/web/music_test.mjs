// The audio worklet's music against the native kit's: a few seconds of each
// song as the page plays it, recorded from the worklet's output by a tap
// worklet of the test's own, against tavrin-render's samples of the same
// song. The samples must be identical, not close.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as web from './support.mjs';

const kSeconds = 4;
const kRate = 44100;

// A WAV file's interleaved 16-bit samples.
function wavSamples(file) {
  const data = fs.readFileSync(file);
  for (let at = 12; at + 8 <= data.length;) {
    const size = data.readUInt32LE(at + 4);
    if (data.toString('latin1', at, at + 4) === 'data') {
      const bytes = data.subarray(at + 8, at + 8 + size);
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// Records seconds of the worklet's output, interleaved as the kit renders
// it: the floats back to the 16-bit samples they were made from.
async function record(page, seconds) {
  const base64 = await page.evaluate(async (frames) => {
    const { context, node } = window.tavrin.music;
    const tap = `registerProcessor('tavrin-test-tap', class extends AudioWorkletProcessor {
      process(inputs) { const [l, r] = inputs[0]; if (l) this.port.postMessage([l.slice(), r.slice()]); return true; } });`;
    await context.audioWorklet.addModule(URL.createObjectURL(new Blob([tap], { type: 'text/javascript' })));
    const tapNode = new AudioWorkletNode(context, 'tavrin-test-tap', { numberOfOutputs: 0 });
    const samples = new Int16Array(frames * 2);
    let taken = 0;
    await new Promise((resolve) => {
      tapNode.port.onmessage = ({ data: [left, right] }) => {
        for (let i = 0; i < left.length && taken < frames; i++, taken++) {
          samples[2 * taken] = Math.round(left[i] * 32768);
          samples[2 * taken + 1] = Math.round(right[i] * 32768);
        }
        if (taken === frames) resolve();
      };
      node.connect(tapNode);
    });
    node.disconnect(tapNode);
    const bytes = new Uint8Array(samples.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }, seconds * kRate);
  const bytes = Buffer.from(base64, 'base64');
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

// Where in the reference the recording starts: the first frame offset at
// which every recorded sample equals the reference's; -1 if none.
function placeIn(reference, recorded) {
  for (let offset = 0; offset + recorded.length <= reference.length; offset += 2) {
    let i = 0;
    while (i < recorded.length && recorded[i] === reference[offset + i]) i++;
    if (i === recorded.length) return offset / 2;
  }
  return -1;
}

const cases = [
  { song: 0 }, { song: 1 }, { song: 2 }, { song: 3 }, { song: 4 },
  // The volume scales each sample as the native kit does, truncated.
  { song: 3, volume: 50 },
];

test('each song in the worklet is the native kit\'s, sample for sample', async () => {
  const server = await web.serve();
  const browser = await web.launch();
  const dir = web.scratchDir('songs');
  try {
    await Promise.all(cases.map(async ({ song, volume }) => {
      const wav = path.join(dir, `song${song}.wav`);
      if (!fs.existsSync(wav)) web.run(web.tools.render, ['--song', String(song), '--seconds', '20', '-o', wav]);
      let reference = wavSamples(wav);
      if (volume !== undefined) reference = reference.map((s) => Math.trunc((s * volume) / 100));
      const query = `?song=${song}` + (volume === undefined ? '' : `&volume=${volume}`);
      const page = await web.open(browser, server.url + query);
      await web.keyWait(page, 1);
      assert.equal((await web.state(page)).musicState, 'running', `${query}: the audio context runs`);
      const recorded = await record(page, kSeconds);
      const loud = recorded.reduce((most, s) => Math.max(most, Math.abs(s)), 0);
      assert.ok(loud > 1000, `${query}: the recording holds music (loudest sample ${loud})`);
      const at = placeIn(reference, recorded);
      assert.ok(at >= 0, `${query}: ${kSeconds} s recorded match the native samples from some frame on`);
      assert.deepEqual(page.problems, []);
      await page.close();
    }));
  } finally {
    await browser.close();
    server.close();
  }
});

test('muted, the page makes no audio context at all', async () => {
  const server = await web.serve();
  const browser = await web.launch();
  try {
    const page = await web.open(browser, `${server.url}?mute`);
    await web.keyWait(page, 1);
    assert.equal((await web.state(page)).musicState, null);
    assert.deepEqual(page.problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});
