// Offline use and updates. The service worker (sw.js, made at build time) keeps
// every file of the bundle in the browser, so after one visit the game starts
// without a network. A newer bundle is fetched in the background and waits: a
// game that is open keeps running on the files it started with. The next visit
// switches to the new bundle before the game starts (one quick reload).
// Service workers need https or this computer's own address; elsewhere the page
// simply works online.
(function () {
  "use strict";
  var sw;
  try {
    if (!window.isSecureContext || !("serviceWorker" in navigator)) return;
    sw = navigator.serviceWorker;
  } catch (e) {
    return;
  }

  // Only while the game is still loading or on its menu: a run (or the records
  // view) that has begun goes on, on the old files, and the next visit has the new.
  function startingUp() {
    var stage = document.getElementById("stage");
    var menu = document.getElementById("menu");
    if (document.getElementById("records-view")) return false;
    return !!(stage && stage.classList.contains("is-loading")) || !!(menu && !menu.hidden);
  }

  var reloading = false;
  var asked = null;
  sw.addEventListener("controllerchange", function () {
    if (reloading || !asked || !startingUp()) return;
    reloading = true;
    window.location.reload();
  });

  // A worker that was already waiting when this page came (it came during an
  // earlier visit) takes over now.
  function takeWaiting(registration) {
    var waiting = registration && registration.waiting;
    if (!waiting || waiting === asked || !startingUp()) return;
    asked = waiting;
    waiting.postMessage({ type: "SKIP_WAITING" });
  }

  sw.getRegistration().then(takeWaiting, function () {});
  // After the page's own load, so the game's first start does not wait for it.
  // The registration is looked at again then: at the very start it may not show
  // its waiting worker yet.
  window.addEventListener("load", function () {
    sw.register("sw.js").then(takeWaiting, function () {});
  });
})();
