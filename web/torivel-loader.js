// Torivel's hosting page: loading the program. The page fetches torivel.js and
// torivel.wasm itself (the program fetches its pictures after its first frame,
// see torivel-pictures.js), so that a file that fails (an error
// answer, a broken connection, a request that stops answering) ends within a
// bounded time in a plain message with a "다시 시도" button, and never in an
// error thrown where nobody catches it. The wasm is compiled while it downloads
// (the same bounded request, streamed into WebAssembly.compileStreaming), and
// the program is handed the compiled module (Module.instantiateWasm). Files that
// arrived are kept for the retry: the script's text and the compiled module.
// Both are asked for once the menu is painted (see the end).
(function () {
  "use strict";

  // A request that brings no byte for this long has stopped answering.
  var STALL_MS = typeof window.__torivelLoadStallMs === "number" ? window.__torivelLoadStallMs : 15000;
  // The program: its script and its wasm.
  var FILES = ["torivel.js", "torivel.wasm"];
  var SCRIPT = FILES[0];
  var WASM = FILES[1];

  var stage = document.getElementById("stage");
  var text = document.getElementById("loading-text");
  var retry = document.getElementById("retry");
  // The menu, shown from the start: a failure takes its place with the message.
  var menu = document.getElementById("menu");
  var got = {};
  var started = false;  // the program ran: a retry must load the page anew
  var failed = false;

  // Fetches `name`, handing each piece of its body to `take` as it comes; resolves
  // when the body is whole, or rejects. A stall aborts the request.
  function fetchPieces(name, take) {
    var ctl = typeof AbortController === "function" ? new AbortController() : null;
    var timer = 0;
    var arm = function (reject) {
      clearTimeout(timer);
      timer = setTimeout(function () {
        if (ctl) ctl.abort();
        reject(new Error("stalled: " + name));
      }, STALL_MS);
    };
    return new Promise(function (resolve, reject) {
      arm(reject);
      fetch(name, { signal: ctl ? ctl.signal : undefined })
        .then(function (res) {
          if (!res.ok) throw new Error(name + ": " + res.status);
          if (!res.body || !res.body.getReader) {
            return res.arrayBuffer().then(function (buf) { take(new Uint8Array(buf)); });
          }
          var reader = res.body.getReader();
          var pump = function () {
            return reader.read().then(function (r) {
              if (r.done) return;
              arm(reject);
              take(r.value);
              return pump();
            });
          };
          return pump();
        })
        .then(function () {
          clearTimeout(timer);
          resolve();
        }, function (e) {
          clearTimeout(timer);
          reject(e);
        });
    });
  }

  // The whole body of `name` as an ArrayBuffer, or a rejection. The program
  // fetches its pictures with it too.
  function fetchFile(name) {
    var parts = [];
    var size = 0;
    return fetchPieces(name, function (piece) {
      parts.push(piece);
      size += piece.length;
    }).then(function () {
      var out = new Uint8Array(size);
      var at = 0;
      parts.forEach(function (p) {
        out.set(p, at);
        at += p.length;
      });
      return out.buffer;
    });
  }

  // The wasm file `name` as a compiled WebAssembly.Module, compiled piece by piece
  // as the pieces come; where the browser cannot compile a stream, once it is whole.
  function compileFile(name) {
    var W = window.WebAssembly;
    var streams = typeof W.compileStreaming === "function" && typeof ReadableStream === "function" &&
      typeof Response === "function";
    if (!streams) return fetchFile(name).then(function (buf) { return W.compile(buf); });
    var sink = null;
    var body = new ReadableStream({ start: function (c) { sink = c; } });
    var compiled = W.compileStreaming(new Response(body, { headers: { "Content-Type": "application/wasm" } }));
    var fetched = fetchPieces(name, function (piece) { sink.enqueue(piece); }).then(function () {
      sink.close();
    }, function (e) {
      sink.error(e);
      throw e;
    });
    return Promise.all([compiled, fetched]).then(function (r) { return r[0]; });
  }

  function fail() {
    if (failed) return;
    failed = true;
    stage.classList.add("is-loading");
    stage.classList.add("load-failed");
    menu.hidden = true;
    text.textContent = "게임을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";
    retry.hidden = false;
    retry.focus({ preventScroll: true });
  }

  // The program's script runs as soon as it is here (and the menu is painted),
  // while the wasm may still come: the script asks for its instance (Module.
  // instantiateWasm) and waits. The program starts once both are in.
  var program = null;  // what the script asked for: { imports, receive }
  var scriptRan = false;

  function runScript() {
    if (scriptRan) return;
    scriptRan = true;
    var M = window.Module;
    M.instantiateWasm = function (imports, receive) {
      program = { imports: imports, receive: receive };
      begin();
      return {};
    };
    var onAbort = M.onAbort;
    M.onAbort = function (what) {
      fail();
      if (typeof onAbort === "function") onAbort(what);
    };
    var script = document.createElement("script");
    script.text = new TextDecoder().decode(got[SCRIPT]) + "\n//# sourceURL=torivel.js";
    document.body.appendChild(script);
  }

  function begin() {
    var module = got[WASM];
    if (!program || !module || started || failed) return;
    started = true;
    var p = program;
    WebAssembly.instantiate(module, p.imports).then(function (instance) {
      p.receive(instance, module);
    }, function () {
      fail();
    });
  }

  // Asks for `name` unless it came already or is on its way; one that failed is
  // asked for anew.
  var asked = {};
  function ask(name) {
    if (got[name]) return Promise.resolve();
    if (!asked[name]) {
      asked[name] = (name === WASM ? compileFile(name) : fetchFile(name)).then(function (v) {
        got[name] = v;
      }, function (e) {
        asked[name] = null;
        throw e;
      });
    }
    return asked[name];
  }

  function load() {
    failed = false;
    stage.classList.remove("load-failed");
    retry.hidden = true;
    menu.hidden = false;
    text.textContent = "불러오는 중입니다…";
    ask(SCRIPT).then(function () {
      if (!failed) runScript();
    }, fail);
    ask(WASM).then(begin, fail);
  }

  retry.addEventListener("click", function () {
    if (started) location.reload();
    else load();
  });

  // Once the menu is on screen: until then the page's own files and its font have
  // the connection to themselves.
  var layout = window.torivelLayout;
  if (layout && typeof layout.afterFirstPaint === "function") layout.afterFirstPaint(load);
  else load();
  window.torivelFetchWhole = fetchFile;
})();
