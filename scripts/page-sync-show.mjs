#!/usr/bin/env node
// Stands in for the show binary under solventia4-sync-check: runs the web
// page "/n" in a headed Chromium (on $DISPLAY, playing into the PulseAudio
// server of $PULSE_SERVER) and, when ended by SIGTERM, writes the frame log
// to $SOLVENTIA_FRAME_LOG as the native show does: TIME_NS ORDER ROW on the
// monotonic clock.
//
//   page-sync-show.mjs --data DIR /n      (the sync check's arguments; ignored)
//   PAGE_DIR   the web build's page folder (build-web/page)
//   PAGE_SHOWN raf (the refresh that takes the frame from the canvas) or
//              raf+1 (one display frame later, when the compositor shows it;
//              the default)
//
// The picture's time is the page's own: the time of the first animation
// frame after the page put the frame on the canvas (the page puts each one
// at its tick; a refresh shows the newest one put before it), taken through
// performance.now() and mapped to the monotonic clock by round trips to the
// page. No screen grab: what Chromium and the X server add after the
// animation frame is not seen.
import { writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { openPage } from "./page-browser.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const pageDir = resolve(process.env.PAGE_DIR || join(here, "../build-web/page"));
const logPath = process.env.SOLVENTIA_FRAME_LOG;
const shownMode = process.env.PAGE_SHOWN || "raf+1";
if (!logPath) {
  console.error("page-sync-show: SOLVENTIA_FRAME_LOG is not set");
  process.exit(2);
}

// Set before the page's own script runs: every animation frame's time
// (an animation frame loop of its own: the page looks at the refreshes only
// now and then), and when a frame the show hands over went onto the canvas.
function recorder() {
  window.__sync = { shown: [], rafs: [], putting: false, put: false };
  const sync = window.__sync;
  const onFrame = (t) => {
    if (sync.rafs.length === 0 || t !== sync.rafs[sync.rafs.length - 1]) sync.rafs.push(t);
    requestAnimationFrame(onFrame);
  };
  requestAnimationFrame(onFrame);
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (sync.putting) sync.put = true;
    return put.apply(this, args);
  };
}

// The page's show() wrapped: a frame put on the canvas is recorded with the
// time it went there and the song position it was drawn for (the show
// reports it just before it hands the frame over).
function wrapPage() {
  const page = window.solventia;
  const sync = window.__sync;
  const show = page.show;
  page.show = function (...args) {
    sync.putting = true;
    sync.put = false;
    const putMs = performance.now();
    try {
      return show.apply(this, args);
    } finally {
      sync.putting = false;
      if (sync.put) sync.shown.push({ putMs, position: this.position });
    }
  };
}

const nowNs = () => Number(process.hrtime.bigint()); // CLOCK_MONOTONIC on Linux

// performance.now() to the monotonic clock: the round trip with the least
// time gives the mapping to within half of it.
async function clockOffset(page) {
  let best = { spanNs: Infinity, offsetNs: 0 };
  for (let i = 0; i < 40; ++i) {
    const before = nowNs();
    const ms = await page.evaluate(() => performance.now());
    const after = nowNs();
    if (after - before < best.spanNs) best = { spanNs: after - before, offsetNs: (before + after) / 2 - ms * 1e6 };
  }
  return best;
}

const run = await openPage(pageDir, { name: "solventia4-page-sync-", flags: ["--disable-gpu", "--window-size=800,700"],
                                      launch: { handleSIGTERM: false, handleSIGINT: false, handleSIGHUP: false } });
const page = await run.browser.newPage();
await page.evaluateOnNewDocument(recorder);
await page.goto(`${run.base}/?run=n`, { waitUntil: "load" });
await page.waitForSelector("#start:not([disabled])", { timeout: 60000 });
await page.evaluate(wrapPage);
const before = await clockOffset(page);
await page.click("#start");

let ending = false;
async function finish() {
  if (ending) return;
  ending = true;
  const after = await clockOffset(page);
  const { shown, rafs } = await page.evaluate(() => ({ shown: window.__sync.shown, rafs: window.__sync.rafs }));
  const audio = await page.evaluate(() => {
    const c = window.solventia.audioRunning();
    return c;
  });
  // The display frame: the median time between two animation frames.
  const gaps = [];
  for (let i = 1; i < rafs.length; ++i) gaps.push(rafs[i] - rafs[i - 1]);
  gaps.sort((a, b) => a - b);
  const periodMs = gaps.length ? gaps[gaps.length >> 1] : 0;
  const extraMs = shownMode === "raf" ? 0 : periodMs;
  const offsetNs = (before.offsetNs + after.offsetNs) / 2;
  // Each refresh shows the newest frame put on the canvas before it.
  const lines = [];
  let p = 0;
  for (const rafMs of rafs) {
    let newest = null;
    while (p < shown.length && shown[p].putMs < rafMs) newest = shown[p++];
    if (newest) lines.push(`${Math.round((rafMs + extraMs) * 1e6 + offsetNs)} ${newest.position >> 8} ${newest.position & 255}`);
  }
  writeFileSync(logPath, lines.join("\n") + "\n");
  console.log(`page frames put on the canvas ${shown.length}, shown ${lines.length}, display frame ${periodMs.toFixed(3)} ms (${shownMode}), ` +
              `clock mapping within ${(before.spanNs / 2e6).toFixed(2)} / ${(after.spanNs / 2e6).toFixed(2)} ms, ` +
              `moved ${((after.offsetNs - before.offsetNs) / 1e6).toFixed(2)} ms over the run, sound ${audio ? "on" : "OFF"}`);
  await run.close();
  process.exit(0);
}
process.on("SIGTERM", () => {
  finish().catch((e) => {
    console.error(`page-sync-show: ${e.message}`);
    process.exit(1);
  });
});
