// The page's server against what a visitor and an attacker would try: it
// serves the folder's regular files to GET and HEAD and nothing else, stays
// answering whatever is asked of it, streams large files in bounded memory,
// and a port already taken gives one line naming WEB_PORT.
//
// Usage: node serve_page_cases.mjs
// (The server runs as a child process, so that its memory can be watched.)
import { execFileSync, spawn } from "node:child_process";
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { serve } from "../../scripts/serve-page.mjs";

const kServer = resolve(dirname(fileURLToPath(import.meta.url)), "../../scripts/serve-page.mjs");
const kLarge = 512 * 1024 * 1024;
// The server's own memory may grow by this much while it sends kLarge bytes.
const kMemoryBound = 128 * 1024 * 1024;
const kCap = 64; // the server's cap on open connections

let failed = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failed++;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One request; resolves to status, headers and the body's length (or the
// body itself, up to a small size).
function fetchRaw(port, method, path, { timeoutMs = 10000 } = {}) {
  return new Promise((resolvePromise) => {
    const req = request({ host: "127.0.0.1", port, method, path, agent: false }, (res) => {
      let length = 0;
      const kept = [];
      res.on("data", (chunk) => {
        length += chunk.length;
        if (length <= 1 << 16) kept.push(chunk);
      });
      res.on("end", () => resolvePromise({ status: res.statusCode, headers: res.headers, length, body: Buffer.concat(kept) }));
      res.on("error", () => resolvePromise({ status: -1, headers: {}, length }));
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error("timed out")));
    req.on("error", (e) => resolvePromise({ status: -1, error: e.message, headers: {}, length: 0 }));
    req.end();
  });
}

// A request line sent as is, for paths the client library would not send.
function rawStatus(port, line) {
  return new Promise((resolvePromise) => {
    const socket = connect(port, "127.0.0.1", () => socket.write(`${line}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`));
    let text = "";
    socket.on("data", (d) => (text += d.toString("latin1")));
    socket.on("close", () => resolvePromise(Number((text.match(/^HTTP\/1\.1 (\d+)/) || [])[1] || -1)));
    socket.on("error", () => {});
    socket.setTimeout(10000, () => socket.destroy());
  });
}

function startServer(folder, port = 0) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(process.execPath, [kServer, folder, String(port)], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/127\.0\.0\.1:(\d+)\//);
      if (m) resolvePromise({ child, port: Number(m[1]) });
    });
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => reject(Object.assign(new Error(`server ended (${code}): ${err}`), { code, err })));
  });
}

// The largest resident size the process has had, in bytes.
function peakMemory(pid) {
  const m = readFileSync(`/proc/${pid}/status`, "utf8").match(/VmHWM:\s+(\d+) kB/);
  return m ? Number(m[1]) * 1024 : 0;
}

const folder = mkdtempSync(join(tmpdir(), "solventia4-serve-"));
const served = join(folder, "page");
mkdirSync(served);
mkdirSync(join(served, "sub"));
const kIndex = "<!DOCTYPE html><title>page</title>\n";
writeFileSync(join(served, "index.html"), kIndex);
writeFileSync(join(served, "solventia4.wasm"), Buffer.from([0, 97, 115, 109, 1, 0, 0, 0]));
writeFileSync(join(folder, "secret.txt"), "outside\n");
symlinkSync(join(folder, "secret.txt"), join(served, "out.txt"));
symlinkSync("index.html", join(served, "in.html"));
symlinkSync("/dev/zero", join(served, "zero.data"));
symlinkSync("/etc/passwd", join(served, "passwd"));
execFileSync("mkfifo", [join(served, "fifo.data")]);
// Sparse: no disk used, but every byte has to be sent.
const large = openSync(join(served, "large.data"), "w");
closeSync(large);
execFileSync("truncate", ["-s", String(kLarge), join(served, "large.data")]);

let server;
try {
  server = await startServer(served);
  const { port } = server;

  // What is served, and how.
  const page = await fetchRaw(port, "GET", "/");
  check(page.status === 200 && page.body.toString() === kIndex && page.headers["content-type"].startsWith("text/html") &&
          Number(page.headers["content-length"]) === kIndex.length,
        "GET / is index.html with its type and length");
  const wasm = await fetchRaw(port, "GET", "/solventia4.wasm");
  check(wasm.status === 200 && wasm.headers["content-type"] === "application/wasm", ".wasm goes as application/wasm");
  const head = await fetchRaw(port, "HEAD", "/index.html");
  check(head.status === 200 && head.length === 0 && Number(head.headers["content-length"]) === kIndex.length,
        `HEAD has the length and no body (Content-Length ${head.headers["content-length"]})`);

  // What is refused: one table of path -> status.
  const refusals = [
    ["/out.txt", 403, "a link out of the folder"],
    ["/passwd", 403, "a link to /etc/passwd"],
    ["/zero.data", 403, "a link to /dev/zero"],
    ["/fifo.data", 403, "a FIFO"],
    ["/sub", 403, "a folder"],
    ["/missing.js", 404, "a file that is not there"],
    ["/in.html", 200, "a link that stays inside the folder (served)"],
  ];
  for (const [path, status, what] of refusals) {
    const r = await fetchRaw(port, "GET", path, { timeoutMs: 5000 });
    check(r.status === status && (status !== 403 || r.length < 100), `${what}: ${path} is ${status} (got ${r.status})`);
  }
  for (const line of ["GET /../secret.txt HTTP/1.1", "GET /%2e%2e/secret.txt HTTP/1.1", "GET /..%2fsecret.txt HTTP/1.1",
                      "GET /sub/%2E%2E/%2e%2e/secret.txt HTTP/1.1", "GET /index.html%00 HTTP/1.1"]) {
    const status = await rawStatus(port, line);
    check(status >= 400 && status < 500, `${line.split(" ")[1]} is refused (${status})`);
  }

  // Methods other than GET and HEAD.
  for (const method of ["POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH"]) {
    const r = await fetchRaw(port, method, "/index.html");
    check(r.status === 405 && r.headers.allow === "GET, HEAD", `${method} is 405 with Allow: GET, HEAD (got ${r.status})`);
  }

  // FIFOs asked for again and again leave the server answering.
  await Promise.all(Array.from({ length: 10 }, () => fetchRaw(port, "GET", "/fifo.data", { timeoutMs: 5000 })));
  const after = await fetchRaw(port, "GET", "/index.html", { timeoutMs: 3000 });
  check(after.status === 200, "after ten requests for a FIFO the page is still served");

  // A large file goes out in pieces: the server's memory stays bounded.
  const before = peakMemory(server.child.pid);
  const big = await fetchRaw(port, "GET", "/large.data", { timeoutMs: 120000 });
  const grown = peakMemory(server.child.pid) - before;
  check(big.status === 200 && big.length === kLarge,
        `a ${kLarge >> 20} MB file arrives whole (${big.length} bytes)`);
  check(grown < kMemoryBound, `... and the server grew by ${(grown / 1048576).toFixed(1)} MB sending it, under ${kMemoryBound >> 20} MB`);

  // Connections that only hold on (half-sent requests) cannot lock the page
  // out: past the cap the oldest make room, and the rest go at the header
  // time-out.
  const holders = [];
  for (let i = 0; i < kCap + 20; ++i) {
    const socket = connect(port, "127.0.0.1", () => socket.write("GET /index.html HTTP/1.1\r\nHost: x\r\n"));
    socket.on("error", () => {});
    socket.resume(); // reads, so that it sees the server close it
    holders.push(socket);
    await sleep(2);
  }
  const served2 = await fetchRaw(port, "GET", "/index.html", { timeoutMs: 5000 });
  // Well before the header time-out (5 s).
  for (let i = 0; i < 20 && holders.filter((s) => s.closed).length < 20; ++i) await sleep(100);
  const closedEarly = holders.filter((s) => s.closed).length;
  check(served2.status === 200 && closedEarly >= 20,
        `with ${holders.length} half-sent requests open the page is served, and ${closedEarly} of them were closed to keep to the cap`);
  const start = Date.now();
  while (holders.some((s) => !s.closed) && Date.now() - start < 20000) await sleep(100);
  check(holders.every((s) => s.closed), `the half-sent requests are all closed within ${((Date.now() - start) / 1000).toFixed(1)} s`);

  // A port already taken: one line that says what to do.
  let taken = null;
  try {
    const second = await startServer(served, port);
    second.child.kill();
  } catch (e) {
    taken = e;
  }
  const lines = taken ? taken.err.trim().split("\n") : [];
  check(taken && taken.code === 1 && lines.length === 1 && lines[0].includes("WEB_PORT") && lines[0].includes(String(port)),
        `a taken port gives one line naming WEB_PORT (${JSON.stringify(lines.join(" | "))})`);
} catch (error) {
  failed++;
  console.log(`FAIL ${error.message}`);
} finally {
  if (server) server.child.kill();
}

// A reader that stops reading is cut off at the response time-out.
try {
  const quick = await serve(served, 0, "127.0.0.1", { responseTimeoutMs: 1000 });
  const port = quick.address().port;
  // It stops reading for three times the time-out; if the server had not
  // cut it off, it would then get the whole file.
  const received = await new Promise((resolvePromise) => {
    let length = 0;
    const req = request({ host: "127.0.0.1", port, path: "/large.data", agent: false }, (res) => {
      res.pause();
      res.on("data", (chunk) => (length += chunk.length));
      res.on("close", () => resolvePromise(length));
      res.on("error", () => {});
      setTimeout(() => res.resume(), 3000);
    });
    req.on("error", () => resolvePromise(length));
    req.end();
  });
  quick.close();
  check(received < kLarge, `a reader that stops reading is cut off at the response time-out (${received} of ${kLarge} bytes)`);
} catch (error) {
  failed++;
  console.log(`FAIL ${error.message}`);
}

rmSync(folder, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
