// Torivel's hosting page: the layout rule, which way up the page lies and at
// what scale, for a window of vw x vh client pixels. The build writes this file
// into the head of index.html, after the style, so that the first paint already
// has the window's own layout (the root's classes and --s) and its own font;
// torivel-page.js applies the same rule on every resize (window.torivelLayout).
(function () {
  "use strict";

  var CANVAS_W = 1440;
  var CANVAS_H = 900;
  // Below this scale the sideways top bar keeps its type at 20 px (small-stage).
  var SMALL_STAGE = 0.6;
  // The page's font, and how long the page waits for it at most (the block
  // period of its font-display: block, after which the browser shows another).
  var FONT = '1em "Torivel Noto Sans KR"';
  var FONT_WAIT_MS = 3000;

  // Wider than tall, the canvas keeps 1440:900 and fills the window, centred, at
  // `scale`. Taller than wide (`portrait`), the play screen lies in a column and
  // the menus and dialogs are sized as on the same screen turned (`pageScale`, --s).
  function rule(vw, vh) {
    var portrait = vw < vh;
    var scale = Math.max(0.05, Math.min(vw / CANVAS_W, vh / CANVAS_H));
    return {
      portrait: portrait,
      scale: scale,
      pageScale: portrait ? Math.max(0.05, Math.min(vw / CANVAS_H, vh / CANVAS_W)) : scale,
      small: !portrait && scale < SMALL_STAGE,
    };
  }

  // The rule for the window as it is now, set on the root element.
  function apply() {
    var root = document.documentElement;
    var l = rule(root.clientWidth || window.innerWidth, root.clientHeight || window.innerHeight);
    root.classList.toggle("portrait", l.portrait);
    root.classList.toggle("small-stage", l.small);
    root.style.setProperty("--s", String(l.pageScale));
    return l;
  }

  // The page's text is laid out in its own font: until that is in, the page stays
  // unseen (font-wait), so that nothing on it moves when the font comes.
  function awaitFont() {
    var fonts = document.fonts;
    if (!fonts || typeof fonts.load !== "function") return;
    var root = document.documentElement;
    var done = function () { root.classList.remove("font-wait"); };
    root.classList.add("font-wait");
    setTimeout(done, FONT_WAIT_MS);
    try {
      fonts.load(FONT).then(done, done);
    } catch (e) {
      done();
    }
  }

  window.torivelLayout = { rule: rule, apply: apply };
  apply();
  awaitFont();
})();
