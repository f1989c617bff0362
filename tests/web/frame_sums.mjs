// Frames as the capture tool writes them with --raw - (64000 little-endian
// RGB565 values each), read from a program's output and summed one by one,
// so that two runs can be compared frame by frame without keeping them.
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";

export const kFrameBytes = 320 * 200 * 2;

// FNV-1a over a frame's bytes: the sum the page reports on the capture clock.
export function fnvSum(frame) {
  let sum = 2166136261;
  for (let i = 0; i < frame.length; ++i) sum = Math.imul(sum ^ frame[i], 16777619) >>> 0;
  return sum;
}

const md5 = (frame) => createHash("md5").update(frame).digest("hex");

// Runs `command` with `args` in `cwd`; resolves to the sum (MD5 unless
// `summed` says otherwise) of every frame it wrote, and its last frame.
// Rejects when it fails or leaves half a frame.
export function captureSums(command, args, cwd, input, summed = md5) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { cwd, stdio: [input === undefined ? "ignore" : "pipe", "pipe", "pipe"] });
    const sums = [];
    let pending = Buffer.alloc(0);
    let last = null;
    let errors = "";
    child.stdout.on("data", (chunk) => {
      pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
      let at = 0;
      while (pending.length - at >= kFrameBytes) {
        const frame = pending.subarray(at, at + kFrameBytes);
        sums.push(summed(frame));
        last = Buffer.from(frame);
        at += kFrameBytes;
      }
      pending = pending.subarray(at);
    });
    child.stderr.on("data", (chunk) => (errors += chunk));
    child.on("error", reject);
    child.on("close", (code) => {
      if (code !== 0) reject(new Error(`${command} ${args.join(" ")} exited with ${code}: ${errors}`));
      else if (pending.length) reject(new Error(`${command} ${args.join(" ")} left ${pending.length} bytes over`));
      else resolve({ sums, last });
    });
    if (input !== undefined) child.stdin.end(input);
  });
}

// The first frame (counted from 0) where two lists of sums differ, or -1.
export function firstDifference(a, b) {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return -1;
}
