#!/usr/bin/env node
// The page's CPU cost while the show runs in headless Chromium: every
// process of the browser (browser, renderer, GPU, audio service and the
// rest) summed from /proc over a stretch of the show, with the busiest
// threads, the frames shown and the machine's load. Run through
// scripts/measure-page-cost.sh, which gives Chromium a private sound server.
//
//   page-cost.mjs PAGE_DIR [--seconds 20] [--settle 5] [--query ?run=n]
//                 [--window 1280,960] [--flag F]... [--json] [--profile] [--no-sound]
//
// --settle: seconds of the show before the measurement starts (the page's
// start-up is not what is measured). --flag: an extra Chromium switch, for
// example --flag=--disable-gpu (as the page's tests run it). --profile:
// after the measurement, the page's own script and WebAssembly sampled for
// the same stretch (DevTools' profiler, which costs CPU of its own, so
// never during the measurement), the functions taking the most time listed.
// --no-sound: "No sound" chosen on the page's form (its own clock, no worklet).
import { readdirSync, readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { resolve } from "node:path";
import { openPage } from "./page-browser.mjs";

const argv = process.argv.slice(2);
const options = { seconds: 20, settle: 5, query: "?run=n", window: "1280,960", flags: [], json: false, profile: false, sound: true };
let pageDir = "";
for (let i = 0; i < argv.length; ++i) {
  const [name, inline] = argv[i].startsWith("--") && argv[i].includes("=") ? argv[i].split(/=(.*)/s) : [argv[i], null];
  const value = () => (inline !== null ? inline : argv[++i]);
  if (name === "--seconds") options.seconds = Number(value());
  else if (name === "--settle") options.settle = Number(value());
  else if (name === "--query") options.query = value();
  else if (name === "--window") options.window = value();
  else if (name === "--flag") options.flags.push(value());
  else if (name === "--json") options.json = true;
  else if (name === "--profile") options.profile = true;
  else if (name === "--no-sound") options.sound = false;
  else if (!pageDir && !name.startsWith("--")) pageDir = resolve(name);
  else {
    console.error(`page-cost: ${argv[i]} is not an option this script takes`);
    process.exit(2);
  }
}
if (!pageDir || !(options.seconds > 0) || !(options.settle >= 0)) {
  console.error("usage: page-cost.mjs PAGE_DIR [--seconds N] [--settle N] [--query Q] [--window W,H] [--flag F]...");
  process.exit(2);
}

const kTick = 100; // clock ticks a second in /proc (USER_HZ)

function readStat(path) {
  try {
    const text = readFileSync(path, "utf8");
    // The name is in parentheses and may hold spaces.
    const close = text.lastIndexOf(")");
    const name = text.slice(text.indexOf("(") + 1, close);
    const fields = text.slice(close + 2).split(" ");
    return { name, ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch (e) {
    return null; // gone meanwhile
  }
}

// Every process under `root` (itself included): pid -> its kind, its CPU
// ticks and its threads' ticks.
function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readStat(`/proc/${entry}/stat`);
    if (stat) parents.set(Number(entry), stat.ppid);
  }
  const inTree = (pid) => {
    for (let p = pid, steps = 0; p > 1 && steps < 64; p = parents.get(p) ?? 0, ++steps) if (p === root) return true;
    return false;
  };
  const tree = new Map();
  for (const pid of parents.keys()) {
    if (!inTree(pid)) continue;
    // Chromium rewrites its processes' command lines, dropping --type=:
    // each kind is told by what is left and by its threads' names.
    let cmdline = "";
    const threads = new Map();
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readStat(`/proc/${pid}/task/${tid}/stat`);
        if (stat) threads.set(Number(tid), stat);
      }
    } catch (e) {
      continue;
    }
    const names = new Set([...threads.values()].map((t) => t.name));
    let kind = "utility";
    if (pid === root) kind = "browser";
    else if (cmdline.includes("--renderer-client-id")) kind = "renderer";
    else if (cmdline.includes("--gpu-preferences") || names.has("VizCompositorTh")) kind = "GPU";
    else if (names.has("AudioThread") || names.has("threaded-ml")) kind = "audio service";
    else if (names.has("NetworkService")) kind = "network service";
    const own = readStat(`/proc/${pid}/stat`);
    if (own) tree.set(pid, { kind, ticks: own.ticks, threads });
  }
  return tree;
}

// CPU over the stretch, in per cent of one core: by process kind and by
// thread (kind and name), from two snapshots of the tree.
function usage(before, after, seconds) {
  const byKind = new Map();
  const byThread = new Map();
  let total = 0;
  const add = (map, key, ticks) => map.set(key, (map.get(key) || 0) + ticks);
  for (const [pid, now] of after) {
    const then = before.get(pid);
    const ticks = now.ticks - (then ? then.ticks : 0);
    total += ticks;
    add(byKind, now.kind, ticks);
    for (const [tid, thread] of now.threads) {
      const old = then && then.threads.get(tid);
      add(byThread, `${now.kind}: ${thread.name}`, thread.ticks - (old ? old.ticks : 0));
    }
  }
  const percent = (ticks) => (100 * ticks) / kTick / seconds;
  const sorted = (map) => [...map].filter(([, t]) => t > 0).sort((a, b) => b[1] - a[1]).map(([k, t]) => [k, percent(t)]);
  return { total: percent(total), kinds: sorted(byKind), threads: sorted(byThread) };
}

// Self time by function over `seconds`, in per cent of a core, the idle
// time and the profiler's own left out.
async function profileOf(page, seconds) {
  const session = await page.createCDPSession();
  await session.send("Profiler.enable");
  await session.send("Profiler.setSamplingInterval", { interval: 200 });
  await session.send("Profiler.start");
  await sleep(seconds * 1000);
  const { profile } = await session.send("Profiler.stop");
  await session.detach();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  for (let i = 0; i < profile.samples.length; ++i) {
    const node = byId.get(profile.samples[i]);
    const f = node.callFrame;
    const name = `${f.functionName || "(anonymous)"} ${f.url ? f.url.split("/").pop() : ""}`.trim();
    self.set(name, (self.get(name) || 0) + (profile.timeDeltas[i + 1] ?? 0));
  }
  const spanUs = profile.endTime - profile.startTime;
  return [...self].filter(([n]) => !n.startsWith("(idle)"))
    .sort((a, b) => b[1] - a[1]).slice(0, 25).map(([n, us]) => [n, Number(((100 * us) / spanUs).toFixed(2))]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const status = (page) =>
  page.evaluate(() => ({ frames: window.solventia.frames, workMs: window.solventia.workMs, now: performance.now(), running: window.solventia.running,
                         audio: window.solventia.audioRunning() }));

let run = null;
let status_ = 0;
try {
  run = await openPage(pageDir, { name: "solventia4-page-cost-", flags: ["--headless", `--window-size=${options.window}`, ...options.flags],
                                  launch: { defaultViewport: null } });
  const root = run.browser.process().pid;
  const page = await run.browser.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${run.base}/${options.query}`, { waitUntil: "load" });
  await page.waitForSelector("#start:not([disabled])", { timeout: 120000 });
  await page.select("#device", options.sound ? "sound" : "none");
  await page.click("#start");
  await page.waitForFunction(() => window.solventia.frames > 0, { timeout: 120000 });
  await sleep(options.settle * 1000);
  const first = await status(page);
  const treeBefore = processTree(root);
  const loadBefore = loadavg()[0];
  await sleep(options.seconds * 1000);
  const treeAfter = processTree(root);
  const last = await status(page);
  const loadAfter = loadavg()[0];
  const seconds = (last.now - first.now) / 1000;
  const cost = usage(treeBefore, treeAfter, seconds);
  const look = await page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const gl = document.createElement("canvas").getContext("webgl");
    const info = gl && gl.getExtension("WEBGL_debug_renderer_info");
    return { width: Math.round(box.width * ratio), height: Math.round(box.height * ratio),
             webgl: gl ? (info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER)) : "none",
             drawing: window.solventia.drawing || "" };
  });
  const result = {
    page: pageDir, query: options.query, flags: options.flags, seconds: Number(seconds.toFixed(2)),
    framesPerSecond: Number(((last.frames - first.frames) / seconds).toFixed(2)), sound: last.audio,
    // The show's own code (drawing, mixing, the page's calls from it), per cent of a core.
    showWork: Number(((100 * (last.workMs - first.workMs)) / 1000 / seconds).toFixed(1)),
    picture: `${look.width}x${look.height}`, webgl: look.webgl, drawing: look.drawing,
    load: [Number(loadBefore.toFixed(1)), Number(loadAfter.toFixed(1))], total: Number(cost.total.toFixed(1)),
    kinds: cost.kinds.map(([k, p]) => [k, Number(p.toFixed(1))]),
    threads: cost.threads.slice(0, 12).map(([k, p]) => [k, Number(p.toFixed(1))]),
  };
  if (options.profile) result.profile = await profileOf(page, options.seconds);
  if (!last.running) {
    console.error("page-cost: the show ended before the measurement did");
    status_ = 1;
  }
  if (options.json) {
    console.log(JSON.stringify(result));
  } else {
    console.log(`${result.total.toFixed(1)} % of a core over ${result.seconds} s at ${result.framesPerSecond} frames/s ` +
                `(sound ${result.sound ? "on" : "off"}, picture ${result.picture}, WebGL: ${result.webgl}` +
                `${result.drawing ? `, drawing: ${result.drawing}` : ""}; load ${result.load.join(" -> ")})`);
    console.log(`  the show's own code between its waits: ${result.showWork.toFixed(1)} % (in the renderer's main thread)`);
    for (const [kind, p] of result.kinds) console.log(`  ${p.toFixed(1).padStart(5)} %  ${kind}`);
    console.log("  busiest threads:");
    for (const [thread, p] of result.threads) console.log(`  ${p.toFixed(1).padStart(5)} %  ${thread}`);
    if (result.profile) {
      console.log(`  the page's main thread, sampled over ${options.seconds} s (self time, per cent of a core):`);
      for (const [where, p] of result.profile) console.log(`  ${p.toFixed(2).padStart(6)} %  ${where}`);
    }
  }
} catch (error) {
  console.error(`page-cost: ${error.message}`);
  status_ = 1;
} finally {
  if (run) await run.close();
}
process.exit(status_);
