// The page around the show: the Start button (browsers start sound only
// after a click), the sound set-up form, the canvas at 4:3 as large as the
// window allows, fullscreen, the viewer's keys, the console, the loading of
// the show's files, and the audio output. The show's WebAssembly calls in
// through Module.page.
//
// URL parameters: run=n (no boot text), run=h (the single picture);
// scale=sharp|integer|smooth and look=plain|crt, as the desktop's settings;
// clock=capture runs on the capture clock (no waits, no sound, frame k at
// k/70 s of the music), with frames=N to stop after N frames; at=ORDER:ROW
// or t=SECONDS starts the show there (a bad value starts it at the
// beginning, with a note).
//
// Where things go: what is laid over the picture (inside the fullscreen
// element, never drawn into the canvas) in #overlay; controls under the
// picture in #under; every key in the one table `keys` below, which also
// lists them beside the canvas.
"use strict";

(() => {
  const kRate = 44100;
  const kChoiceKey = "solventia4.sound";
  const kVolumeKey = "solventia4.volume";
  const kScaleKey = "solventia4.scale";
  const kLookKey = "solventia4.look";
  const kVolumeStep = 10;
  // The capture clock's frame count goes to the show as a 32-bit int.
  const kMaxCaptureFrames = 2147483647;
  // A file that sends nothing for this long counts as failed.
  const kStallMs = 30000;
  const kWhatToDo =
    "Serve the folder the web build made (build-web/page) as it is, for example with ./run.sh --web, " +
    "and send .wasm files as application/wasm.";

  const $ = (id) => document.getElementById(id);
  const viewer = $("viewer");
  const stage = $("stage");
  const picture = $("picture");
  const canvas = $("screen");
  const consoleBox = $("console");
  const form = $("setup");
  const device = $("device");
  const startButton = $("start");
  const againButton = $("again");
  const leaveButton = $("leave-fullscreen");
  const fullscreenButton = $("fullscreen");
  const screenshotButton = $("screenshot");
  const note = $("note");
  const inspectorBox = $("inspector");
  const pausedBox = $("paused");
  const hintBox = $("hint");
  const endBox = $("end");
  const closingBox = $("closing");
  const loadingBox = $("loading");
  const loadText = $("load-text");
  const loadProgress = $("load-progress");
  const problemBox = $("problem");
  // Desynchronized: the canvas's picture goes to the screen without being
  // composited with the rest of the page again, which in a software-drawn
  // browser halves the cost of showing each frame.
  const kCanvasOptions = { alpha: false, desynchronized: true };
  const context2d = canvas.getContext("2d", kCanvasOptions);
  const image = context2d.createImageData(320, 200);
  const imageWords = new Uint32Array(image.data.buffer);
  const glowCanvas = $("glow");
  const glowContext = glowCanvas.getContext("2d", kCanvasOptions);
  const glowImage = glowContext.createImageData(320, 200);
  const scanlines = $("scanlines");
  const scaleChoice = $("scale");
  const lookChoice = $("look");
  const startFullscreenButton = $("start-fullscreen");

  function stored(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null; // storage switched off: the defaults hold
    }
  }
  function store(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (e) {
      // Not remembered, then.
    }
  }

  // ---- The URL's parameters: checked, never guessed at.
  function readParameters(params) {
    const run = (params.get("run") || "").toLowerCase();
    const result = { mode: run === "n" ? 1 : run === "h" ? 2 : 0, captureClock: false, captureFrames: -1, problem: "",
                     scale: null, look: null };
    for (const [name, values] of [["scale", ["sharp", "integer", "smooth"]], ["look", ["plain", "crt"]]]) {
      const value = params.get(name);
      if (value === null) continue;
      if (values.includes(value)) {
        result[name] = value;
      } else {
        result.problem = `${name}=${value} is not one of ${values.join(", ")}.`;
      }
    }
    const clock = params.get("clock");
    const frames = params.get("frames");
    if (clock !== null && clock !== "capture") {
      result.problem = `clock=${clock} is not a clock this page has: clock=capture is the only one.`;
    } else if (clock === null && frames !== null) {
      result.problem = "frames= counts the capture clock's frames: it needs clock=capture.";
    } else if (clock === "capture") {
      result.captureClock = true;
      result.captureFrames = 0;
      if (frames !== null) {
        const count = /^[0-9]+$/.test(frames) ? Number(frames) : NaN;
        if (!(count <= kMaxCaptureFrames)) {
          result.problem = `frames=${frames} is out of range: the capture clock takes a whole number of frames ` +
                           `from 0 (the whole show) to ${kMaxCaptureFrames}.`;
        } else {
          result.captureFrames = count;
        }
      }
    }
    // Where the show starts: a bad value is no reason to refuse the page,
    // it starts at the beginning and says why.
    const at = params.get("at");
    const t = params.get("t");
    if (at !== null && t !== null) {
      result.startNote = "at= and t= both say where to start: give one of them.";
    } else if (at !== null) {
      const match = /^([0-9]{1,3}):([0-9]{1,3})$/.exec(at);
      if (match && Number(match[1]) <= 255 && Number(match[2]) <= 255) {
        result.start = { position: Number(match[1]) * 256 + Number(match[2]), text: `at=${at}` };
      } else {
        result.startNote = `at=${at} is not a song position ORDER:ROW (each 0 to 255).`;
      }
    } else if (t !== null) {
      const seconds = /^[0-9]+(\.[0-9]*)?$|^\.[0-9]+$/.test(t) ? Number(t) : NaN;
      if (Number.isFinite(seconds)) {
        result.start = { seconds, text: `t=${t}` };
      } else {
        result.startNote = `t=${t} is not a time in seconds (such as t=95 or t=95.5).`;
      }
    }
    if (result.start && (result.captureClock || result.mode === 2)) {
      result.startNote = `${result.start.text} is for the show in real time, not ${result.captureClock ? "the capture clock" : "the single picture"}.`;
      result.start = null;
    }
    return result;
  }
  const params = readParameters(new URLSearchParams(location.search));

  // The set-up form remembers its choice.
  const storedChoice = stored(kChoiceKey);
  if (storedChoice === "sound" || storedChoice === "none") device.value = storedChoice;
  if (params.captureClock) {
    device.value = "none";
    device.disabled = true;
  }

  // ---- The picture as large as its box allows: sharp and smooth at 4:3
  // in whole CSS pixels; integer in whole multiples of the frame's pixels
  // across and down in device pixels, the pixel shape nearest the 4:3
  // picture's 5:6 (within 5 % the largest), as on the desktop.
  function integerFactors(width, height) {
    const shape = 5 / 6;
    let best = null;
    let closest = [1, 1];
    let closestError = Infinity;
    for (let down = 1; down <= Math.max(1, Math.floor(height / 200)); ++down) {
      for (let across = 1; across <= Math.max(1, Math.floor(width / 320)); ++across) {
        const error = Math.abs(Math.log(across / down / shape));
        const area = across * down;
        if (error <= Math.log1p(0.05) && (!best || area > best[0] * best[1])) best = [across, down];
        if (error < closestError - 1e-12 || (error < closestError + 1e-12 && area > closest[0] * closest[1])) {
          closest = [across, down];
          closestError = Math.min(closestError, error);
        }
      }
    }
    return best || closest;
  }
  function fitScreen() {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    const ratio = window.devicePixelRatio || 1;
    let w = width;
    let h = Math.floor((width * 3) / 4);
    if (scaleChoice.value === "integer") {
      const [across, down] = integerFactors(Math.floor(width * ratio), Math.floor(height * ratio));
      w = (320 * across) / ratio;
      h = (200 * down) / ratio;
    } else if (h > height) {
      h = height;
      w = Math.floor((height * 4) / 3);
    }
    picture.style.width = w + "px";
    picture.style.height = h + "px";
    picture.classList.toggle("smooth", scaleChoice.value === "smooth");
    // One device pixel a scanline.
    picture.style.setProperty("--row", 1 / ratio + "px");
    // The inspector's two dozen lines fit over the picture.
    picture.style.setProperty("--inspector-font", Math.max(7, Math.min(12, h / 32)) + "px");
  }
  function applyLook() {
    page.look = lookChoice.value;
    glowCanvas.hidden = page.look !== "crt";
    scanlines.hidden = page.look !== "crt";
  }
  window.addEventListener("resize", fitScreen);
  for (const [choice, key, fromUrl] of [[scaleChoice, kScaleKey, params.scale], [lookChoice, kLookKey, params.look]]) {
    const kept = fromUrl || stored(key);
    if ([...choice.options].some((o) => o.value === kept)) choice.value = kept;
    choice.addEventListener("change", () => {
      store(key, choice.value);
      fitScreen();
      applyLook();
    });
  }
  fitScreen();

  // ---- Short messages over the picture.
  let hintTimer = 0;
  function hint(text, ms = 2500) {
    hintBox.textContent = text;
    hintBox.hidden = false;
    clearTimeout(hintTimer);
    hintTimer = setTimeout(() => (hintBox.hidden = true), ms);
  }

  // What went wrong, what failed and what to do, over the picture, with a
  // button that tries again; the Start form goes, so that nothing waits
  // disabled for ever.
  let retry = null;
  function showProblem(title, what, todo, again = { label: "Try again", run: () => location.reload() }) {
    retry = again.run;
    $("retry").textContent = again.label;
    $("problem-title").textContent = title;
    $("problem-what").textContent = what;
    $("problem-todo").textContent = todo;
    $("problem-todo").hidden = !todo;
    loadingBox.hidden = true;
    problemBox.hidden = false;
    form.hidden = true;
    page.problem = `${title} ${what} ${todo}`.trim();
  }
  $("retry").addEventListener("click", () => retry());

  // ---- Fullscreen: the viewer, so the end screen is inside it. Where the
  // browser can lock keys, Esc reaches the show in fullscreen (holding Esc
  // still leaves it); elsewhere the first Esc leaves fullscreen.
  const canLockEscape = !!(navigator.keyboard && navigator.keyboard.lock);
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (viewer.requestFullscreen) {
      viewer.requestFullscreen().catch(() => {});
    }
  }
  function lockEscape() {
    const wanted = !!document.fullscreenElement && page.running;
    if (canLockEscape) {
      if (wanted) navigator.keyboard.lock(["Escape"]).catch(() => {});
      else navigator.keyboard.unlock();
    } else if (wanted) {
      hint("Press Esc twice to end the show: the first press leaves fullscreen.", 4000);
    }
  }
  document.addEventListener("fullscreenchange", () => {
    fitScreen();
    leaveButton.hidden = !document.fullscreenElement;
    lockEscape();
  });
  // A clicked button would take Space and Enter from the show.
  fullscreenButton.addEventListener("click", () => {
    toggleFullscreen();
    viewer.focus();
  });
  leaveButton.addEventListener("click", toggleFullscreen);
  canvas.addEventListener("dblclick", toggleFullscreen);

  // As in the window: while the show runs, the pointer over it goes once it
  // has rested for two seconds; moving it brings it back.
  let restTimer = 0;
  function wakePointer() {
    viewer.classList.remove("resting");
    clearTimeout(restTimer);
    if (page.running) restTimer = setTimeout(() => viewer.classList.add("resting"), 2000);
  }
  viewer.addEventListener("mousemove", wakePointer);

  // ---- The display's refreshes as the page sees them: an animation
  // frame's time and the time between two. The frames go onto the canvas
  // at their ticks, not in animation frames, so the refreshes are looked at
  // only now and then while a show runs (two animation frames in a row),
  // the period refined over the whole time between two looks.
  const kRefreshLookMs = 500;
  const refresh = { lastMs: 0, periodMs: 1000 / 60, known: false, odd: 0, timer: 0 };
  function seeRefreshes(first, second) {
    const gap = second - first;
    // A gap far from the period is a refresh missed (a busy page), unless
    // three come in a row: then the display's rate has changed.
    const odd = refresh.known && Math.abs(gap - refresh.periodMs) > refresh.periodMs / 4;
    refresh.odd = odd ? refresh.odd + 1 : 0;
    if (gap > 2 && gap < 50 && (!odd || refresh.odd >= 3)) {
      refresh.periodMs = odd || !refresh.known ? gap : refresh.periodMs + (gap - refresh.periodMs) / 8;
      refresh.known = true;
      refresh.odd = 0;
    }
    const span = second - refresh.lastMs;
    const periods = Math.round(span / refresh.periodMs);
    if (refresh.lastMs > 0 && periods >= 2 && Math.abs(span / periods - refresh.periodMs) < refresh.periodMs / 50) {
      refresh.periodMs += (span / periods - refresh.periodMs) / 2;
    }
    refresh.lastMs = second;
  }
  function lookAtRefreshes() {
    requestAnimationFrame((first) => requestAnimationFrame((second) => seeRefreshes(first, second)));
  }
  function watchRefreshes(on) {
    clearInterval(refresh.timer);
    refresh.timer = on ? setInterval(lookAtRefreshes, kRefreshLookMs) : 0;
    if (on) lookAtRefreshes();
  }
  // The first refresh after `ms`.
  function refreshAfter(ms) {
    if (refresh.lastMs <= 0) return ms;
    return refresh.lastMs + Math.max(0, Math.ceil((ms - refresh.lastMs) / refresh.periodMs)) * refresh.periodMs;
  }

  // ---- The sound: each burst the show mixes is a buffer of its own,
  // started at the context's sample where the one before it ends, so the
  // browser's audio thread plays them with no script of the page's; through
  // a gain for the volume.
  const audio = { context: null, gain: null, running: false, leadFrames: 0, pausing: Promise.resolve(),
                  stream: null, sources: [] };

  // A stream is a run of the show's samples from sample 0: where each
  // stretch of it starts in the context's samples (a new stretch after the
  // queue ran dry).
  function newStream() {
    return { stretches: [], written: 0, nextFrame: 0 };
  }
  function stopSources() {
    for (const source of audio.sources) source.node.stop();
    audio.sources = [];
  }

  // Suspending the context stops its clock where it is, so a resumed show
  // goes on at the very sample it stopped at.
  function pauseAudio(paused) {
    const ctx = audio.context;
    // A run on the "No sound" clock leaves an earlier run's context asleep.
    if (!ctx || !audio.running) return;
    audio.pausing = audio.pausing.then(() => (paused ? ctx.suspend() : ctx.resume())).catch(() => {});
  }

  function readVolume() {
    const text = stored(kVolumeKey);
    const value = text !== null && /^[0-9]+$/.test(text) ? Number(text) : 100;
    return Math.min(100, Math.max(0, Math.round(value / kVolumeStep) * kVolumeStep));
  }

  // ---- The frames on the canvas. The show hands them over as drawn,
  // RGB565; each one put on the canvas is widened there, one look-up a
  // pixel (the top bits repeated below, as on the desktop), into RGBA.
  const widen = new Uint32Array(65536);
  {
    const bytes = new Uint8Array(widen.buffer);
    for (let p = 0; p < 65536; ++p) {
      const r = p >> 11;
      const g = (p >> 5) & 63;
      const b = p & 31;
      bytes.set([(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255], 4 * p);
    }
  }
  function putFrame(frame, glow) {
    for (let i = 0; i < 64000; ++i) imageWords[i] = widen[frame[i]];
    context2d.putImageData(image, 0, 0);
    if (glow) {
      glowImage.data.set(glow);
      glowContext.putImageData(glowImage, 0, 0);
    }
  }
  // The last frame left out (with no tick), kept so that a run's last frame
  // still ends up on the canvas.
  const leftOut = { frame: new Uint16Array(64000), glow: null, glowed: false, waiting: false, putMs: -Infinity };
  function putLeftOut() {
    if (!leftOut.waiting) return;
    leftOut.waiting = false;
    putFrame(leftOut.frame, leftOut.glowed ? leftOut.glow : null);
  }

  // ---- What the show and the tests see.
  const page = {
    text: "", // every console text as written, line ends and all
    frames: 0,
    position: 0,
    lateMs: 0, // summed lateness of the frame clock's wake-ups
    workMs: 0, // summed time the show's own code took between waits
    slipMs: 0, // summed time the frame clock's ticks slipped: frames offered after their tick
    running: false,
    runs: 0,
    sums: [], // capture clock: a sum of every frame's pixels
    escape: false,
    paused: false,
    inspectorShown: false,
    volume: readVolume(),
    problem: "", // the text of a failure shown on the page
    songSeconds: 0, // the song's time heard
    exactFrame: -1, // the capture clock's frame a seek showed, while the show has not moved on
    seekFrame: -1, // the timeline's frame not yet taken by the show
    seekMoves: [], // the keys' moves not yet taken, after seekFrame
    seekAskedAt: 0,
    seekMs: [], // how long each seek took, from asking to its frame on the canvas
    seeksShown: 0,
    closingAt: 0, // where in `text` the run's last frame was shown
    snapshots: null, // the worker's snapshots for the seeker, when a worker makes them

    write(text) {
      this.text += text;
      consoleBox.textContent += text.replace(/\r/g, "");
      consoleBox.scrollTop = consoleBox.scrollHeight;
    },
    openScreen() {
      return canvas !== null;
    },
    closeScreen() {},
    look: "plain",
    // The show hands each frame over at its tick (`ticked`), and it goes
    // onto the canvas there and then: each of the display's refreshes shows
    // the newest one, so on a 60 Hz display one frame in seven is left out,
    // evenly. Frames without a tick (as fast as drawn) go on at most one a
    // refresh.
    show(rgb565, ticked, glow) {
      const now = performance.now();
      const seen = ticked || now - leftOut.putMs >= refresh.periodMs;
      if (seen) {
        leftOut.waiting = false;
        leftOut.putMs = now;
        putFrame(rgb565, glow);
        drawTimeline();
      } else {
        leftOut.frame.set(rgb565);
        leftOut.glowed = !!glow;
        if (glow) {
          if (!leftOut.glow) leftOut.glow = new Uint8Array(256000);
          leftOut.glow.set(glow);
        }
        leftOut.waiting = true;
      }
      this.closingAt = this.text.length;
      screenshotButton.disabled = false;
    },
    takeEscape() {
      const pressed = this.escape;
      this.escape = false;
      return pressed;
    },
    inspect(text) {
      if (this.inspectorShown) inspectorBox.textContent = text;
    },
    audioRunning() {
      return audio.running;
    },
    audioState() {
      return audio.context ? audio.context.state : "none";
    },
    audioStart() {
      stopSources();
      audio.stream = newStream();
    },
    audioStop() {
      stopSources();
      audio.stream = null;
    },
    // `left` and `right` are views of the show's memory, copied here.
    audioQueue(left, right) {
      const ctx = audio.context;
      const stream = audio.stream;
      if (!stream || left.length === 0) return;
      const now = Math.floor(ctx.currentTime * kRate);
      const soonest = now + audio.leadFrames;
      if (stream.nextFrame < soonest) {
        stream.nextFrame = soonest;
        stream.stretches.push({ frame: soonest, sample: stream.written });
        // Only the stretch heard now and the ones after it are needed.
        while (stream.stretches.length > 2 && stream.stretches[1].frame < now - kRate) stream.stretches.shift();
      }
      const buffer = ctx.createBuffer(2, left.length, kRate);
      buffer.copyToChannel(left, 0);
      buffer.copyToChannel(right, 1);
      const node = ctx.createBufferSource();
      node.buffer = buffer;
      node.connect(audio.gain);
      // Whole samples of the context: the browser starts the buffer on that
      // very sample and copies it out as it is.
      node.start(stream.nextFrame / kRate);
      stream.nextFrame += left.length;
      stream.written += left.length;
      audio.sources = audio.sources.filter((source) => source.end > now);
      audio.sources.push({ node, end: stream.nextFrame });
    },
    // When a frame put on the canvas at `putMs` is on screen, in
    // performance.now()'s milliseconds: the next refresh takes it and the
    // compositor shows it one display frame after that.
    frameShownAt(putMs = performance.now()) {
      return refreshAfter(putMs) + refresh.periodMs;
    },
    // The stream's sample coming out at `atMs` (performance.now()'s time):
    // the context time the output timestamp says is heard then (now when not
    // given), in the stretch of the stream playing at it; 0 before the
    // stream starts. A suspended context's clock stands still, and so does
    // what is heard.
    audioHeard(atMs = performance.now()) {
      const stream = audio.stream;
      if (!stream || stream.stretches.length === 0) return 0;
      const ctx = audio.context;
      let time = 0;
      const ahead = ctx.state === "running" ? 1 : 0;
      const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
        time = stamp.contextTime + ahead * Math.max(0, atMs - stamp.performanceTime) / 1000;
      } else {
        time = ctx.currentTime - (ctx.outputLatency || 0) - (ctx.baseLatency || 0) +
               ahead * Math.max(0, atMs - performance.now()) / 1000;
      }
      const frame = time * kRate;
      let i = stream.stretches.length - 1;
      while (i > 0 && stream.stretches[i].frame > frame) --i;
      const stretch = stream.stretches[i];
      const end = i + 1 < stream.stretches.length ? stream.stretches[i + 1].sample : stream.written;
      return Math.max(0, Math.min(stretch.sample + (frame - stretch.frame), end));
    },
    status(frames, position, lateMs, workMs, slipMs, songSeconds, exactFrame) {
      this.frames = frames;
      this.position = position;
      this.lateMs = lateMs;
      this.workMs = workMs;
      this.slipMs = slipMs;
      this.songSeconds = songSeconds;
      this.exactFrame = exactFrame;
    },
    // The show takes the seek asked for: a frame (-1: none) and the moves
    // after it; later it says when the frame it leads to is on its way to
    // the canvas.
    takeSeekFrame() {
      const frame = this.seekFrame;
      this.seekFrame = -1;
      return frame;
    },
    takeSeekMoves() {
      const moves = this.seekMoves.join(" ");
      this.seekMoves = [];
      return moves;
    },
    seekPending() {
      return this.seekFrame >= 0 || this.seekMoves.length > 0;
    },
    seekShown(frame) {
      this.exactFrame = frame;
      drawTimeline();
      this.seeksShown++;
      const asked = this.seekAskedAt;
      // On the canvas with the next animation frame.
      requestAnimationFrame(() => this.seekMs.push(performance.now() - asked));
    },
    frameSum(frame, sum) {
      this.sums[frame] = sum;
    },
  };
  window.solventia = page;

  // ---- The viewer's actions.
  function setPaused(paused) {
    page.paused = paused;
    pausedBox.hidden = !paused;
    pauseAudio(paused);
    // Held, the timeline says where to the tenth at once.
    drawTimeline();
  }

  function setInspector(shown) {
    page.inspectorShown = shown;
    inspectorBox.hidden = !shown;
    if (!shown) inspectorBox.textContent = "";
  }

  function changeVolume(step) {
    page.volume = Math.min(100, Math.max(0, page.volume + step));
    store(kVolumeKey, String(page.volume));
    if (audio.gain) audio.gain.gain.value = page.volume / 100;
    hint(`Volume ${page.volume} %`);
  }

  // ---- The timeline under the picture, and the seeks it and the keys ask
  // for. Its time is the capture clock's: frame k is shown k/70 s into the
  // song, so a seek to a frame shows what the capture tool's --from writes
  // there. What the show has not taken yet is one seek: the timeline's
  // newest frame and the keys' moves after it, which the show works out as
  // the window's keys (the next chapter, 5 s on, ...), so a drag or a held
  // key never queues up more seeks than the show can make.
  const timelineBox = $("timeline");
  const track = $("track");
  const playedBar = $("played");
  const headMark = $("head");
  const chapterName = $("chapter-name");
  const songTime = $("song-time");
  // Held seek keys repeat at most this often.
  const kSeekRepeatMs = 120;
  let showMap = null; // { fps, frames, chapters: [{ name, start, frame }] }

  function timeText(seconds) {
    const tenths = Math.max(0, Math.floor(seconds * 10));
    return `${Math.floor(tenths / 600)}:${String(Math.floor(tenths / 10) % 60).padStart(2, "0")}.${tenths % 10}`;
  }
  function wholeSecondsText(seconds) {
    const whole = Math.max(0, Math.floor(seconds));
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
  }
  // The first frame at or after a time, as the capture tool's --from takes it.
  const frameAtTime = (seconds) => Math.max(0, Math.ceil(seconds * showMap.fps - 1e-9));
  function chapterAt(frame) {
    let i = 0;
    while (i + 1 < showMap.chapters.length && showMap.chapters[i + 1].frame <= frame) ++i;
    return i;
  }
  const seeking = () => page.running && showMap !== null && params.mode !== 2 && !params.captureClock;
  // Where the viewer is: the timeline's frame until the show has taken it,
  // the frame a seek showed while nothing has moved on since, else the
  // song's time heard.
  function viewedFrame() {
    if (page.seekFrame >= 0) return page.seekFrame;
    if (page.exactFrame >= 0) return page.exactFrame;
    return frameAtTime(page.songSeconds);
  }
  function asked() {
    if (page.seekFrame < 0 && page.seekMoves.length === 0) page.seekAskedAt = performance.now();
  }
  // To a frame of the capture clock; the moves asked before it are
  // overtaken by it.
  function seekTo(frame) {
    if (!seeking()) return;
    asked();
    page.seekFrame = Math.max(0, Math.min(Math.round(frame), showMap.frames - 1));
    page.seekMoves = [];
    drawTimeline();
  }
  // A move as the window's keys make it: start, next, previous, forward,
  // back, frame-forward, frame-back.
  function seekMove(move) {
    if (!seeking()) return;
    asked();
    page.seekMoves.push(move);
  }

  function loadShowMap() {
    const map = JSON.parse(Module.ccall("sv_show_map", "string", [], []));
    // Without the music the show has no time to show.
    if (!(map.frames > 0)) return;
    showMap = map;
    page.showMap = showMap;
    const marks = $("marks");
    marks.textContent = "";
    for (const chapter of showMap.chapters.slice(1)) {
      const mark = document.createElement("div");
      mark.className = "mark";
      mark.style.left = `${(100 * chapter.frame) / showMap.frames}%`;
      marks.appendChild(mark);
    }
    track.setAttribute("aria-valuemax", String(showMap.frames / showMap.fps));
    timelineBox.hidden = params.mode === 2;
    drawTimeline();
  }
  const startNote = () => (params.startNote ? `${params.startNote} The show starts at the beginning.` : "");
  // Where a link asks the show to start, as a frame; a note when it cannot.
  function startFrame() {
    const start = params.start;
    if (!start || !showMap) return 0;
    const frame = "position" in start
      ? Module.ccall("sv_frame_at_position", "number", ["number"], [start.position])
      : frameAtTime(start.seconds);
    if (frame < 0 || frame >= showMap.frames) {
      params.startNote = `${start.text} is past the end of the show (${timeText(showMap.frames / showMap.fps)}).`;
      params.start = null;
      return 0;
    }
    return frame;
  }

  // Each part of the timeline is touched only when what it shows changes
  // (the bar and its head when they move by a device pixel): every change
  // costs the browser a layout or a repaint, and the show puts a frame on
  // the canvas at every tick.
  const drawnTimeline = { pixel: -1, atMs: 0, value: "", chapter: "", time: "" };
  let trackPixels = 0;
  for (const change of ["resize", "fullscreenchange"]) {
    (change === "resize" ? window : document).addEventListener(change, () => {
      drawnTimeline.pixel = -1;
      drawTimeline();
    });
  }
  function setIfChanged(key, text, apply) {
    if (drawnTimeline[key] === text) return;
    drawnTimeline[key] = text;
    apply(text);
  }
  // While the show plays, the timeline moves at most four times a second
  // and its time reads whole seconds, as a video player's does: each change
  // costs the browser a repaint beside the picture's. Held, or right after
  // a seek, it shows where it is at once, to a tenth of a second.
  const kTimelineStepMs = 250;
  function drawTimeline() {
    if (!showMap || timelineBox.hidden) return;
    const frame = page.running ? Math.min(viewedFrame(), showMap.frames) : 0;
    const playing = page.running && !page.paused && page.seekFrame < 0 && page.exactFrame < 0;
    const now = performance.now();
    if (playing && drawnTimeline.pixel >= 0 && now - drawnTimeline.atMs < kTimelineStepMs) return;
    drawnTimeline.atMs = now;
    if (drawnTimeline.pixel < 0 || trackPixels === 0) trackPixels = track.clientWidth * (window.devicePixelRatio || 1);
    const pixel = Math.round((frame * trackPixels) / showMap.frames);
    if (pixel !== drawnTimeline.pixel) {
      drawnTimeline.pixel = pixel;
      const share = frame / showMap.frames;
      playedBar.style.transform = `scaleX(${share})`;
      headMark.style.transform = `translateX(${pixel / (window.devicePixelRatio || 1)}px)`;
    }
    const seconds = frame / showMap.fps;
    const text = playing ? wholeSecondsText : timeText;
    setIfChanged("value", playing ? String(Math.floor(seconds)) : seconds.toFixed(1),
                 (value) => track.setAttribute("aria-valuenow", value));
    setIfChanged("chapter", showMap.chapters[chapterAt(frame)].name, (name) => (chapterName.textContent = name));
    setIfChanged("time", `${text(seconds)} / ${text(showMap.frames / showMap.fps)}`,
                 (time) => (songTime.textContent = time));
  }

  function frameUnder(event) {
    const box = track.getBoundingClientRect();
    const share = Math.min(1, Math.max(0, (event.clientX - box.left) / Math.max(1, box.width)));
    // The very end is the last frame, not past it.
    return Math.min(showMap.frames - 1, Math.round(share * showMap.frames));
  }
  let dragging = false;
  track.addEventListener("pointerdown", (event) => {
    if (!seeking() || event.button !== 0) return;
    event.preventDefault();
    dragging = true;
    track.setPointerCapture(event.pointerId);
    seekTo(frameUnder(event));
  });
  track.addEventListener("pointermove", (event) => {
    if (!showMap) return;
    const frame = frameUnder(event);
    track.title = `${showMap.chapters[chapterAt(frame)].name}, ${timeText(frame / showMap.fps)}`;
    if (dragging) seekTo(frame);
  });
  const endDrag = () => {
    dragging = false;
    // The keys go to the show again.
    viewer.focus();
  };
  track.addEventListener("pointerup", endDrag);
  track.addEventListener("pointercancel", endDrag);

  // The frame as drawn (320x200) and the picture at the size it is shown,
  // as two PNG downloads named like the window's screenshots.
  let lastStamp = "";
  let stampCount = 0;
  function timeStamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    const stamp = `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
                  `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
    stampCount = stamp === lastStamp ? stampCount + 1 : 1;
    lastStamp = stamp;
    // Numbered after "_" as the window's are, so a listing by name keeps
    // the order they were saved in.
    return stampCount === 1 ? stamp : `${stamp}_${String(stampCount).padStart(2, "0")}`;
  }
  function pngOf(source) {
    return new Promise((resolve) => source.toBlob(resolve, "image/png"));
  }
  function download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
  async function saveFrame() {
    const ratio = window.devicePixelRatio || 1;
    // A picture not laid out (a hidden tab) is taken at the window's default size.
    const width = Math.round(picture.clientWidth * ratio) || 960;
    const height = Math.round(picture.clientHeight * ratio) || 720;
    const shown = document.createElement("canvas");
    shown.width = width;
    shown.height = height;
    const shownContext = shown.getContext("2d");
    shownContext.imageSmoothingEnabled = false;
    shownContext.drawImage(canvas, 0, 0, width, height);
    const base = `solventia4-${timeStamp()}`;
    const small = `${base}.png`;
    const large = `${base}-${width}x${height}.png`;
    const [frameBlob, shownBlob] = await Promise.all([pngOf(canvas), pngOf(shown)]);
    if (!frameBlob || !shownBlob) {
      hint("The browser could not make the PNG files.");
      return;
    }
    download(frameBlob, small);
    download(shownBlob, large);
    hint(`Saved the frame as ${small} (320×200) and ${large} (as shown)`);
  }
  screenshotButton.addEventListener("click", () => {
    saveFrame();
    viewer.focus();
  });

  // ---- The keys, one table: what the dispatch below looks up and what the
  // list beside the canvas shows. `when`: only while that holds (the key
  // does what the browser does otherwise). `repeats`: a held key repeats.
  const running = () => page.running;
  const keys = [
    { names: ["Escape", "Esc"], label: "Esc", when: running, run: () => (page.escape = true),
      what: canLockEscape ? "ends the show (in fullscreen too; holding it leaves fullscreen)"
                          : "ends the show; in fullscreen press Esc twice (the first press leaves fullscreen)" },
    { names: ["F11", "Alt+Enter"], label: "F11 or Alt+Enter", run: toggleFullscreen,
      what: "fullscreen on and off (so does a double click on the picture)" },
    { names: [" ", "Spacebar"], label: "Space", when: running, run: () => setPaused(!page.paused),
      what: "pauses and resumes picture and sound together" },
    { names: ["Tab"], label: "Tab", when: running, run: () => setInspector(!page.inspectorShown),
      what: "shows or hides the inspector over the picture" },
    { names: ["+", "=", "Add"], label: "+ and -", repeats: true, run: () => changeVolume(kVolumeStep),
      what: "louder and quieter in steps of 10 % (remembered)" },
    { names: ["-", "_", "Subtract"], repeats: true, run: () => changeVolume(-kVolumeStep) },
    { names: ["F12"], label: "F12", when: () => !screenshotButton.disabled, run: saveFrame,
      what: "saves the frame as two PNG files: 320×200 and as shown" },
    { names: ["PageDown"], label: "Page Down and Up", when: seeking, repeatMs: kSeekRepeatMs, run: () => seekMove("next"),
      what: "the next chapter; the one before (the start of this one when more than 2 s into it)" },
    { names: ["PageUp"], when: seeking, repeatMs: kSeekRepeatMs, run: () => seekMove("previous") },
    { names: ["ArrowRight", "Right"], label: "Right and Left", when: seeking, repeatMs: kSeekRepeatMs,
      run: () => seekMove("forward"), what: "5 s on and back (so does the timeline under the picture: click or drag)" },
    { names: ["ArrowLeft", "Left"], when: seeking, repeatMs: kSeekRepeatMs, run: () => seekMove("back") },
    { names: ["Home"], label: "Home", when: seeking, run: () => seekMove("start"), what: "the start of the show" },
    { names: ["."], label: ". and ,", when: () => seeking() && page.paused, repeats: true,
      run: () => seekMove("frame-forward"), what: "while paused, one frame on and back" },
    { names: [","], when: () => seeking() && page.paused, repeats: true, run: () => seekMove("frame-back") },
  ];

  document.addEventListener("keydown", (event) => {
    if (event.ctrlKey || event.metaKey) return;
    const name = (event.altKey ? "Alt+" : "") + event.key;
    const key = keys.find((k) => k.names.includes(name));
    if (!key || (key.when && !key.when())) return;
    // The form's own keys stay the form's while it is in use.
    if (!page.running && event.target === device) return;
    event.preventDefault();
    if (event.repeat && !key.repeats && !key.repeatMs) return;
    if (event.repeat && key.repeatMs && performance.now() - (key.ranAt || 0) < key.repeatMs) return;
    key.ranAt = performance.now();
    key.run();
  });
  // Leaving the page ends the show the way ESC does.
  window.addEventListener("pagehide", () => (page.escape = true));

  const keyList = $("keys").tBodies[0];
  for (const key of keys) {
    if (!key.label) continue;
    const row = keyList.insertRow();
    const head = document.createElement("th");
    head.textContent = key.label;
    row.appendChild(head);
    row.insertCell().textContent = key.what;
  }

  // ---- Runs of the show.
  async function startAudio() {
    audio.running = false;
    if (device.value !== "sound") return;
    try {
      if (!audio.context) {
        // The show plays music rather than answering keys with sound: the
        // browser's larger buffers for playback wake its audio threads less
        // often, and the position heard allows for their delay.
        const ctx = new AudioContext({ sampleRate: kRate, latencyHint: "playback" });
        const gain = ctx.createGain();
        gain.gain.value = page.volume / 100;
        gain.connect(ctx.destination);
        audio.context = ctx;
        audio.gain = gain;
        // A buffer starts where it was put only if it reaches the audio
        // thread before that: two of its output buffers and a render
        // quantum ahead of the context's time, and a few milliseconds more.
        audio.leadFrames = Math.ceil((2 * (ctx.baseLatency || 0.02) + 0.01) * kRate) + 128;
      }
      const ctx = audio.context;
      await audio.pausing;
      await Promise.race([ctx.resume(), new Promise((resolve) => setTimeout(resolve, 2000))]);
      audio.running = ctx.state === "running" && ctx.sampleRate === kRate;
    } catch (e) {
      audio.running = false;
    }
    if (!audio.running) note.textContent = "The browser did not start its audio: the show runs on the \"No sound\" clock.";
  }

  async function runShow() {
    startButton.disabled = true;
    startFullscreenButton.disabled = true;
    endBox.hidden = true;
    form.hidden = true;
    note.textContent = [params.captureClock ? "Capture clock." : "", startNote()].join(" ").trim();
    store(kChoiceKey, device.value);
    await startAudio();
    consoleBox.textContent = "";
    page.text = "";
    page.sums = [];
    page.escape = false;
    page.closingAt = 0;
    page.running = true;
    page.runs++;
    page.exactFrame = -1;
    page.songSeconds = 0;
    page.seekFrame = -1;
    page.seekMoves = [];
    leftOut.waiting = false;
    leftOut.putMs = -Infinity;
    watchRefreshes(true);
    // A start link is a seek the show takes before its first frame.
    const from = startFrame();
    if (from > 0) seekTo(from);
    if (startNote()) hint(startNote(), 6000);
    viewer.focus();
    lockEscape();
    wakePointer();
    await Module.ccall("sv_run_show", "number", ["number", "number", "number"],
                       [params.mode, device.value === "sound" ? 1 : 0, params.captureFrames], { async: true });
    // The show's last frame stays on the canvas, even where it was left out.
    putLeftOut();
    watchRefreshes(false);
    page.running = false;
    page.seekFrame = -1;
    page.seekMoves = [];
    drawTimeline();
    wakePointer();
    setPaused(false);
    setInspector(false);
    lockEscape();
    if (audio.context) audio.pausing = audio.pausing.then(() => audio.context.suspend()).catch(() => {});
    // The end screen lies over the picture inside the fullscreen element,
    // so a show that ends in fullscreen still offers the way on.
    closingBox.textContent = page.text.slice(page.closingAt).replace(/\r/g, "").trim();
    endBox.hidden = false;
    againButton.focus();
  }

  applyLook();
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    // The click is what lets the page go fullscreen: asked for at once.
    if (event.submitter === startFullscreenButton && !document.fullscreenElement && viewer.requestFullscreen) {
      viewer.requestFullscreen().catch(() => {});
    }
    runShow();
  });
  againButton.addEventListener("click", () => runShow());

  // ---- Loading: the data and the WebAssembly are fetched here, so that a
  // failure names its file and status and the data's progress is shown;
  // the generated loader then takes them from memory.
  class LoadError extends Error {
    constructor(file, what) {
      super(`${file}: ${what}`);
      this.file = file;
    }
  }

  const loads = new Map(); // file -> { received, total }
  function showProgress() {
    let received = 0;
    let total = 0;
    let known = true;
    for (const load of loads.values()) {
      received += load.received;
      total += load.total;
      if (!load.total) known = false;
    }
    const mb = (n) => (n / 1048576).toFixed(1);
    if (known && total > 0) {
      loadProgress.max = total;
      loadProgress.value = received;
      loadText.textContent = `Loading the show: ${mb(received)} of ${mb(total)} MB`;
    } else {
      loadProgress.removeAttribute("value");
      loadText.textContent = `Loading the show: ${mb(received)} MB`;
    }
  }

  async function fetchFile(file) {
    const load = { received: 0, total: 0 };
    loads.set(file, load);
    const abort = new AbortController();
    let stalled = false;
    let timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        stalled = true;
        abort.abort();
      }, kStallMs);
    };
    watch();
    try {
      const response = await fetch(file, { cache: "no-cache", signal: abort.signal });
      if (!response.ok) throw new LoadError(file, `the server answered ${response.status} ${response.statusText}`.trim());
      load.total = Number(response.headers.get("Content-Length")) || 0;
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        load.received += value.length;
        watch();
        showProgress();
      }
      const bytes = new Uint8Array(load.received);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return bytes.buffer;
    } catch (e) {
      if (e instanceof LoadError) throw e;
      if (stalled) throw new LoadError(file, `nothing came for ${kStallMs / 1000} s`);
      throw new LoadError(file, `it could not be fetched (${e.message})`);
    } finally {
      clearTimeout(timer);
    }
  }

  // The seeker's snapshots, made from the page's load on by a worker
  // running the same module (solventia4-snapshots.js) for this page's run
  // kind, which the address fixes: every run takes them in from
  // page.snapshots. Without a worker the show makes them itself, a few
  // milliseconds of each frame.
  function makeSnapshots(module, data) {
    if (params.mode === 2 || params.captureClock || typeof Worker !== "function") return;
    // over: 1 all made, -1 failed; the times (performance.now()) for the
    // performance notes.
    const snapshots = { made: [], random: -1, over: 0, aheadFrame: -1, ahead: null, taken: 0,
                        startedMs: performance.now(), firstMs: 0, overMs: 0 };
    let worker;
    try {
      worker = new Worker("solventia4-snapshots.js");
    } catch (e) {
      return;
    }
    const end = (over) => {
      snapshots.over = over;
      snapshots.overMs = performance.now();
      worker.terminate();
    };
    worker.onmessage = ({ data: message }) => {
      if (message.type === "begun") {
        snapshots.random = message.random;
      } else if (message.type === "ahead") {
        snapshots.ahead = message.bytes;
      } else if (message.type === "snapshot") {
        if (snapshots.made.push(message.bytes) === 1) snapshots.firstMs = performance.now();
      } else {
        end(message.type === "done" ? 1 : -1);
      }
    };
    worker.onerror = () => end(-1);
    worker.postMessage({ module, data: data.slice(0), mode: params.mode, start: params.start });
    page.snapshots = snapshots;
  }

  let failed = false;
  function loadFailed(error) {
    if (failed) return;
    failed = true;
    const what = error instanceof LoadError ? error.message : String(error && error.message ? error.message : error);
    showProblem("The show could not be loaded.", what, kWhatToDo);
  }

  async function loadShow() {
    showProgress();
    let data;
    let wasm;
    try {
      [data, wasm] = await Promise.all([fetchFile("solventia4.data"), fetchFile("solventia4.wasm")]);
    } catch (e) {
      loadFailed(e);
      return;
    }
    window.Module = {
      page,
      noInitialRun: true,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      getPreloadedPackage(name, size) {
        if (data.byteLength !== size) {
          loadFailed(new LoadError("solventia4.data", `it has ${data.byteLength} bytes where this page's build ` +
                                                      `made ${size}: it is not this build's data`));
        }
        return data;
      },
      instantiateWasm(imports, receive) {
        WebAssembly.compile(wasm).then((module) => {
          makeSnapshots(module, data);
          return WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        }).catch((e) => loadFailed(new LoadError("solventia4.wasm", `it is not a module this page can run (${e.message})`)));
        return {};
      },
      onAbort(what) {
        if (failed) return;
        failed = true;
        showProblem("The show stopped.", String(what), "Reloading the page starts it again.");
      },
      onRuntimeInitialized() {
        if (failed) return;
        loadingBox.hidden = true;
        startButton.disabled = false;
        startFullscreenButton.disabled = false;
        loadShowMap();
        // The worker makes the start link's frame first, by the same rules.
        const from = startFrame();
        if (page.snapshots && from > 0) page.snapshots.aheadFrame = from;
        note.textContent = startNote();
      },
    };
    const script = document.createElement("script");
    script.src = "solventia4.js";
    // A script that is there but broken throws while it runs.
    window.addEventListener("error", (event) => {
      if (event.filename && event.filename.endsWith("/solventia4.js")) {
        loadFailed(new LoadError("solventia4.js", `it stopped with ${event.message}`));
      }
    });
    script.onerror = async () => {
      // The element does not say why; asking again does.
      let what = "it could not be loaded";
      try {
        const response = await fetch("solventia4.js", { method: "HEAD", cache: "no-cache" });
        if (!response.ok) what = `the server answered ${response.status} ${response.statusText}`.trim();
      } catch (e) {
        what = `it could not be fetched (${e.message})`;
      }
      loadFailed(new LoadError("solventia4.js", what));
    };
    document.body.appendChild(script);
  }

  if (params.problem) {
    showProblem("The page's address asks for something it cannot do.", params.problem,
                "Take that parameter out of the address, or give it a value from the range.",
                { label: "Open the page without parameters", run: () => location.assign(location.pathname) });
  } else {
    loadShow();
  }
})();
