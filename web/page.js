// The page around the reader (tavrin.js and tavrin.wasm, which index.html
// loads right after this script): it fetches the issue into the in-memory
// file system, starts the reader with the page's query as its command line,
// shows the VGA's pixels the reader draws on the canvas at the largest whole
// scale that fits, queues the keys for it, makes the sound device (the audio
// worklet, tavrin-audio.js, with the kit tavrin-kit.wasm) when the reader
// asks for it, and shows the page's end.
'use strict';
(() => {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const picture = context.createImageData(720, 400);

  // What the page's tests and benchmarks read: window.tavrin.
  const state = {
    firstFrameMs: null,   // the first screen the reader presented, drawn
    frames: 0,            // bands drawn
    keyWaits: 0,          // the reader's waits for a key so far
    keyWaitMs: null,      // when the last of them began
    waitingForKey: false, // it waits for one now
    ended: null,          // the exit status, once the magazine closed
    words: [],            // what the reader wrote, line by line
    error: null,          // an error the page could not hand to the reader
    music: null,          // the audio context and the worklet's node, once made
    scale: 1,             // the picture's whole scale
    runtimeMs: null,      // when the reader's module was ready
  };
  window.tavrin = state;

  let crt = false;
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const height = crt ? 540 : 400;
    const width = innerWidth * ratio, tall = innerHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / 720, tall / height)));
    // On whole device pixels: half a pixel off would blend every column.
    canvas.style.left = `${Math.max(0, Math.floor((width - 720 * scale) / 2)) / ratio}px`;
    canvas.style.top = `${Math.max(0, Math.floor((tall - height * scale) / 2)) / ratio}px`;
    canvas.style.width = `${720 * scale / ratio}px`;
    canvas.style.height = `${height * scale / ratio}px`;
    state.scale = scale;
  }
  addEventListener('resize', layout);
  layout();

  // The reader's waits: a pause, or until a key comes.
  const keys = [];
  let wake = null;
  function wakeReader() {
    if (wake) wake();
  }
  const page = {
    open(crtAspect) {
      crt = crtAspect;
      layout();
      canvas.focus();
    },
    draw(pixels, firstLine, lines) {
      const from = firstLine * 720 * 4;
      picture.data.set(pixels.subarray(from, from + lines * 720 * 4), from);
      context.putImageData(picture, 0, 0, 0, firstLine, 720, lines);
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
      state.frames++;
    },
    wait(ms, keyWait) {
      if (keyWait && keyWait !== state.keyWaits) {
        state.keyWaits = keyWait;
        state.keyWaitMs = performance.now();
      }
      state.waitingForKey = keyWait !== 0;
      return new Promise((resolve) => {
        const timer = setTimeout(done, ms);
        function done() {
          clearTimeout(timer);
          wake = null;
          state.waitingForKey = false;
          resolve();
        }
        wake = done;
        if (keys.length) done();
      });
    },
    nextKey() {
      return keys.shift();
    },
    ended(code) {
      end(code);
    },
  };

  // Keys the browser keeps: reloading, full screen, its tools, closing the
  // page or opening another. The reader never sees them.
  function browserKeeps(e) {
    if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return true;
    return e.ctrlKey && !e.altKey && (/^[wntr]$/i.test(e.key) || ['Tab', 'PageUp', 'PageDown'].includes(e.key));
  }
  addEventListener('keydown', (e) => {
    startSound();
    if (state.ended !== null || e.isComposing || browserKeeps(e)) return;
    e.preventDefault();
    keys.push({
      code: e.code, key: e.key, shift: e.shiftKey, ctrl: e.ctrlKey, alt: e.altKey,
      numLock: e.getModifierState('NumLock'),
    });
    wakeReader();
  });
  addEventListener('pointerdown', startSound);
  // The wheel turns as the arrows do: a step up is Up, a step down is Down,
  // as in the window and in a terminal with alternate scroll. A notch is
  // 100 pixels in Chromium and 3 lines in Firefox; a touchpad's small deltas
  // add up to whole steps. Nothing else of the mouse is taken.
  let wheelSteps = 0;
  addEventListener('wheel', (e) => {
    if (state.ended !== null || e.ctrlKey) return;  // Ctrl+wheel: the browser's zoom
    e.preventDefault();
    wheelSteps += e.deltaY / (e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 100);
    const arrow = (code) => keys.push({ code, key: code, shift: false, ctrl: false, alt: false, numLock: false });
    let turned = false;
    for (; wheelSteps >= 1; wheelSteps -= 1, turned = true) arrow('ArrowDown');
    for (; wheelSteps <= -1; wheelSteps += 1, turned = true) arrow('ArrowUp');
    if (turned) wakeReader();
  }, { passive: false });
  // A hidden tab's timers are held back (up to a minute in some browsers):
  // back in view, the reader carries on at once from where it was.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) wakeReader();
  });

  // The sound device: made when the reader looks for it (not at all when
  // muted), without holding it up: the reader's first frame does not wait
  // for the worklet and its kit, and what the reader tells the music waits
  // for them, in order. A browser starts the sound only after a key or a
  // click on the page.
  function startSound() {
    if (state.music && state.music.context.state === 'suspended') state.music.context.resume();
  }
  let worklet = null;  // resolves to the worklet's node
  const music = {
    open(volume) {
      const context = new AudioContext({ sampleRate: 44100 });
      state.music = { context, node: null };
      worklet = (async () => {
        const kit = fetch('tavrin-kit.wasm').then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.statusText))));
        kit.catch(() => {});  // handled where it is awaited
        await context.audioWorklet.addModule('tavrin-audio.js');
        const node = new AudioWorkletNode(context, 'tavrin-music', {
          numberOfInputs: 0, outputChannelCount: [2], processorOptions: { kit: await kit },
        });
        node.connect(context.destination);
        node.port.postMessage({ volume });
        state.music.node = node;
        return node;
      })();
      worklet.catch((e) => {
        if (context.state !== 'closed') console.warn('tavrin: no sound:', e.message);  // the reader plays on in silence
      });
    },
    start(song) {
      worklet.then((node) => node.port.postMessage({ start: song }), () => {});
    },
    stop() {
      worklet.then((node) => node.port.postMessage({ stop: true }), () => {});
    },
    release() {
      state.music.context.close();
    },
  };

  // The end: the reader's own words (the run-time error report, "^C", a
  // wrong option's usage) and the way back in.
  function end(code, error) {
    if (state.ended !== null) return;
    state.ended = code;
    const what = document.getElementById('ended-what');
    if (error) {
      state.error = String(error);
      what.textContent = `The magazine stopped: ${state.error}`;
    } else {
      what.textContent = code === 0 ? 'The magazine has closed.' : `The magazine has closed (exit status ${code}).`;
    }
    document.getElementById('ended-words').textContent = state.words.join('\n');
    document.getElementById('again').href = location.href;
    document.body.classList.add('ended');
    document.title = 'TAVRIN issue #7 (closed)';
  }
  addEventListener('error', (e) => end(-1, e.message));
  // The reader's script itself missing: nothing else would say so.
  addEventListener('error', (e) => {
    if (e.target instanceof HTMLScriptElement) end(-1, `${e.target.src} could not be loaded`);
  }, true);
  addEventListener('unhandledrejection', (e) => end(-1, e.reason && e.reason.message ? e.reason.message : e.reason));

  // The command line: ?song=2&volume=50&mute&aspect=4:3.
  const args = [];
  for (const [name, value] of new URLSearchParams(location.search)) args.push(value === '' ? `--${name}` : `--${name}=${value}`);

  const issue = fetch('tavrin.dat').then((r) => (r.ok ? r.arrayBuffer() : null), () => null);
  let runtimeReady;
  const ready = new Promise((resolve) => { runtimeReady = resolve; });
  window.Module = {
    noInitialRun: true,
    print: (line) => state.words.push(line),
    printErr: (line) => state.words.push(line),
    onRuntimeInitialized: () => runtimeReady(),
    tavrinPage: page,
    tavrinMusic: music,
  };

  Promise.all([ready, issue]).then(([, bytes]) => {
    const { FS } = window.Module;
    // Started in the folder that holds the issue, as the reader always was;
    // its scratch file lives beside it, in memory, and goes with the page.
    FS.mkdir('/magazine');
    if (bytes) FS.writeFile('/magazine/tavrin.dat', new Uint8Array(bytes));
    FS.chdir('/magazine');
    state.runtimeMs = performance.now();
    window.Module.callMain(args);
  });
})();
