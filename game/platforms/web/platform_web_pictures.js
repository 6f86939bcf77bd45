// The browser build's pictures (linked with --pre-js, so it shares the program's
// scope: Module, locateFile, the heap and the program's exported calls).
//
// The first frame needs no picture, so the pictures come after it, in one file
// (torivel-pictures.data, see picture_pack.h) that is fetched whole and handed to
// the program (torivel_pictures_arrived), which checks it and writes it into
// "/assets/icons". The fetch is the page loader's own bounded fetch
// (web/torivel-fetch.js, spliced in below by the build), so a request that
// brings no byte for 15 s (or window.__torivelLoadStallMs) has stopped
// answering and is aborted here too, on a host page without our loader as on
// our own. A failed fetch is tried three times in all, 1 s and 2 s apart; then
// Module.torivelPictures says "failed" and Module.torivelRetryPictures() starts
// again. Each change of
// Module.torivelPictures ("loading", "ready", "failed") is announced to the page
// as a "torivel-pictures" event on the window.
/* exported torivelPictures */
var torivelPictures = (function () {
  "use strict";

  /* global torivelBoundedFetch */
  /* @splice torivel-fetch.js */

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
    var whole = function() {
      return torivelBoundedFetch.whole(url).then(function(buf) { return new Uint8Array(buf); });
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
