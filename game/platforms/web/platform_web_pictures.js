// The browser build's pictures (linked with --pre-js, so it shares the program's
// scope: Module, locateFile, the heap and the program's exported calls).
//
// The first frame needs no picture, so the pictures come after it, in one file
// (torivel-pictures.data, see picture_pack.h) that is fetched whole and handed to
// the program (torivel_pictures_arrived), which checks it and writes it into
// "/assets/icons". A request that brings no byte for 15 s (or
// window.__torivelLoadStallMs) has stopped answering and is aborted: the game's
// own page lends its loader's fetch (window.torivelFetchWhole), and a host page
// without it gets this one, bounded the same way. A failed fetch is tried three
// times in all, 1 s and 2 s apart; then Module.torivelPictures says "failed" and
// Module.torivelRetryPictures() starts again. Each change of
// Module.torivelPictures ("loading", "ready", "failed") is announced to the page
// as a "torivel-pictures" event on the window.
/* exported torivelPictures */
var torivelPictures = (function () {
  "use strict";

  // Starts the fetch, unless one runs or the pictures are in.
  function fetchAll() {
    var st = Module["__torivelPictures"];
    if (!st) {
      st = Module["__torivelPictures"] = { busy: false };
      Module["torivelRetryPictures"] = function() { st.start(); };
    }
    var report = function(state) {
      Module["torivelPictures"] = state;
      try {
        window.dispatchEvent(new CustomEvent("torivel-pictures", { detail: state }));
      } catch (e) {
      }
    };
    var name = "torivel-pictures.data";
    var url = typeof locateFile === "function" ? locateFile(name) : name;
    var stallMs = typeof window["__torivelLoadStallMs"] === "number" ? window["__torivelLoadStallMs"] : 15000;
    var bounded = function() {
      return new Promise(function(resolve, reject) {
        var ctl = typeof AbortController === "function" ? new AbortController() : null;
        var timer = 0;
        var arm = function() {
          clearTimeout(timer);
          timer = setTimeout(function() {
            if (ctl) ctl.abort();
            reject(new Error("stalled"));
          }, stallMs);
        };
        arm();
        fetch(url, { signal: ctl ? ctl.signal : undefined })
          .then(function(res) {
            if (!res.ok) throw new Error("status " + res.status);
            if (!res.body || !res.body.getReader) return res.arrayBuffer();
            var reader = res.body.getReader();
            var parts = [];
            var size = 0;
            var pump = function() {
              return reader.read().then(function(r) {
                if (r.done) return;
                arm();
                parts.push(r.value);
                size += r.value.length;
                return pump();
              });
            };
            return pump().then(function() {
              var out = new Uint8Array(size);
              var at = 0;
              parts.forEach(function(p) {
                out.set(p, at);
                at += p.length;
              });
              return out.buffer;
            });
          })
          .then(function(buf) {
            clearTimeout(timer);
            resolve(buf);
          }, function(e) {
            clearTimeout(timer);
            reject(e);
          });
      });
    };
    var whole = function() {
      return Promise.resolve()
        .then(function() {
          var lent = window["torivelFetchWhole"];
          return typeof lent === "function" ? lent(url) : bounded();
        })
        .then(function(buf) { return new Uint8Array(buf); });
    };
    var unpack = function(bytes) {
      var ptr = _malloc(Math.max(1, bytes.length));
      if (!ptr) return false;
      HEAPU8.set(bytes, ptr);
      var ok = _torivel_pictures_arrived(ptr, bytes.length);
      _free(ptr);
      return ok === 1;
    };
    st.start = function() {
      if (st.busy || Module["torivelPictures"] === "ready") return;
      st.busy = true;
      report("loading");
      var attempt = function(n) {
        whole()
          .then(function(bytes) {
            if (!unpack(bytes)) throw new Error("a damaged picture file");
            st.busy = false;
            report("ready");
          })
          .catch(function() {
            if (n < 2) {
              setTimeout(function() { attempt(n + 1); }, 1000 * (n + 1));
            } else {
              st.busy = false;
              report("failed");
            }
          });
      };
      attempt(0);
    };
    st.start();
  }

  return { fetch: fetchAll };
})();
