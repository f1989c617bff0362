// The live seeker's snapshots, made away from the page's thread: a second
// copy of the show's WebAssembly (the module the page compiled, and the
// page's data) sets the show up as the page's run of the same kind does,
// plays it through on the capture clock at full speed and posts every
// snapshot to the page as it is made, its bytes handed over rather than
// copied; a start link's frame first. The page's seeker takes them in
// between frames.
"use strict";

self.onmessage = (event) => {
  const { module, data, mode, start } = event.data;
  const fail = (what) => self.postMessage({ type: "failed", what: String(what) });
  self.Module = {
    noInitialRun: true,
    print: () => {},
    printErr: (text) => console.warn(text),
    getPreloadedPackage: () => data,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module), fail);
      return {};
    },
    onAbort: fail,
    onRuntimeInitialized() {
      const made = self.Module.ccall("sv_make_snapshots", "number", ["number", "number", "number"],
                                     [mode, start && "position" in start ? start.position : -1,
                                      start && "seconds" in start ? start.seconds : -1]);
      self.postMessage({ type: made ? "done" : "failed", what: "the show's files could not be read" });
    },
  };
  try {
    importScripts("solventia4.js");
  } catch (e) {
    fail(e);
  }
};
