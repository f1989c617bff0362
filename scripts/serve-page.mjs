// A small static web server for the page: serves one folder on 127.0.0.1.
// Usage: node serve-page.mjs FOLDER [PORT]   (PORT 0: any free port)
// As a module: serve(folder, port) resolves to the server once it listens.
//
// It serves only what the page is made of: regular files whose real path
// (links followed) lies inside the folder, to GET and HEAD. Anything else a
// folder can hold (links out of it, FIFOs, devices, sockets, folders) is
// refused, files are streamed rather than read whole, and every connection
// is bounded in time and in number, so that no request can hang it, fill
// its memory or read outside the folder.
import { createServer } from "node:http";
import { constants, createReadStream } from "node:fs";
import { open, realpath, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pipeline } from "node:stream";
import { pathToFileURL } from "node:url";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".webp": "image/webp",
};

// Generous for a page on this machine, short for a client that holds a
// connection open without using it.
const kDefaults = {
  maxConnections: 64, // open at once; beyond it the oldest idle one goes
  headersTimeoutMs: 5000, // for a request's headers to arrive
  requestTimeoutMs: 10000, // for the whole request to arrive
  idleTimeoutMs: 10000, // a connection with nothing moving either way
  keepAliveTimeoutMs: 5000, // between requests on one connection
  responseTimeoutMs: 120000, // for a response to be sent in full
};

function plain(response, status, text, headers = {}) {
  const body = `${text}\n`;
  response.writeHead(status, {
    "Content-Type": "text/plain; charset=utf-8",
    "Content-Length": Buffer.byteLength(body),
    ...headers,
  });
  response.end(body);
}

// The file a request path names, or the status that refuses it.
async function resolveFile(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(new URL(urlPath, "http://localhost").pathname);
  } catch (e) {
    return { status: 400 };
  }
  if (path.includes("\0")) return { status: 400 };
  if (path.endsWith("/")) path += "index.html";
  const named = normalize(join(root, path));
  if (!named.startsWith(root + sep)) return { status: 403 };
  let real;
  try {
    real = await realpath(named);
  } catch (e) {
    return { status: e.code === "ENOENT" || e.code === "ENOTDIR" ? 404 : 403 };
  }
  if (!real.startsWith(root + sep)) return { status: 403 };
  // Looked at before it is opened: opening a device can do things.
  try {
    if (!(await stat(real)).isFile()) return { status: 403 };
  } catch (e) {
    return { status: 404 };
  }
  return { real };
}

export function serve(folder, port = 0, host = "127.0.0.1", options = {}) {
  const limits = { ...kDefaults, ...options };
  return realpath(resolve(folder)).then((root) => {
    // Connections, and how many of their requests are being answered.
    const connections = new Map();

    const server = createServer(
      {
        headersTimeout: limits.headersTimeoutMs,
        requestTimeout: limits.requestTimeoutMs,
        keepAliveTimeout: limits.keepAliveTimeoutMs,
        // How often the two time-outs above are looked at.
        connectionsCheckingInterval: Math.min(1000, limits.headersTimeoutMs),
      },
      async (request, response) => {
        const socket = request.socket;
        const state = connections.get(socket);
        if (state) state.busy++;
        const timer = setTimeout(() => socket.destroy(), limits.responseTimeoutMs);
        response.once("close", () => {
          clearTimeout(timer);
          if (state) state.busy--;
        });
        try {
          await answer(root, request, response);
        } catch (e) {
          if (!response.headersSent) plain(response, 500, "internal error");
          else socket.destroy();
        }
      },
    );
    server.timeout = limits.idleTimeoutMs;

    // Past the cap the connection idle longest makes room (one still sending
    // its headers counts as idle), so that clients which only hold
    // connections cannot lock the page out; when every one is busy
    // answering, the new one is turned away.
    server.on("connection", (socket) => {
      if (connections.size >= limits.maxConnections) {
        let oldest = null;
        for (const [other, state] of connections) {
          if (state.busy === 0 && (!oldest || state.since < oldest.state.since)) oldest = { other, state };
        }
        if (!oldest) {
          socket.destroy();
          return;
        }
        oldest.other.destroy();
        connections.delete(oldest.other);
      }
      connections.set(socket, { busy: 0, since: performance.now() });
      socket.once("close", () => connections.delete(socket));
    });

    return new Promise((resolvePromise, reject) => {
      server.once("error", reject);
      server.listen(port, host, () => {
        server.off("error", reject);
        resolvePromise(server);
      });
    });
  });
}

async function answer(root, request, response) {
  if (request.method !== "GET" && request.method !== "HEAD") {
    plain(response, 405, "only GET and HEAD", { Allow: "GET, HEAD" });
    return;
  }
  const found = await resolveFile(root, request.url);
  if (found.status) {
    plain(response, found.status, found.status === 404 ? "not found" : found.status === 400 ? "bad request" : "forbidden");
    return;
  }
  // O_NOFOLLOW and O_NONBLOCK: should the path have been swapped for a
  // link or a FIFO since it was looked at, the open neither follows it nor
  // waits; the check on the open file settles it.
  let file;
  try {
    file = await open(found.real, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
  } catch (e) {
    plain(response, e.code === "ENOENT" ? 404 : 403, e.code === "ENOENT" ? "not found" : "forbidden");
    return;
  }
  let info;
  try {
    info = await file.stat();
  } catch (e) {
    await file.close();
    throw e;
  }
  if (!info.isFile()) {
    await file.close();
    plain(response, 403, "forbidden");
    return;
  }
  response.writeHead(200, {
    "Content-Type": kTypes[extname(found.real)] || "application/octet-stream",
    "Content-Length": info.size,
    "Cache-Control": "no-cache",
    "X-Content-Type-Options": "nosniff",
  });
  if (request.method === "HEAD" || info.size === 0) {
    await file.close();
    response.end();
    return;
  }
  // The length sent is the length read, even if the file grows meanwhile.
  const stream = createReadStream(null, { fd: file.fd, start: 0, end: info.size - 1, autoClose: false });
  await new Promise((done) => pipeline(stream, response, () => done()));
  await file.close();
}

// One line for the person who started it, no stack.
function fail(text) {
  console.error(`serve-page: ${text}`);
  process.exit(1);
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [folder, portText = "8000"] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: serve-page.mjs FOLDER [PORT]");
    process.exit(2);
  }
  const port = /^[0-9]+$/.test(portText) ? Number(portText) : NaN;
  if (!(port <= 65535)) fail(`${portText} is not a port number: set WEB_PORT to one from 1 to 65535.`);
  let server;
  try {
    server = await serve(folder, port);
  } catch (e) {
    if (e.code === "EADDRINUSE") {
      fail(`port ${port} on 127.0.0.1 is taken: set WEB_PORT to a free one, e.g. WEB_PORT=${port === 65535 ? 8001 : port + 1} ./run.sh --web`);
    } else if (e.code === "EACCES") {
      fail(`port ${port} needs more rights than this user has: set WEB_PORT to one above 1023, e.g. WEB_PORT=8000 ./run.sh --web`);
    } else if (e.code === "ENOENT" || e.code === "ENOTDIR") {
      fail(`${folder} is not a folder: build the page first (./run.sh --web does).`);
    } else {
      fail(`cannot serve ${folder} on port ${port}: ${e.message}`);
    }
  }
  console.log(`The show is at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops the server)`);
}
