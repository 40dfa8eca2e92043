// The music's audio worklet: the kit (AdPlug's HSC player on the OPL2
// emulator, tavrin-kit.wasm) renders every quantum here, on the audio thread,
// whatever the page's main thread is doing. The page passes the module's
// bytes in processorOptions.kit and sends {volume}, {start: song}, {stop}.
class TavrinMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    // The module's only imports; it never exits and never grows its memory.
    const imports = {
      wasi_snapshot_preview1: { proc_exit() {} },
      env: { emscripten_notify_memory_growth() {} },
    };
    const module = new WebAssembly.Module(options.processorOptions.kit);
    this.kit = new WebAssembly.Instance(module, imports).exports;
    if (this.kit._initialize) this.kit._initialize();
    this.port.onmessage = (event) => this.take(event.data);
  }

  take(message) {
    if ('volume' in message) this.kit.tavrin_kit_volume(message.volume);
    if ('start' in message) this.kit.tavrin_kit_start(message.start);
    if ('stop' in message) this.kit.tavrin_kit_silence();
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    const frames = left.length;
    const at = this.kit.tavrin_kit_render(frames);
    const samples = new Int16Array(this.kit.memory.buffer, at, frames * 2);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    return true;
  }
}

registerProcessor('tavrin-music', TavrinMusic);
