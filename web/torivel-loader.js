// Torivel's hosting page: loading the program. The page fetches torivel.js and
// torivel.wasm itself (the program fetches its pictures after its first frame,
// see torivel-pictures.js), so that a file that fails (an error
// answer, a broken connection, a request that stops answering) ends within a
// bounded time in a plain message with a "다시 시도" button, and never in an
// error thrown where nobody catches it. Files that arrived are kept for the retry.
(function () {
  "use strict";

  // A request that brings no byte for this long has stopped answering.
  var STALL_MS = typeof window.__torivelLoadStallMs === "number" ? window.__torivelLoadStallMs : 15000;
  var FILES = ["torivel.js", "torivel.wasm"];

  var stage = document.getElementById("stage");
  var text = document.getElementById("loading-text");
  var retry = document.getElementById("retry");
  var got = {};
  var started = false;  // the program ran: a retry must load the page anew
  var failed = false;

  // The whole body of `name` as an ArrayBuffer, or a rejection; a stall aborts the
  // request. The program fetches its pictures with it too.
  function fetchFile(name) {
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
          if (!res.body || !res.body.getReader) return res.arrayBuffer();
          var reader = res.body.getReader();
          var parts = [];
          var size = 0;
          var pump = function () {
            return reader.read().then(function (r) {
              if (r.done) return;
              arm(reject);
              parts.push(r.value);
              size += r.value.length;
              return pump();
            });
          };
          return pump().then(function () {
            var out = new Uint8Array(size);
            var at = 0;
            parts.forEach(function (p) {
              out.set(p, at);
              at += p.length;
            });
            return out.buffer;
          });
        })
        .then(function (buf) {
          clearTimeout(timer);
          resolve(buf);
        }, function (e) {
          clearTimeout(timer);
          reject(e);
        });
    });
  }

  function fail() {
    if (failed) return;
    failed = true;
    stage.classList.add("is-loading");
    stage.classList.add("load-failed");
    text.textContent = "게임을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";
    retry.hidden = false;
    retry.focus({ preventScroll: true });
  }

  function run() {
    var M = window.Module;
    M.instantiateWasm = function (imports, receive) {
      WebAssembly.instantiate(got["torivel.wasm"], imports).then(function (r) {
        receive(r.instance, r.module);
      }, function () {
        fail();
      });
      return {};
    };
    var onAbort = M.onAbort;
    M.onAbort = function (what) {
      fail();
      if (typeof onAbort === "function") onAbort(what);
    };
    started = true;
    var script = document.createElement("script");
    script.text = new TextDecoder().decode(got["torivel.js"]) + "\n//# sourceURL=torivel.js";
    document.body.appendChild(script);
  }

  function load() {
    failed = false;
    stage.classList.remove("load-failed");
    retry.hidden = true;
    text.textContent = "불러오는 중입니다…";
    Promise.all(FILES.map(function (name) {
      return got[name] ? got[name] : fetchFile(name).then(function (buf) { got[name] = buf; });
    })).then(function () {
      if (!failed) run();
    }, fail);
  }

  retry.addEventListener("click", function () {
    if (started) location.reload();
    else load();
  });

  load();
  window.torivelFetchWhole = fetchFile;
})();
