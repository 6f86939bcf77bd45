// The bundle's server (tools/web/serve.mjs) on 127.0.0.1: the precompressed copy
// that the request's Accept-Encoding takes, with the right headers, and a refusal
// for everything that is not a file of the bundle.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { brotliDecompressSync, gunzipSync, gzipSync } from "node:zlib";

import { acceptedEncodings, createBundleServer, pickLanAddress } from "../../tools/web/serve.mjs";
import { BUNDLE } from "./harness.mjs";

function get(port, path, headers = {}, method = "GET") {
  return new Promise((ok, fail) => {
    const req = request({ host: "127.0.0.1", port, path, method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", fail);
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
    ["/torivel-page.css", "text/css; charset=utf-8"],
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
