// Torivel's bounded fetch: a file of the bundle, fetched so that a request that
// stops answering ends. Written once, and spliced by the build into the two that
// fetch: the page's loader (torivel-loader.js: the program's script and wasm)
// and the program's pictures fetch (platform_web_pictures.js, which serves a
// host page without our loader too). Each names this file in a splice comment
// where it goes, inside its own function, so that each copy keeps to its own
// scope (see cmake/WebPageCopy.cmake).
/* exported torivelBoundedFetch */
var torivelBoundedFetch = (function () {
  "use strict";

  // How long a request may bring no byte before it has stopped answering; a test
  // sets window.__torivelLoadStallMs to wait less.
  function stallMs() {
    var ms = typeof window !== "undefined" ? window.__torivelLoadStallMs : undefined;
    return typeof ms === "number" ? ms : 15000;
  }

  // Fetches `url`, handing each piece of its body to `take` as it comes; resolves
  // when the body is whole, or rejects: an error answer, a broken connection, or
  // no byte for stallMs() (the request is then aborted).
  function pieces(url, take) {
    var ctl = typeof AbortController === "function" ? new AbortController() : null;
    var timer = 0;
    return new Promise(function (resolve, reject) {
      var arm = function () {
        clearTimeout(timer);
        timer = setTimeout(function () {
          if (ctl) ctl.abort();
          reject(new Error("stalled: " + url));
        }, stallMs());
      };
      arm();
      fetch(url, { signal: ctl ? ctl.signal : undefined })
        .then(function (res) {
          if (!res.ok) throw new Error(url + ": " + res.status);
          if (!res.body || !res.body.getReader) {
            return res.arrayBuffer().then(function (buf) { take(new Uint8Array(buf)); });
          }
          var reader = res.body.getReader();
          var pump = function () {
            return reader.read().then(function (r) {
              if (r.done) return;
              arm();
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

  // The whole body of `url` as an ArrayBuffer, or a rejection as pieces() gives.
  function whole(url) {
    var parts = [];
    var size = 0;
    return pieces(url, function (piece) {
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

  return { pieces: pieces, whole: whole };
})();
