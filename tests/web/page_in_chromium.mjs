// The page in headless Chromium: it loads, Start runs the show, the console
// shows the banner, the canvas shows the show's picture at 70 frames a
// second, the viewer's keys work, ESC ends the show with the closing texts
// (in fullscreen too); on the capture clock its frames are the native
// capture's, the inspector shown and a pause taken; and a page that cannot
// load says why.
//
// Usage: node page_in_chromium.mjs PAGE_DIR NATIVE_TOOL DATA_DIR
// (CHROMIUM names the browser, /usr/bin/chromium by default.)
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { spawnSync } from "node:child_process";
import puppeteer from "puppeteer-core";
import { serve } from "../../scripts/serve-page.mjs";
import { captureSums, fnvSum, kFrameBytes } from "./frame_sums.mjs";

if (process.argv.length < 5) {
  console.error("usage: page_in_chromium.mjs PAGE_DIR NATIVE_TOOL DATA_DIR");
  process.exit(2);
}
const [pageDir, nativeTool, dataDir] = process.argv.slice(2, 5).map((p) => resolve(p));

const kBanner = ":: P :: L :: I :: M :: S :: I :: C :: :: V :: O :: R :: N ::\r\n";
const kClosing = "\r\nNever mind the VornMachine, just mind its impact on you...\r\n";
// The foggy full-screen picture holds the screen from position 256 to 512.
const kPictureLow = 258;
const kPictureHigh = 512;
// Far enough for the title cards and the first effects.
const kCaptureFrames = 4500;

let failed = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failed++;
}

function nativeFrames(args, input) {
  const run = spawnSync(nativeTool, [...args, "--raw", "-"], { cwd: dataDir, maxBuffer: 1 << 30, input });
  if (run.status !== 0) throw new Error(`${nativeTool} ${args.join(" ")}: ${run.stderr}`);
  return run.stdout;
}

// RGB565 widened to RGBA the way the page puts it on the canvas.
function widened(bytes, at) {
  const rgba = new Uint8Array(320 * 200 * 4);
  for (let i = 0; i < 320 * 200; ++i) {
    const p = bytes[at + 2 * i] | (bytes[at + 2 * i + 1] << 8);
    const r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    rgba.set([(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255], 4 * i);
  }
  return rgba;
}

function samePixels(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

async function canvasPixels(page) {
  return Uint8Array.from(
    await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      return Array.from(canvas.getContext("2d").getImageData(0, 0, 320, 200).data);
    }),
  );
}

const status = (page) =>
  page.evaluate(() => {
    const s = window.solventia;
    return { frames: s.frames, position: s.position, lateMs: s.lateMs, workMs: s.workMs, slipMs: s.slipMs,
             running: s.running, paused: s.paused, songSeconds: s.songSeconds, exactFrame: s.exactFrame,
             runs: s.runs, text: s.text, now: performance.now() };
  });

async function waitFor(page, what, test, timeoutMs) {
  const start = Date.now();
  for (;;) {
    const s = await status(page);
    if (test(s)) return s;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what} (frames ${s.frames}, position ${s.position})`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Width and height from a PNG's header.
function pngSize(bytes) {
  const png = bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]));
  return png ? [bytes.readUInt32BE(16), bytes.readUInt32BE(20)] : [0, 0];
}

async function waitForFiles(folder, count, timeoutMs) {
  const start = Date.now();
  for (;;) {
    // Chromium writes a download under a temporary name first.
    const names = readdirSync(folder).filter((n) => n.endsWith(".png"));
    if (names.length >= count || Date.now() - start > timeoutMs) return names.sort();
    await sleep(100);
  }
}

async function startShow(browser, base, query) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  await page.goto(`${base}/${query}`, { waitUntil: "load" });
  await page.waitForSelector("#start:not([disabled])", { timeout: 60000 });
  await page.click("#start");
  return page;
}

// The real-time run: banner, picture, frame rate, ESC.
async function realTimeRun(browser, base) {
  const page = await startShow(browser, base, "?run=n");
  await waitFor(page, "the banner", (s) => s.text.includes(kBanner), 30000);
  check(true, "Start runs the show and the console shows the banner");
  const audio = await page.evaluate(() => window.solventia.audioRunning());
  console.log(`     sound: ${audio ? "Web Audio running" : "the \"No sound\" clock"}`);

  const first = await waitFor(page, "the foggy picture", (s) => s.position > kPictureLow, 90000);
  await new Promise((r) => setTimeout(r, 4000));
  const last = await status(page);
  const pixels = await canvasPixels(page);
  const after = await status(page);
  const frames = last.frames - first.frames;
  const seconds = (last.now - first.now) / 1000;
  const fps = frames / seconds;
  const lateMs = (last.lateMs - first.lateMs) / Math.max(frames, 1);
  const workMs = (last.workMs - first.workMs) / Math.max(frames, 1);
  const slipMs = last.slipMs - first.slipMs;
  console.log(`     ${frames} frames in ${seconds.toFixed(2)} s: ${fps.toFixed(2)} frames per second ` +
              `(wake-ups ${lateMs.toFixed(2)} ms late, ${workMs.toFixed(2)} ms of work a frame, ` +
              `the clock slipped ${slipMs.toFixed(1)} ms)`);

  if (after.position > kPictureLow && after.position <= kPictureHigh) {
    // One pass of the timeline at a position of the picture's stretch.
    const expected = widened(nativeFrames(["-p", "-"], `${kPictureLow + 10}\n`), 0);
    check(samePixels(pixels, expected), "the canvas holds the show's picture, pixel for pixel");
  } else {
    check(false, `the canvas was read inside the picture's stretch (position ${after.position})`);
  }

  // Every frame offered after its tick moves the clock's later ticks back:
  // a machine too slow or too busy to offer frames in time (a loaded CI
  // machine) loses frames that way, and is not held to the rate. Up to
  // three frames' worth of slip still leaves 67 frames a second.
  const keepsUp = slipMs <= 3 * (1000 / 70);
  if (keepsUp) {
    check(Math.abs(fps - 70) <= 3, `the frame rate is 70 +- 3 (${fps.toFixed(2)})`);
  } else {
    console.log(`NOTE the machine does not keep up, so the frame rate (${fps.toFixed(2)}) is not held to 70 +- 3`);
  }

  await viewerKeys(page);

  // The pointer over a running show goes once it has rested, and comes back.
  await page.mouse.move(200, 200);
  await sleep(2600);
  const resting = await page.$eval("#screen", (e) => getComputedStyle(e).cursor);
  await page.mouse.move(220, 210);
  const moved = await page.$eval("#screen", (e) => getComputedStyle(e).cursor);
  check(resting === "none" && moved !== "none", `the pointer hides after resting and comes back (${resting}, ${moved})`);

  // Ended in fullscreen, the end screen is inside the fullscreen element.
  await page.click("#fullscreen");
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 10000 });
  await page.keyboard.press("Escape");
  const ended = await waitFor(page, "the end of the show", (s) => !s.running, 20000);
  check(ended.text.endsWith(kClosing), "ESC ends the show with the closing texts");
  const end = await page.evaluate(() => {
    const again = document.getElementById("again");
    const box = again.getBoundingClientRect();
    const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return { fullscreen: document.fullscreenElement !== null, visible: !again.hidden && box.width > 0,
             onTop: top === again, closing: document.getElementById("closing").textContent };
  });
  check(end.fullscreen && end.visible && end.onTop && end.closing.includes("Never mind the VornMachine"),
        "a show ended in fullscreen leaves its closing texts and a clickable \"Play again\" on the screen");

  await page.click("#again");
  await waitFor(page, "the second run", (s) => s.runs === 2 && s.running && s.frames > 10, 60000);
  await page.keyboard.press("Escape");
  const again = await waitFor(page, "the end of the second run", (s) => !s.running, 20000);
  check(again.text.startsWith("\r\n") && again.text.includes(kBanner) && again.text.endsWith(kClosing),
        "\"Play again\" runs the show once more, from its banner to its closing texts");
  await page.close();
}

// Space and F12 during a real-time run. A paused show stops picture and
// sound: the canvas stays as it is, the audio context is suspended and the
// sample heard stands still, and both go on after.
async function viewerKeys(page) {
  const heard = () => page.evaluate(() => window.solventia.audioHeard());
  await page.keyboard.press("Space");
  await sleep(300);
  const held = await canvasPixels(page);
  const heldAt = await status(page);
  const heardAt = await heard();
  await sleep(1000);
  const still = samePixels(held, await canvasPixels(page)) && (await status(page)).frames === heldAt.frames;
  const silent = await page.evaluate(() => !window.solventia.audioRunning() || window.solventia.audioState() === "suspended");
  const heardStill = (await heard()) === heardAt;
  await page.keyboard.press("Space");
  // The picture of this stretch stands still by itself: the frames and the
  // sound show that the show goes on.
  const audio = await page.evaluate(() => window.solventia.audioRunning());
  const framesOn = await waitFor(page, "the show after the pause", (s) => s.frames > heldAt.frames + 20, 20000)
    .then(() => true, () => false);
  const moved = framesOn && (!audio || (await heard()) > heardAt);
  check(still && silent && heardStill && moved,
        "Space holds picture and sound where they are and goes on from there " +
        `(held ${still}, sound stopped ${silent && heardStill}, moving again ${moved})`);

  const downloads = mkdtempSync(join(tmpdir(), "solventia4-downloads-"));
  try {
    const session = await page.target().createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.keyboard.press("F12");
    const names = await waitForFiles(downloads, 2, 20000);
    const shown = await page.evaluate(() => {
      const box = document.getElementById("picture");
      return [Math.round(box.clientWidth * devicePixelRatio), Math.round(box.clientHeight * devicePixelRatio)];
    });
    const sizes = names.map((n) => pngSize(readFileSync(join(downloads, n))).join("x")).sort();
    const expected = ["320x200", shown.join("x")].sort();
    check(names.length === 2 && sizes.join() === expected.join(),
          `F12 downloads the frame and the picture as shown as PNG files (${names.join(", ")}: ${sizes.join(", ")})`);
  } finally {
    rmSync(downloads, { recursive: true, force: true });
  }
}

// Seeking: a start link, then, paused, the timeline and the keys; each
// frame a seek shows is the one the native capture's --from writes there,
// and the show stays paused. Then it goes on from there, and a seek past
// the end ends it as Esc does.
async function seekRun(browser, base) {
  const page = await startShow(browser, base, "?run=n&at=10:0");
  const map = await page.evaluate(() => window.solventia.showMap);
  const seeks = () => page.evaluate(() => window.solventia.seekMs.length);
  const started = await waitFor(page, "the start link's seek", (s) => s.position >= 10 * 256 && s.frames > 5, 90000);
  check(started.position < 11 * 256 && started.songSeconds >= map.chapters[10].frame / 70 - 0.5,
        `?at=10:0 starts the show there, the music too (position ${started.position}, ${started.songSeconds.toFixed(2)} s)`);

  await page.keyboard.press("Space");
  await waitFor(page, "the pause", (s) => s.paused, 5000);
  // What each seek shows against what the capture tool writes for it.
  const shownAfter = async (what, act, from) => {
    const before = await seeks();
    await act();
    // A drag asks for many: the last one's frame counts.
    await page.waitForFunction((n) => {
      const s = window.solventia;
      return s.seekMs.length > n && !s.seekPending() && s.seeksShown === s.seekMs.length;
    }, { timeout: 60000 }, before);
    const frame = await page.evaluate(() => window.solventia.exactFrame);
    await sleep(200);
    const pixels = await canvasPixels(page);
    const native = widened(nativeFrames(["--no-boot", "--from", from ? from(frame) : String(frame / 70), "--frames", "1"]), 0);
    const paused = await page.evaluate(() => window.solventia.paused && window.solventia.running);
    check(samePixels(pixels, native) && paused, `${what} shows the capture's frame ${frame} and stays paused`);
    return frame;
  };
  const box = await page.$eval("#track", (e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
  const clickAt = (share) => page.mouse.click(box[0] + share * box[2], box[1] + box[3] / 2);
  // In the corridor, then back to the ribbons: the way back is the long one.
  const corridor = await shownAfter("a click on the timeline", () => clickAt((map.chapters[12].frame + 900) / map.frames));
  await shownAfter("a click on the timeline further back", () => clickAt((map.chapters[9].frame + 100) / map.frames));
  const dragged = await shownAfter("a drag along the timeline", async () => {
    await page.mouse.move(box[0] + 0.3 * box[2], box[1] + box[3] / 2);
    await page.mouse.down();
    await page.mouse.move(box[0] + 0.5 * box[2], box[1] + box[3] / 2, { steps: 8 });
    await page.mouse.up();
  });
  const near = (frame) => Math.abs(frame - Math.round(0.5 * map.frames)) <= 2;
  check(near(dragged), `the drag ends where the pointer let go (frame ${dragged})`);
  const stepped = await shownAfter("\".\" while paused", () => page.keyboard.press("."));
  check(stepped === dragged + 1, `"." steps one frame on (${dragged} to ${stepped})`);
  await shownAfter("\",\" while paused", () => page.keyboard.press(","));
  const back = await shownAfter("Left", () => page.keyboard.press("ArrowLeft"));
  check(back === dragged - 350, `Left goes 5 s back (${dragged} to ${back})`);
  const next = await shownAfter("Page Down", () => page.keyboard.press("PageDown"),
                                () => { const c = map.chapters.find((c) => c.frame > back); return `${c.start >> 8}:${c.start & 255}`; });
  await shownAfter("Page Up at a chapter's start", () => page.keyboard.press("PageUp"));
  check(corridor > 0 && next > back, "the seeks went where they were asked to");
  const made = await page.evaluate(() => window.solventia.snapshots && window.solventia.snapshots.taken);
  check(made > 0, `the seeks came from the snapshots the worker made (${made} taken)`);
  const ms = await page.evaluate(() => window.solventia.seekMs);
  console.log(`     seeks took ${ms.map((m) => m.toFixed(0)).join(", ")} ms (asked to shown on the canvas)`);

  await page.keyboard.press("Space");
  const on = await waitFor(page, "the show after the seeks", (s) => s.exactFrame < 0 && s.songSeconds > next / 70 + 1, 20000)
    .then(() => true, () => false);
  check(on, "Space goes on from the frame the seeks left, picture and music");
  await clickAt(0.999);
  await page.keyboard.press("PageDown");
  const ended = await waitFor(page, "the end of the show", (s) => !s.running, 30000);
  check(ended.text.endsWith(kClosing), "Page Down in the closing fade ends the show with the closing texts");
  await page.close();

  // A bad start link starts at the beginning and says why on the page.
  for (const [query, expect] of [["?t=ten", /t=ten is not a time/], ["?at=3:300", /at=3:300 is not a song position/],
                                 ["?at=40:0", /past the end/]]) {
    const shown = await browser.newPage();
    await shown.goto(`${base}/${query}`, { waitUntil: "load" });
    await shown.waitForSelector("#start:not([disabled])", { timeout: 60000 });
    const note = await shown.$eval("#note", (e) => e.textContent);
    check(expect.test(note) && /starts at the beginning/.test(note), `${query} is noted on the page (${JSON.stringify(note)})`);
    await shown.close();
  }
}

// The single picture with "No sound" chosen on the form, which the page
// then remembers, as it does the volume.
async function pictureModeRun(browser, base) {
  let page = await browser.newPage();
  await page.goto(`${base}/?run=h`, { waitUntil: "load" });
  await page.waitForSelector("#start:not([disabled])", { timeout: 60000 });
  await page.select("#device", "none");
  await page.click("#start");
  const shown = await waitFor(page, "the picture", (s) => s.frames >= 1, 120000);
  check(shown.text.includes("Booting QRB!OS kernel") && !(await page.evaluate(() => window.solventia.audioRunning())),
        "?run=h shows the boot text and runs on the \"No sound\" clock when it is chosen");
  await page.keyboard.press("Escape");
  const ended = await waitFor(page, "the end of the picture", (s) => !s.running, 20000);
  check(ended.text.endsWith(kClosing + "\r\nGlowy (Brandt Kesselwig) says: U just experienced Solvendeus 4 :)\r\n"),
        "ESC ends the single picture with its extra closing line");
  const volume = await page.evaluate(() => window.solventia.volume);
  await page.keyboard.press("-");
  await page.keyboard.press("-");
  await page.keyboard.press("+");
  await page.close();
  page = await browser.newPage();
  await page.goto(`${base}/`, { waitUntil: "load" });
  check((await page.$eval("#device", (d) => d.value)) === "none", "the page remembers the sound device chosen");
  const kept = await page.evaluate(() => window.solventia.volume);
  check(kept === volume - 10, `+ and - set the volume, which a reload keeps (${volume} % became ${kept} %)`);
  await page.close();
}

// The viewer's looks: started fullscreen from its button, integer scaling
// in whole device pixels, the CRT look's glow over the frame (only ever
// brighter) while the canvas keeps the frame itself.
async function looksRun(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/?run=h&scale=integer&look=crt`, { waitUntil: "load" });
  await page.waitForSelector("#start-fullscreen:not([disabled])", { timeout: 60000 });
  await page.select("#device", "none");
  await page.click("#start-fullscreen");
  // Picture mode shows its one frame and holds it.
  await waitFor(page, "the picture", (s) => s.frames >= 1, 120000);
  await sleep(1000);
  const seen = await page.evaluate(() => {
    const picture = document.getElementById("picture").getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const frame = document.getElementById("screen").getContext("2d").getImageData(0, 0, 320, 200).data;
    const glow = document.getElementById("glow").getContext("2d").getImageData(0, 0, 320, 200).data;
    let darker = 0;
    let brighter = 0;
    for (let i = 0; i < frame.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        if (glow[i + c] < frame[i + c]) darker++;
        if (glow[i + c] > frame[i + c]) brighter++;
      }
    }
    return { fullscreen: document.fullscreenElement !== null, width: picture.width * ratio, height: picture.height * ratio,
             glowShown: !document.getElementById("glow").hidden, lines: !document.getElementById("scanlines").hidden,
             darker, brighter };
  });
  check(seen.fullscreen, "\"Start fullscreen\" starts the show fullscreen");
  check(Math.abs(seen.width / 320 - Math.round(seen.width / 320)) < 0.01 &&
        Math.abs(seen.height / 200 - Math.round(seen.height / 200)) < 0.01,
        `scale=integer shows the frame at whole multiples (${seen.width}x${seen.height} device pixels)`);
  check(seen.glowShown && seen.lines && seen.darker === 0 && seen.brighter > 0,
        `look=crt lays the glow (only brighter: ${seen.brighter} channels) and the scanlines over the frame`);
  await page.keyboard.press("Escape");
  await page.close();
}

// The capture clock: every frame's sum, and the last frame on the canvas.
async function captureClockRun(browser, base) {
  const started = Date.now();
  const page = await startShow(browser, base, `?run=n&clock=capture&frames=${kCaptureFrames}`);
  // The inspector over the picture and a pause on the way leave the frames
  // as they are.
  await waitFor(page, "the capture clock's first frames", (s) => s.frames > 50, 120000);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Space");
  await sleep(300);
  const held = await status(page);
  const heldPixels = await canvasPixels(page);
  await sleep(700);
  const inspector = await page.$eval("#inspector", (e) => ({ hidden: e.hidden, text: e.textContent }));
  const stillHeld = (await status(page)).frames === held.frames && samePixels(heldPixels, await canvasPixels(page));
  await page.keyboard.press("Space");
  // The capture clock runs as fast as the machine lets it, so where it is
  // held depends on the machine: any time, but one chapter marked.
  const listed = /^POS \d+\/\d+ \d+\nSLOT .*\nFPS .*PAUSED\nTIME \d+:\d\d\.\d\n([ >] OPENING\n(?:[ >] .*\n)*[ >] CLOSING FADE\n)$/s
    .exec(inspector.text);
  const marked = listed ? listed[1].split("\n").filter((line) => line.startsWith("> ")).length : 0;
  check(stillHeld && !inspector.hidden && marked === 1,
        "Tab shows the inspector over the picture (the song's time, the chapters, the current one marked), " +
        `Space holds the capture clock${stillHeld && !inspector.hidden && marked === 1 ? "" : `: ${JSON.stringify(inspector.text)}`}`);
  await page.keyboard.press("Tab");
  check(await page.$eval("#inspector", (e) => e.hidden), "Tab hides the inspector again");
  await waitFor(page, "the capture clock's run", (s) => s.runs === 1 && !s.running, 300000);
  console.log(`     the capture clock drew ${kCaptureFrames} frames in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  const sums = await page.evaluate(() => window.solventia.sums);
  const pixels = await canvasPixels(page);
  const native = await captureSums(nativeTool, ["--no-boot", "--frames", String(kCaptureFrames), "--raw", "-"], dataDir,
                                   undefined, fnvSum);
  const count = native.sums.length;
  let differs = -1;
  for (let k = 0; k < Math.max(count, sums.length); ++k) {
    if (sums[k] !== native.sums[k]) {
      differs = k;
      break;
    }
  }
  check(differs < 0, differs < 0 ? `the capture clock's ${count} frames equal the native capture's`
                                 : `the capture clock's frame ${differs} differs from the native capture's`);
  check(samePixels(pixels, widened(native.last, 0)), "the canvas shows the last frame as the native capture has it");
  check(held.frames < kCaptureFrames && !samePixels(heldPixels, pixels), "the canvas changes again after the pause");
  await page.close();
}

// A page that cannot run says so on the page, naming what failed: a file
// that is missing or broken, or an address parameter out of range.
async function failuresShown(browser, base) {
  const folder = mkdtempSync(join(tmpdir(), "solventia4-broken-"));
  const cases = [
    { what: "without solventia4.data", drop: "solventia4.data", query: "", expect: /solventia4\.data.*404/ },
    { what: "with a broken solventia4.wasm", broken: "solventia4.wasm", query: "", expect: /solventia4\.wasm.*not a module/ },
    { what: "without solventia4.js", drop: "solventia4.js", query: "", expect: /solventia4\.js.*404/ },
    { what: "asked for 2^31 capture frames", query: "?clock=capture&frames=2147483648", expect: /out of range/ },
    { what: "asked for -1 capture frames", query: "?clock=capture&frames=-1", expect: /out of range/ },
    { what: "asked for an unknown clock", query: "?clock=fast", expect: /clock=fast/ },
  ];
  const serveFrom = async (c) => {
    if (!c.drop && !c.broken) return [base, null];
    const dir = join(folder, c.drop || c.broken);
    mkdirSync(dir);
    for (const name of readdirSync(pageDir)) if (name !== c.drop) copyFileSync(join(pageDir, name), join(dir, name));
    if (c.broken) writeFileSync(join(dir, c.broken), "not a module");
    const server = await serve(dir, 0);
    return [`http://127.0.0.1:${server.address().port}`, server];
  };
  try {
    for (const c of cases) {
      const [at, server] = await serveFrom(c);
      const page = await browser.newPage();
      try {
        await page.goto(`${at}/${c.query}`, { waitUntil: "load" });
        const shown = await page
          .waitForFunction(() => !document.getElementById("problem").hidden && window.solventia.problem, { timeout: 10000 })
          .then(() => page.evaluate(() => ({ text: window.solventia.problem, start: !document.getElementById("setup").hidden })),
                () => ({ text: "", start: false }));
        check(c.expect.test(shown.text) && !shown.start,
              `the page ${c.what} says so within 10 s and offers no Start (${JSON.stringify(shown.text.slice(0, 120))})`);
      } finally {
        await page.close();
        if (server) server.close();
      }
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Where the browser cannot lock Esc, the page says to press it twice.
async function escapeWithoutKeyboardLock(browser, base) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, "keyboard", { get: () => undefined }));
  await page.goto(`${base}/`, { waitUntil: "load" });
  const keys = await page.$eval("#keys", (e) => e.textContent);
  check(keys.includes("press Esc twice"), "without the Keyboard Lock API the keys say to press Esc twice in fullscreen");
  await page.close();
}

const profile = mkdtempSync(join(tmpdir(), "solventia4-chromium-"));
const server = await serve(pageDir, 0);
const base = `http://127.0.0.1:${server.address().port}`;
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
              `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
let browser;
try {
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: false,
                                     protocolTimeout: 120000,
                                     args });
  await failuresShown(browser, base);
  await escapeWithoutKeyboardLock(browser, base);
  await realTimeRun(browser, base);
  await seekRun(browser, base);
  await captureClockRun(browser, base);
  await pictureModeRun(browser, base);
  await looksRun(browser, base);
} catch (error) {
  failed++;
  console.log(`FAIL ${error.message}`);
} finally {
  if (browser) await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
