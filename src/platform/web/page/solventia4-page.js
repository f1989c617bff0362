// The page around the show: the Start button (browsers start sound only
// after a click), the sound set-up form, the canvas at 4:3 as large as the
// window allows, fullscreen, ESC, the console, and the audio output. The
// show's WebAssembly calls in through Module.page.
//
// URL parameters: run=n (no boot text), run=h (the single picture);
// clock=capture runs on the capture clock (no waits, no sound, frame k at
// k/70 s of the music), with frames=N to stop after N frames.
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  const run = (params.get("run") || "").toLowerCase();
  const mode = run === "n" ? 1 : run === "h" ? 2 : 0;
  const captureClock = params.get("clock") === "capture";
  const captureFrames = captureClock ? Math.max(0, parseInt(params.get("frames") || "0", 10) || 0) : -1;
  const kRate = 44100;
  const kChoiceKey = "solventia4.sound";

  const stage = document.getElementById("stage");
  const canvas = document.getElementById("screen");
  const consoleBox = document.getElementById("console");
  const form = document.getElementById("setup");
  const device = document.getElementById("device");
  const startButton = document.getElementById("start");
  const againButton = document.getElementById("again");
  const fullscreenButton = document.getElementById("fullscreen");
  const note = document.getElementById("note");
  const context2d = canvas.getContext("2d");
  const image = context2d.createImageData(320, 200);

  // The set-up form remembers its choice.
  try {
    const stored = localStorage.getItem(kChoiceKey);
    if (stored === "sound" || stored === "none") device.value = stored;
  } catch (e) {
    // Storage may be switched off; the form then starts from its default.
  }
  if (captureClock) {
    device.value = "none";
    device.disabled = true;
  }

  // The picture at 4:3, as large as its box allows, in whole device pixels.
  function fitScreen() {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    let w = width;
    let h = Math.floor((width * 3) / 4);
    if (h > height) {
      h = height;
      w = Math.floor((height * 4) / 3);
    }
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
  }
  window.addEventListener("resize", fitScreen);
  document.addEventListener("fullscreenchange", fitScreen);
  fitScreen();

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
  }
  fullscreenButton.addEventListener("click", toggleFullscreen);
  canvas.addEventListener("dblclick", toggleFullscreen);

  const audio = { context: null, node: null, running: false, generation: 0, report: null };

  // What the show and the tests see.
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

    write(text) {
      this.text += text;
      consoleBox.textContent += text.replace(/\r/g, "");
      consoleBox.scrollTop = consoleBox.scrollHeight;
    },
    openScreen() {
      return canvas !== null;
    },
    closeScreen() {},
    show(rgba) {
      image.data.set(rgba);
      context2d.putImageData(image, 0, 0);
    },
    takeEscape() {
      const pressed = this.escape;
      this.escape = false;
      return pressed;
    },
    audioRunning() {
      return audio.running;
    },
    audioStart() {
      audio.generation++;
      audio.report = null;
      audio.node.port.postMessage({ type: "start", generation: audio.generation });
    },
    audioStop() {
      audio.node.port.postMessage({ type: "stop" });
      audio.report = null;
    },
    audioQueue(left, right) {
      audio.node.port.postMessage({ type: "data", left, right }, [left.buffer, right.buffer]);
    },
    // The stream's sample coming out now: the last report of the output,
    // moved on by the frames of the context played since its end.
    audioHeard() {
      const report = audio.report;
      if (!report) return 0;
      const ctx = audio.context;
      let time = 0;
      if (ctx.getOutputTimestamp) time = ctx.getOutputTimestamp().contextTime || 0;
      if (!(time > 0)) time = ctx.currentTime - (ctx.outputLatency || 0) - (ctx.baseLatency || 0);
      return report.played + (time * ctx.sampleRate - report.end);
    },
    status(frames, position, lateMs, workMs, slipMs) {
      this.frames = frames;
      this.position = position;
      this.lateMs = lateMs;
      this.workMs = workMs;
      this.slipMs = slipMs;
    },
    frameSum(frame, sum) {
      this.sums[frame] = sum;
    },
  };
  window.solventia = page;

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" || event.key === "Esc") {
      if (page.running) page.escape = true;
    } else if (event.key === "F11") {
      event.preventDefault();
      toggleFullscreen();
    }
  });
  // Leaving the page ends the show the way ESC does.
  window.addEventListener("pagehide", () => (page.escape = true));

  async function startAudio() {
    audio.running = false;
    if (device.value !== "sound") return;
    try {
      if (!audio.context) {
        const ctx = new AudioContext({ sampleRate: kRate, latencyHint: "interactive" });
        await ctx.audioWorklet.addModule("solventia4-audio.js");
        const node = new AudioWorkletNode(ctx, "solventia4-output", { numberOfInputs: 0, outputChannelCount: [2] });
        node.port.onmessage = (event) => {
          if (event.data.generation === audio.generation) audio.report = event.data;
        };
        node.connect(ctx.destination);
        audio.context = ctx;
        audio.node = node;
      }
      const ctx = audio.context;
      await Promise.race([ctx.resume(), new Promise((resolve) => setTimeout(resolve, 2000))]);
      audio.running = ctx.state === "running" && ctx.sampleRate === kRate;
    } catch (e) {
      audio.running = false;
    }
    if (!audio.running) note.textContent = "The browser did not start its audio: the show runs on the \"No sound\" clock.";
  }

  async function runShow() {
    startButton.disabled = true;
    againButton.hidden = true;
    form.hidden = true;
    note.textContent = captureClock ? "Capture clock" : "";
    try {
      localStorage.setItem(kChoiceKey, device.value);
    } catch (e) {
      // Not remembered, then.
    }
    await startAudio();
    consoleBox.textContent = "";
    page.text = "";
    page.sums = [];
    page.escape = false;
    page.running = true;
    page.runs++;
    await Module.ccall("sv_run_show", "number", ["number", "number", "number"],
                       [mode, device.value === "sound" ? 1 : 0, captureFrames], { async: true });
    page.running = false;
    if (audio.context) audio.context.suspend().catch(() => {});
    againButton.hidden = false;
    againButton.focus();
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    runShow();
  });
  againButton.addEventListener("click", () => runShow());

  window.Module = {
    page,
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized() {
      startButton.disabled = false;
      note.textContent = "";
    },
  };
  const script = document.createElement("script");
  script.src = "solventia4.js";
  script.onerror = () => (note.textContent = "solventia4.js could not be loaded.");
  document.body.appendChild(script);
})();
