// The bundle's server (tools/web/serve.mjs) on 127.0.0.1: the precompressed copy
// that the request's Accept-Encoding takes, with the right headers, and a refusal
// for everything that is not a file of the bundle.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from "node:zlib";

import { acceptedEncodings, createBundleServer, pickLanAddress } from "../../tools/web/serve.mjs";
import { BUILD, BUNDLE } from "./harness.mjs";

const font = JSON.parse(readFileSync(join(BUILD, "gen", "torivel-font.json"), "utf8")).file;
const SERVE = new URL("../../tools/web/serve.mjs", import.meta.url).pathname;

function get(port, path, headers = {}, method = "GET") {
  return new Promise((ok, fail) => {
    const req = request({ host: "127.0.0.1", port, path, method, headers, agent: false, timeout: 10000 }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", fail);
    req.on("timeout", () => req.destroy(new Error(`no answer to ${path} in 10 s`)));
    req.end();
  });
}

// Starts a download and hangs up after its first chunk, as a closed tab does.
function abortedDownload(port, path) {
  return new Promise((ok) => {
    const req = request({ host: "127.0.0.1", port, path, agent: false, timeout: 5000 }, (res) => {
      res.once("data", () => req.destroy());
    });
    req.on("close", ok);
    req.on("error", () => {});
    req.on("timeout", () => req.destroy());
    req.end();
  });
}

async function listen(dir) {
  const server = createBundleServer(dir);
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { server, port: server.address().port };
}

describe("the bundle's server", () => {
  let server;
  let port;
  let outside;
  before(async () => {
    ({ server, port } = await listen(BUNDLE));
  });
  after(() => {
    server.closeAllConnections();
    server.close();
    if (outside) rmSync(outside, { recursive: true, force: true });
  });

  const wasm = readFileSync(join(BUNDLE, "torivel.wasm"));
  const encodings = [
    ["gzip", "gzip", gunzipSync],
    ["br", "br", brotliDecompressSync],
    ["gzip, deflate, br", "br", brotliDecompressSync],
    ["br;q=0, gzip", "gzip", gunzipSync],
    ["*", "br", brotliDecompressSync],
    ["identity", undefined, (b) => b],
    ["gzip;q=0, br;q=0", undefined, (b) => b],
  ];
  for (const [accept, sent, unpack] of encodings) {
    test(`Accept-Encoding "${accept}" gets ${sent || "the file itself"}`, async () => {
      const res = await get(port, "/torivel.wasm", { "Accept-Encoding": accept });
      assert.equal(res.status, 200);
      assert.equal(res.headers["content-encoding"], sent);
      assert.equal(res.headers["content-type"], "application/wasm");
      assert.equal(res.headers.vary, "Accept-Encoding");
      assert.equal(res.headers["cache-control"], "no-cache");
      assert.equal(Number(res.headers["content-length"]), res.body.length);
      assert.ok(unpack(res.body).equals(wasm));
    });
  }

  const types = [
    ["/", "text/html; charset=utf-8"],
    ["/torivel.js", "text/javascript; charset=utf-8"],
    // (The page's styles lie inside it; the font is the other kind it names.)
    [`/${font}`, font.endsWith(".woff2") ? "font/woff2" : "font/ttf"],
    ["/manifest.webmanifest", "application/manifest+json; charset=utf-8"],
    ["/icons/torivel-icon-192.png", "image/png"],
    ["/sw.js", "text/javascript; charset=utf-8"],
    ["/records/records-view.js?v=1", "text/javascript; charset=utf-8"],
    // The research note the guide names: read in the browser, not downloaded.
    ["/RESEARCH_BASIS.md", "text/plain; charset=utf-8"],
  ];
  for (const [path, type] of types) {
    test(`${path} is ${type}`, async () => {
      const res = await get(port, path, { "Accept-Encoding": "gzip" });
      assert.equal(res.status, 200);
      assert.equal(res.headers["content-type"], type);
    });
  }

  test("an unchanged file answers 304 to its ETag, per encoding", async () => {
    const first = await get(port, "/index.html", { "Accept-Encoding": "br" });
    const again = await get(port, "/index.html", { "Accept-Encoding": "br", "If-None-Match": first.headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const plain = await get(port, "/index.html", { "If-None-Match": first.headers.etag });
    assert.equal(plain.status, 200);
  });

  test("HEAD gives the headers and no body", async () => {
    const res = await get(port, "/torivel.wasm", { "Accept-Encoding": "gzip" }, "HEAD");
    assert.equal(res.status, 200);
    assert.equal(res.body.length, 0);
    assert.ok(Number(res.headers["content-length"]) > 0);
  });

  // Everything here lies outside the bundle, is no file of it, or is no request for one.
  const refused = [
    ["/../CMakeCache.txt", 403],
    ["/%2e%2e/CMakeCache.txt", 403],
    ["/records/..%2f..%2fCMakeCache.txt", 403],
    ["/%2e%2e%2f%2e%2e%2fetc/passwd", 403],
    ["/..\\CMakeCache.txt", 400],
    ["/index.html%00.png", 400],
    ["/%E0%A4%A", 400],
    ["/.git/config", 403],
    ["/CMakeCache.txt", 404],
    ["/gen/torivel-font.json", 404],
    ["/torivel.wasm.br", 404],
    ["/records/", 404],
    ["/records", 404],
    ["http://127.0.0.1/index.html", 400],
  ];
  for (const [path, status] of refused) {
    test(`refuses ${path} (${status})`, async () => {
      const res = await get(port, path);
      assert.equal(res.status, status);
      assert.ok(!res.body.toString().includes("CMAKE"));
    });
  }

  test("refuses other methods", async () => {
    const res = await get(port, "/index.html", {}, "POST");
    assert.equal(res.status, 405);
    assert.equal(res.headers.allow, "GET, HEAD");
  });

  test("a link that leads out of the folder is refused; a stale compressed copy is not sent", async () => {
    outside = mkdtempSync(join(tmpdir(), "torivel-serve-"));
    const site = join(outside, "site");
    mkdirSync(site);
    writeFileSync(join(outside, "secret.js"), "secret");
    symlinkSync(join(outside, "secret.js"), join(site, "leak.js"));
    writeFileSync(join(site, "page.js"), "new text");
    writeFileSync(join(site, "page.js.gz"), gzipSync("old text"));
    const old = new Date(Date.now() - 60000);
    utimesSync(join(site, "page.js.gz"), old, old);
    const local = await listen(site);
    try {
      assert.equal((await get(local.port, "/leak.js")).status, 403);
      const res = await get(local.port, "/page.js", { "Accept-Encoding": "gzip" });
      assert.equal(res.headers["content-encoding"], undefined);
      assert.equal(res.body.toString(), "new text");
    } finally {
      local.server.closeAllConnections();
      local.server.close();
    }
  });
});

describe("the compressed copies", () => {
  let dir;
  let site;
  let outside;
  let local;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "torivel-serve-copies-"));
    site = join(dir, "site");
    outside = join(dir, "outside");
    mkdirSync(site);
    mkdirSync(outside);
    local = await listen(site);
  });
  after(() => {
    local.server.closeAllConnections();
    local.server.close();
    rmSync(dir, { recursive: true, force: true });
  });

  const packers = { br: [".br", brotliCompressSync], gzip: [".gz", gzipSync] };
  const fileTime = new Date(Date.now() - 24 * 3600 * 1000);
  const hour = 3600 * 1000;
  // [what the copy is, what it holds, where it lies, its time against the file's, sent?]
  const cases = [
    ["a copy of the file, newer than it", "file", "beside", +hour, true],
    ["a copy of the file, older than it (copied without times)", "file", "beside", -hour, true],
    ["a stale copy, touched newer than the changed file", "old", "beside", +hour, false],
    ["a stale copy, older than the file", "old", "beside", -hour, false],
    ["a link to another file's copy outside the folder", "secret", "outside", +hour, false],
    ["a link to a copy of the file outside the folder", "file", "outside", +hour, false],
    ["a link to a copy of the file inside the folder", "file", "inside", +hour, true],
    ["a copy that is no compressed data", "garbage", "beside", +hour, false],
  ];
  cases.forEach(([what, holds, where, offset, sent], i) => {
    test(`${what}: ${sent ? "sent" : "not sent; the file itself is"}`, async () => {
      const name = `case${i}.js`;
      const text = `let page = ${i}; // the text now\n`.repeat(50);
      writeFileSync(join(site, name), text);
      utimesSync(join(site, name), fileTime, fileTime);
      for (const [enc, [ext, pack]] of Object.entries(packers)) {
        const body = {
          file: pack(text),
          old: pack(`let page = ${i}; // the text before\n`.repeat(50)),
          secret: pack("secret\n".repeat(100)),
          garbage: Buffer.from("not compressed at all"),
        }[holds];
        const copy = join(site, name + ext);
        if (where === "beside") {
          writeFileSync(copy, body);
        } else {
          const target = where === "outside" ? join(outside, name + ext) : join(site, "packed", name + ext);
          mkdirSync(join(target, ".."), { recursive: true });
          writeFileSync(target, body);
          symlinkSync(target, copy);
        }
        const t = new Date(fileTime.getTime() + offset);
        utimesSync(copy, t, t);
        const res = await get(local.port, `/${name}`, { "Accept-Encoding": enc });
        assert.equal(res.status, 200);
        assert.equal(res.headers["content-encoding"], sent ? enc : undefined, enc);
        const unpacked = sent ? (enc === "br" ? brotliDecompressSync(res.body) : gunzipSync(res.body)) : res.body;
        assert.equal(unpacked.toString(), text, enc);
        assert.equal(Number(res.headers["content-length"]), res.body.length);
      }
    });
  });

  test("a file changed while the server runs is checked again, even with its old time", async () => {
    const name = "changing.js";
    writeFileSync(join(site, name), "const a = 1;\n".repeat(100));
    writeFileSync(join(site, `${name}.gz`), gzipSync("const a = 1;\n".repeat(100)));
    utimesSync(join(site, name), fileTime, fileTime);
    assert.equal((await get(local.port, `/${name}`, { "Accept-Encoding": "gzip" })).headers["content-encoding"], "gzip");
    writeFileSync(join(site, name), "const b = 2;\n".repeat(100));
    utimesSync(join(site, name), fileTime, fileTime);
    const res = await get(local.port, `/${name}`, { "Accept-Encoding": "gzip" });
    assert.equal(res.headers["content-encoding"], undefined);
    assert.equal(res.body.toString(), "const b = 2;\n".repeat(100));
  });
});

describe("the server under aborted downloads", () => {
  test("a big file's aborted downloads close their descriptors; the server keeps answering", async () => {
    const dir = mkdtempSync(join(tmpdir(), "torivel-serve-abort-"));
    writeFileSync(join(dir, "index.html"), "<!doctype html><title>t</title>\n");
    writeFileSync(join(dir, "big.data"), randomBytes(4 * 1024 * 1024));
    // Few descriptors: every one that leaks brings the server nearer to refusing all.
    const limit = 64;
    const child = spawn("bash", ["-c", `ulimit -n ${limit} && exec "$0" "$@"`, process.execPath, SERVE, "--port", "0", dir],
      { stdio: ["ignore", "pipe", "inherit"] });
    try {
      const port = await new Promise((ok, fail) => {
        let out = "";
        child.stdout.on("data", (c) => {
          out += c;
          const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
          if (m) ok(Number(m[1]));
        });
        child.on("exit", (code) => fail(new Error(`serve.mjs ended (${code}): ${out}`)));
      });
      const fds = () => readdirSync(`/proc/${child.pid}/fd`).length;
      assert.equal((await get(port, "/big.data")).body.length, 4 * 1024 * 1024);
      const before = fds();
      for (let i = 0; i < limit; i++) await abortedDownload(port, "/big.data");
      // The server closes a stream when it notices the hang-up: give it a bounded while.
      for (let waited = 0; fds() > before + 2 && waited < 10000; waited += 100) await sleep(100);
      assert.ok(fds() <= before + 2, `${fds()} descriptors open after the aborted downloads, ${before} before`);
      const res = await get(port, "/index.html");
      assert.equal(res.status, 200);
      assert.equal((await get(port, "/big.data")).body.length, 4 * 1024 * 1024);
    } finally {
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe("serve.mjs helpers", () => {
  test("Accept-Encoding parsing", () => {
    assert.deepEqual(acceptedEncodings(undefined), []);
    assert.deepEqual(acceptedEncodings("GZIP;q=0.5, BR;q=0.1"), ["br", "gzip"]);
    assert.deepEqual(acceptedEncodings("*;q=0, gzip"), ["gzip"]);
  });
  test("the LAN address: private IPv4 first, never loopback", () => {
    const ifs = {
      lo: [{ family: "IPv4", address: "127.0.0.1", internal: true }],
      docker0: [{ family: "IPv4", address: "203.0.113.5", internal: false }],
      wlan0: [{ family: "IPv6", address: "fe80::1", internal: false }, { family: "IPv4", address: "192.168.0.23", internal: false }],
    };
    assert.equal(pickLanAddress(ifs), "192.168.0.23");
    assert.equal(pickLanAddress({ lo: ifs.lo }), null);
    assert.equal(pickLanAddress({ eth0: [{ family: 4, address: "203.0.113.5", internal: false }] }), "203.0.113.5");
  });
});
