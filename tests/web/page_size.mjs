// What a visitor downloads, gzipped: the page's code (the WebAssembly, the
// scripts, the page) must stay small, and the whole, its data (pictures and
// music) with it, within 1.5 MB.
//
// Usage: node page_size.mjs PAGE_DIR
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

// Seeking brought the show's replay and snapshots into the page (about
// 20 KB gzipped); the limit moved from 400 KB with it.
const kCodeLimit = 430 * 1000; // bytes, gzipped
const kWholeLimit = 1500 * 1000;

const dir = process.argv[2];
if (!dir) {
  console.error("usage: page_size.mjs PAGE_DIR");
  process.exit(2);
}
let code = 0;
let data = 0;
for (const name of readdirSync(dir).sort()) {
  const bytes = readFileSync(join(dir, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  console.log(`${name.padEnd(24)} ${String(bytes.length).padStart(9)} bytes, ${String(packed).padStart(9)} gzipped`);
  if (name.endsWith(".data")) data += packed;
  else code += packed;
}
const whole = code + data;
console.log(`code ${code}, data ${data}, in all ${whole} bytes gzipped`);
let failed = false;
if (code > kCodeLimit) {
  console.log(`FAIL the page's code is ${code} bytes gzipped, over ${kCodeLimit}`);
  failed = true;
}
if (whole > kWholeLimit) {
  console.log(`FAIL the page is ${whole} bytes gzipped in all, over ${kWholeLimit}: its data (pvorn.qpk, pump2.xm) is ${data}`);
  failed = true;
}
if (failed) process.exit(1);
console.log(`ok   the page's code is under ${kCodeLimit} and the whole under ${kWholeLimit} bytes gzipped`);
