// The listening page's ring: decoded audio in, the sound card's blocks
// out. It plays 150 ms behind the newest audio; past 500 ms of backlog it
// skips forward to 150 ms again, and after running dry it waits until
// 150 ms are there before it plays on.
"use strict";

const RATE = 48000;
const TARGET = RATE * 0.15;
const MOST = RATE * 0.5;
const SIZE = RATE * 2;

class VornRing extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(SIZE);
    this.right = new Float32Array(SIZE);
    this.read = 0;
    this.write = 0;
    this.filled = 0;
    this.waiting = true;
    this.underruns = 0;
    this.blocks = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.type === "reset") {
        this.read = this.write = this.filled = 0;
        this.waiting = true;
      } else if (m.type === "audio") {
        this.push(m.left, m.right);
      }
    };
  }

  push(left, right) {
    for (let i = 0; i < left.length; i++) {
      this.left[this.write] = left[i];
      this.right[this.write] = right[i];
      this.write = (this.write + 1) % SIZE;
    }
    this.filled = Math.min(SIZE, this.filled + left.length);
    if (this.filled > MOST) {
      const skip = this.filled - TARGET;
      this.read = (this.read + skip) % SIZE;
      this.filled = TARGET;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    if (this.waiting && this.filled >= TARGET) this.waiting = false;
    let short = false;
    for (let i = 0; i < left.length; i++) {
      if (!this.waiting && this.filled > 0) {
        left[i] = this.left[this.read];
        right[i] = this.right[this.read];
        this.read = (this.read + 1) % SIZE;
        this.filled--;
      } else {
        left[i] = 0;
        right[i] = 0;
        short = short || !this.waiting;
      }
    }
    if (short) {
      this.underruns++;
      this.waiting = true;
    }
    if (++this.blocks % 20 === 0)
      this.port.postMessage({ bufferedMs: (this.filled / RATE) * 1000, underruns: this.underruns });
    return true;
  }
}

registerProcessor("vorn-ring", VornRing);
