#!/usr/bin/env node
// Serves the browser bundle (build-web/bundle) and nothing else: only GET and
// HEAD, only files of the bundle's own kinds, never a path that leaves the folder
// (no "..", no hidden names, no link that points outside, the compressed copies'
// links included). Each file goes out as its brotli or gzip copy when the
// request's Accept-Encoding takes one and the copy unpacks to the file itself
// (checked once for each version of the two; times alone lie after cp -p, rsync
// -a or tar x), with its content type and "Cache-Control: no-cache" plus an ETag
// (the names carry no version, so a browser asks again and gets a quick 304 when
// nothing changed).
//
// usage: node tools/web/serve.mjs [--lan] [--port N] [DIR]
//   DIR     the bundle folder (default: build-web/bundle of this tree)
//   --lan   serve on this computer's local network address instead of 127.0.0.1,
//           print the address (and a QR code when qrencode is installed)
//   --port  the port (default 8000, or a free one when 8000 is taken; 0: a free one)
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createReadStream, realpathSync, statSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { networkInterfaces } from "node:os";
import { dirname, extname, join, resolve, sep } from "node:path";
import { pipeline } from "node:stream";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { brotliDecompress, gunzip } from "node:zlib";

export const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  // The research note: shown as text, where browsers would offer text/markdown as a download.
  ".md": "text/plain; charset=utf-8",
};

// The encodings a request takes, from its Accept-Encoding header: "br", then
// "gzip", as far as their q-values are above 0 ("*" counts for both).
export function acceptedEncodings(header) {
  const q = {};
  for (const part of String(header || "").split(",")) {
    const [name, ...params] = part.trim().toLowerCase().split(";");
    if (!name) continue;
    let value = 1;
    for (const p of params) {
      const m = /^\s*q\s*=\s*([0-9.]+)\s*$/.exec(p);
      if (m) value = Number(m[1]);
    }
    q[name] = Number.isFinite(value) ? value : 0;
  }
  const takes = (name) => (name in q ? q[name] > 0 : "*" in q && q["*"] > 0);
  return ["br", "gzip"].filter(takes);
}

// Maps a request target to a file inside root, or gives the status that refuses it.
export function resolveTarget(root, target) {
  const raw = String(target || "").split(/[?#]/)[0];
  if (!raw.startsWith("/")) return { status: 400 };
  let path;
  try {
    path = decodeURIComponent(raw);
  } catch {
    return { status: 400 };
  }
  if (path.includes("\0") || path.includes("\\")) return { status: 400 };
  const parts = path.split("/").slice(1);
  // "..", "." and hidden names are never part of the bundle.
  if (parts.some((p) => p.startsWith("."))) return { status: 403 };
  if (path.endsWith("/")) path += "index.html";
  const file = resolve(root, `.${path}`);
  if (!file.startsWith(root + sep)) return { status: 403 };
  // The compressed copies are ways of sending a file, not files of the bundle.
  if (/\.(br|gz)$/i.test(file)) return { status: 404 };
  const type = TYPES[extname(file).toLowerCase()];
  if (!type) return { status: 404 };
  return { file, type };
}

function statFile(path) {
  try {
    const st = statSync(path);
    return st.isFile() ? st : null;
  } catch {
    return null;
  }
}

const COPIES = [["br", ".br", promisify(brotliDecompress)], ["gzip", ".gz", promisify(gunzip)]];

// One version of a file: any write, rename or change of times gives another.
const version = (st) => `${st.dev}:${st.ino}:${st.size}:${st.mtimeMs}:${st.ctimeMs}`;

// Whether each compressed copy unpacks to its file, remembered per version of both.
function copyChecker() {
  const known = new Map();
  return (file, st, copy, copySt, unpack) => {
    const versions = `${version(st)}|${version(copySt)}`;
    const seen = known.get(copy);
    if (seen && seen.versions === versions) return seen.matches;
    const matches = (async () => {
      try {
        const [data, packed] = await Promise.all([readFile(file), readFile(copy)]);
        // Never unpacks more than the file holds: a copy that would is not its copy.
        const unpacked = await unpack(packed, { maxOutputLength: Math.max(1, data.length) });
        return unpacked.equals(data);
      } catch {
        return false;
      }
    })();
    known.set(copy, { versions, matches });
    return matches;
  };
}

export function createBundleServer(dir) {
  const root = resolve(dir);
  const realRoot = realpathSync(root);
  const inside = (path) => {
    try {
      const real = realpathSync(path);
      return real.startsWith(realRoot + sep) ? real : null;
    } catch {
      return null;
    }
  };
  const copyMatches = copyChecker();
  const plain = (res, status, headers = {}) => {
    res.writeHead(status, { "Content-Type": "text/plain; charset=utf-8", "X-Content-Type-Options": "nosniff", ...headers });
    res.end(status === 405 ? "Method Not Allowed\n" : `${status}\n`);
  };
  return createServer(async (req, res) => {
    try {
      if (req.method !== "GET" && req.method !== "HEAD") {
        plain(res, 405, { Allow: "GET, HEAD" });
        return;
      }
      const target = resolveTarget(root, req.url);
      if (target.status) {
        plain(res, target.status);
        return;
      }
      let real;
      try {
        real = realpathSync(target.file);
      } catch {
        plain(res, 404);
        return;
      }
      if (!real.startsWith(realRoot + sep)) {
        plain(res, 403);
        return;
      }
      const st = statFile(real);
      if (!st) {
        plain(res, 404);
        return;
      }
      let body = real;
      let size = st.size;
      let encoding = null;
      const takes = acceptedEncodings(req.headers["accept-encoding"]);
      for (const [enc, ext, unpack] of COPIES) {
        if (!takes.includes(enc)) continue;
        // The copy may be a link too, and leads out of the folder as easily.
        const copy = statFile(`${real}${ext}`) && inside(`${real}${ext}`);
        const copySt = copy && statFile(copy);
        // A copy that does not hold the file is stale: the file itself goes out.
        if (copySt && (await copyMatches(real, st, copy, copySt, unpack))) {
          body = copy;
          size = copySt.size;
          encoding = enc;
          break;
        }
      }
      const tag = createHash("sha1").update(`${real}\n${st.size}\n${st.mtimeMs}\n${encoding || "identity"}`)
        .digest("base64url").slice(0, 20);
      const headers = {
        "Content-Type": target.type,
        "Cache-Control": "no-cache",
        ETag: `"${tag}"`,
        "Last-Modified": st.mtime.toUTCString(),
        Vary: "Accept-Encoding",
        "X-Content-Type-Options": "nosniff",
      };
      if (encoding) headers["Content-Encoding"] = encoding;
      const match = String(req.headers["if-none-match"] || "").split(",").map((s) => s.trim().replace(/^W\//, ""));
      if (match.includes(headers.ETag)) {
        res.writeHead(304, headers);
        res.end();
        return;
      }
      headers["Content-Length"] = String(size);
      res.writeHead(200, headers);
      if (req.method === "HEAD") {
        res.end();
        return;
      }
      // pipeline, not pipe: a download cut off early must close the file as well.
      pipeline(createReadStream(body), res, () => {});
    } catch {
      if (!res.headersSent) plain(res, 500);
      else res.destroy();
    }
  });
}

// This computer's address on the local network: the first private IPv4 address
// of an interface that is up, else any non-internal IPv4 address; null when none.
export function pickLanAddress(interfaces = networkInterfaces()) {
  const all = [];
  for (const list of Object.values(interfaces || {})) {
    for (const a of list || []) {
      if (a && (a.family === "IPv4" || a.family === 4) && !a.internal) all.push(a.address);
    }
  }
  const isPrivate = (ip) => /^(10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.)/.test(ip);
  return all.find(isPrivate) || all[0] || null;
}

function listen(server, port, host) {
  return new Promise((ok, fail) => {
    const onError = (e) => {
      server.off("listening", onListening);
      fail(e);
    };
    const onListening = () => {
      server.off("error", onError);
      ok(server.address().port);
    };
    server.once("error", onError);
    server.once("listening", onListening);
    server.listen(port, host);
  });
}

async function main(argv) {
  let lan = false;
  let port = null;
  let dir = null;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--lan") lan = true;
    else if (a === "--port") port = Number(argv[++i]);
    else if (a === "-h" || a === "--help") {
      console.log("usage: serve.mjs [--lan] [--port N] [DIR]");
      return 0;
    } else if (!a.startsWith("-") && dir === null) dir = a;
    else {
      console.error(`serve.mjs: unknown argument '${a}' (--lan, --port N, DIR)`);
      return 2;
    }
  }
  if (port !== null && !(Number.isInteger(port) && port >= 0 && port < 65536)) {
    console.error("serve.mjs: --port takes a number from 0 to 65535");
    return 2;
  }
  const here = dirname(fileURLToPath(import.meta.url));
  dir = resolve(dir || join(here, "..", "..", "build-web", "bundle"));
  if (!statFile(join(dir, "index.html"))) {
    console.error(`serve.mjs: no bundle in ${dir} (bash tools/web/bundle.sh builds it)`);
    return 1;
  }
  const host = lan ? pickLanAddress() : "127.0.0.1";
  if (!host) {
    console.error("serve.mjs: this computer has no local network address (is it connected?)");
    return 1;
  }
  const server = createBundleServer(dir);
  let bound;
  try {
    bound = await listen(server, port === null ? 8000 : port, host);
  } catch (e) {
    if (port !== null || e.code !== "EADDRINUSE") throw e;
    bound = await listen(server, 0, host);
  }
  const url = `http://${host}:${bound}/`;
  console.log(`Torivel: ${url}  (Ctrl+C stops the server)`);
  if (lan) {
    console.log("태블릿의 브라우저 주소창에 위 주소를 입력하세요. 태블릿과 이 컴퓨터가 같은 와이파이에 있어야 합니다.");
    console.log("Type the address above into the tablet's browser; both must be on the same network.");
    const qr = spawnSync("qrencode", ["-t", "ANSIUTF8", "-m", "2", url], { encoding: "utf8" });
    if (qr.status === 0 && qr.stdout) process.stdout.write(qr.stdout);
    console.log("이 주소(http)로는 인터넷 없이 쓰기와 앱 설치가 되지 않습니다. 그러려면 https 주소가 필요합니다(README 참고).");
    console.log("Offline use and installing need https: over this http address the game works only while the server runs (see the README).");
  }
  const stop = () => {
    server.closeAllConnections();
    server.close(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  return null;
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  main(process.argv.slice(2)).then((code) => {
    if (code !== null) process.exit(code);
  }, (e) => {
    console.error(`serve.mjs: ${e.message}`);
    process.exit(1);
  });
}
