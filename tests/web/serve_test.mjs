// scripts/serve-web: the types browsers insist on, the answers compressed as
// the browser asks, nothing served from outside the site's folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import * as web from './support.mjs';

function get(url, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { method, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
    request.end();
  });
}

let server;
test.before(async () => {
  server = await web.serve();
});
test.after(() => server.close());

const files = [
  { name: '', file: 'index.html', type: 'text/html; charset=utf-8' },
  { name: 'page.js', file: 'page.js', type: 'text/javascript; charset=utf-8' },
  { name: 'tavrin.wasm', file: 'tavrin.wasm', type: 'application/wasm' },
  { name: 'tavrin-kit.wasm', file: 'tavrin-kit.wasm', type: 'application/wasm' },
  { name: 'tavrin.dat', file: 'tavrin.dat', type: 'application/octet-stream' },
];
const encodings = [
  { accept: 'gzip, deflate, br', encoding: 'br', unpack: zlib.brotliDecompressSync },
  { accept: 'gzip', encoding: 'gzip', unpack: zlib.gunzipSync },
  { accept: '', encoding: undefined, unpack: (b) => b },
];

test('each file comes with its type, packed as the browser asks, the same bytes', async () => {
  for (const f of files) {
    const bytes = fs.readFileSync(path.join(web.site, f.file));
    for (const e of encodings) {
      const answer = await get(server.url + f.name, { 'Accept-Encoding': e.accept });
      assert.equal(answer.status, 200, f.file);
      assert.equal(answer.headers['content-type'], f.type, f.file);
      assert.equal(answer.headers['content-encoding'], e.encoding, `${f.file} for '${e.accept}'`);
      assert.equal(Number(answer.headers['content-length']), answer.body.length);
      assert.ok(e.unpack(answer.body).equals(bytes), `${f.file} for '${e.accept}'`);
    }
  }
});

test('nothing outside the folder, nothing that is not there, only GET and HEAD', async () => {
  for (const name of ['%2e%2e/%2e%2e/etc/passwd', '..%2fpackage.json', '%2e%2e%2f%2e%2e%2fREADME.md', 'missing.js', 'index.html/']) {
    const answer = await get(server.url + name);
    assert.equal(answer.status, 404, name);
  }
  assert.equal((await get(server.url + '%E0%A4%A', {})).status, 400);
  assert.equal((await get(server.url, {}, 'POST')).status, 405);
  const head = await get(server.url + 'tavrin.dat', { 'Accept-Encoding': 'br' }, 'HEAD');
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
});
