// The page's sound output: plays the music the show mixes on the page's
// thread, in the order it arrives, and reports how much of it has been
// played by the end of which frame of the audio context, so that the show
// can tell which sample is being heard.
"use strict";

class SolventiaOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.played = 0;
    this.generation = 0;
    this.active = false;
    this.quanta = 0;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.type === "start") {
        this.queue = [];
        this.offset = 0;
        this.played = 0;
        this.generation = message.generation;
        this.active = true;
      } else if (message.type === "stop") {
        this.queue = [];
        this.offset = 0;
        this.active = false;
      } else if (message.type === "data" && this.active) {
        this.queue.push(message);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : null;
    const length = left.length;
    let filled = 0;
    while (filled < length && this.queue.length > 0) {
      const chunk = this.queue[0];
      const take = Math.min(length - filled, chunk.left.length - this.offset);
      left.set(chunk.left.subarray(this.offset, this.offset + take), filled);
      if (right) right.set(chunk.right.subarray(this.offset, this.offset + take), filled);
      filled += take;
      this.offset += take;
      if (this.offset >= chunk.left.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    // What is not filled stays silent (the outputs come zeroed).
    if (this.active) {
      this.played += filled;
      if ((++this.quanta & 7) === 0 || filled < length) {
        this.port.postMessage({ generation: this.generation, played: this.played, end: currentFrame + length });
      }
    }
    return true;
  }
}

registerProcessor("solventia4-output", SolventiaOutput);
