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
  var shown = false;
  var waiting = [];
  function show() {
    if (shown) return;
    shown = true;
    document.documentElement.classList.remove("font-wait");
    waiting.splice(0).forEach(function (fn) { fn(); });
  }
  function awaitFont() {
    var fonts = document.fonts;
    if (!fonts || typeof fonts.load !== "function") {
      show();
      return;
    }
    document.documentElement.classList.add("font-wait");
    setTimeout(show, FONT_WAIT_MS);
    try {
      fonts.load(FONT).then(show, show);
    } catch (e) {
      show();
    }
  }

  // Calls fn once the page's first screen is painted: it is shown (above), and a
  // frame has been drawn since (or, where no frame comes, as in a tab in the
  // background, a moment later).
  function afterFirstPaint(fn) {
    var called = false;
    var once = function () {
      if (called) return;
      called = true;
      fn();
    };
    var painted = function () {
      if (typeof requestAnimationFrame === "function") {
        requestAnimationFrame(function () { setTimeout(once, 0); });
      }
      setTimeout(once, 100);
    };
    if (shown) painted();
    else waiting.push(painted);
  }

  window.torivelLayout = { rule: rule, apply: apply, afterFirstPaint: afterFirstPaint };
  apply();
  awaitFont();
})();
