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

  var reloading = false;
  function takeWaiting(registration) {
    if (!registration || !registration.waiting || !sw.controller) return;
    sw.addEventListener("controllerchange", function () {
      if (reloading) return;
      reloading = true;
      window.location.reload();
    });
    registration.waiting.postMessage({ type: "SKIP_WAITING" });
  }

  sw.getRegistration().then(takeWaiting, function () {});
  // After the page's own load, so the game's first start does not wait for it.
  window.addEventListener("load", function () {
    sw.register("sw.js").catch(function () {});
  });
})();
