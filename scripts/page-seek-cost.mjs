#!/usr/bin/env node
// How long the page's seeks take in headless Chromium: the timeline of a
// running show is clicked at the places given, one after another, and each
// seek's time is read from the page (from the click to the frame on the
// canvas), with how long after the start it was asked for.
//
//   page-seek-cost.mjs PAGE_DIR [--wait SECONDS] [--at 0.78,0.3,...] [--every MS] [--query ?run=n]
//                     [--before-start MS]
//
// --wait: seconds of the show before the first click (the snapshots that
// make seeks quick are made in the first seconds); --at: where to click,
// as shares of the timeline (none: only the start); --every: the time
// between two clicks; --before-start: how long the loaded page waits for
// Start (the worker makes the snapshots from the page's load on). With a
// start link in the query (at= or t=) its seek is reported too.
import { loadavg } from "node:os";
import { resolve } from "node:path";
import { openPage } from "./page-browser.mjs";

const argv = process.argv.slice(2);
const options = { wait: 0, at: [0.97, 0.3, 0.75, 0.6, 0.9, 0.45, 0.8, 0.15, 0.7, 0.5], every: 300, query: "?run=n",
                  beforeStart: 0 };
let pageDir = "";
for (let i = 0; i < argv.length; ++i) {
  if (argv[i] === "--wait") options.wait = Number(argv[++i]);
  else if (argv[i] === "--at") options.at = argv[++i].split(",").filter((a) => a !== "").map(Number);
  else if (argv[i] === "--before-start") options.beforeStart = Number(argv[++i]);
  else if (argv[i] === "--every") options.every = Number(argv[++i]);
  else if (argv[i] === "--query") options.query = argv[++i];
  else pageDir = resolve(argv[i]);
}
if (!pageDir || options.at.some((a) => !(a >= 0 && a <= 1))) {
  console.error("usage: page-seek-cost.mjs PAGE_DIR [--wait SECONDS] [--at 0.78,0.3,...] [--every MS] [--query ?run=n]");
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = await openPage(pageDir, { name: "solventia4-seek-cost-", flags: ["--headless", "--disable-gpu"] });
try {
  const page = await run.browser.newPage();
  await page.goto(`${run.base}/${options.query}`, { waitUntil: "load" });
  await page.waitForSelector("#start:not([disabled])", { timeout: 60000 });
  await sleep(options.beforeStart);
  const clicked = await page.evaluate(() => performance.now());
  await page.click("#start");
  await page.waitForFunction(() => window.solventia.frames > 0, { timeout: 120000, polling: 1 });
  const first = await page.evaluate(() => performance.now());
  await page.waitForFunction(() => window.solventia.frames > 1, { timeout: 120000 });
  const started = Date.now();
  const link = /[?&](at|t)=/.test(options.query) ? await page.evaluate(() => window.solventia.seekMs[0]) : null;
  console.log(`Start to the first frame: ${(first - clicked).toFixed(0)} ms` +
              (link === null ? "" : `; the start link's seek (from Start, the show's set-up with it): ${link.toFixed(0)} ms`));
  await sleep(options.wait * 1000);
  const box = await page.$eval("#track", (e) => {
    const r = e.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height];
  });
  const times = [];
  for (const share of options.at) {
    const before = await page.evaluate(() => window.solventia.seekMs.length);
    const at = (Date.now() - started) / 1000;
    await page.mouse.click(box[0] + share * box[2], box[1] + box[3] / 2);
    await page.waitForFunction((n) => window.solventia.seekMs.length > n, { timeout: 60000 }, before);
    const ms = await page.evaluate(() => window.solventia.seekMs.at(-1));
    times.push(ms);
    console.log(`${at.toFixed(1).padStart(5)} s after the start, to ${share} of the timeline: ${ms.toFixed(0)} ms`);
    await sleep(options.every);
  }
  const sorted = [...times].sort((a, b) => a - b);
  if (sorted.length > 0) {
    console.log(`median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms, longest ${sorted.at(-1).toFixed(0)} ms`);
  }
  const made = await page.evaluate(() => {
    const s = window.solventia.snapshots;
    return s && { count: s.made.length, over: s.over, first: s.firstMs - s.startedMs, all: s.overMs - s.startedMs };
  });
  console.log(!made ? "no worker: the show made the snapshots itself"
    : made.over > 0 ? `the worker's ${made.count} snapshots: the first ${made.first.toFixed(0)} ms, all ${made.all.toFixed(0)} ms after it started`
    : `the worker: ${made.count} snapshots so far${made.over < 0 ? ", then it failed" : ""}`);
  console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(" ")}`);
} finally {
  await run.close();
}
