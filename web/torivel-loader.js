// Torivel's hosting page: loading the program. The page fetches torivel.js and
// torivel.wasm itself (the program fetches its pictures after its first frame,
// see torivel-pictures.js), so that a file that fails (an error answer, a
// broken connection, a request that stops answering: torivel-fetch.js) ends
// within a bounded time in a plain message with a "다시 시도" button, and never
// in an error thrown where nobody catches it. The wasm is compiled while it downloads
// (the same bounded request, streamed into WebAssembly.compileStreaming), and
// the program is handed the compiled module (Module.instantiateWasm). Files that
// arrived are kept for the retry: the script's text and the compiled module.
// Both are asked for once the menu is painted (see the end).
(function () {
  "use strict";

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

  // The bounded fetch (web/torivel-fetch.js), spliced in here by the build.
  /* global torivelBoundedFetch */
  /* @splice torivel-fetch.js */
  var fetchPieces = torivelBoundedFetch.pieces;
  var fetchFile = torivelBoundedFetch.whole;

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
})();
