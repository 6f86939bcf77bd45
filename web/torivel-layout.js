// Torivel's hosting page: the layout rule, which play layout the page takes and
// at what scale, for a window of vw x vh client pixels. The build writes this file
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
  // How long after it is shown the page waits at most for a frame to be drawn.
  var PAINT_WAIT_MS = 500;

  // Which play layout shows the picture largest in a window of vw x vh CSS
  // pixels: the canvas's own (the whole canvas letterboxed, its picture's box
  // 272 px of 1440), or the page's, with the picture's box over the four option
  // buttons ("over") or beside them ("beside"); upright, the page's always.
  // Returns the layout and the side of the picture's box. Self-contained: the
  // room the page layouts keep is written here in CSS pixels, as
  // torivel-page.css lays them out.
  function playLayout(vw, vh) {
    var canvasSide = 272 * Math.min(vw / 1440, vh / 900);
    // Over: the top bar, the question and two rows of options take about half
    // the height, and never less than 360 px.
    var over = Math.min(vw - 24, vh - Math.max(360, vh / 2));
    // Beside: 16 px round it, 12 px between; the options' column is 420 px or
    // more, and the top bar, the question and the options need 352 px of height.
    var beside = vh - 32 >= 352 ? Math.min(vh - 32, vw - 32 - 12 - 420) : 0;
    if (vw >= vh && Math.max(over, beside) <= canvasSide) return { kind: "canvas", side: canvasSide };
    return beside > over ? { kind: "beside", side: Math.floor(beside) } : { kind: "over", side: Math.floor(over) };
  }

  // The whole layout for vw x vh: the play layout (`play`, `paged` for the page's
  // own), the canvas's display scale (`scale`), the scale of the menus and
  // dialogs (`pageScale`, --s: as on the same screen turned when upright, as over
  // the letterboxed canvas sideways) and `small` (the canvas's own layout at a
  // scale where the top bar keeps its type at 20 px).
  function rule(vw, vh) {
    var scale = Math.max(0.05, Math.min(vw / CANVAS_W, vh / CANVAS_H));
    var play = playLayout(vw, vh);
    var paged = play.kind !== "canvas";
    var pageScale = paged && vw < vh ? Math.max(0.05, Math.min(vw / CANVAS_H, vh / CANVAS_W)) : scale;
    return { play: play, paged: paged, scale: scale, pageScale: pageScale, small: !paged && scale < SMALL_STAGE };
  }

  // The rule for the window as it is now, set on the root element.
  function apply() {
    var root = document.documentElement;
    var l = rule(root.clientWidth || window.innerWidth, root.clientHeight || window.innerHeight);
    root.classList.toggle("paged", l.paged);
    root.classList.toggle("beside", l.play.kind === "beside");
    root.classList.toggle("small-stage", l.small);
    root.style.setProperty("--side", l.play.side + "px");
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

  // Calls fn once the page's first screen is on screen: it is shown (above), and
  // the frame after the one that drew it has begun, so that the browser has shown
  // the first; where no frame comes (a tab in the background paints nothing),
  // PAINT_WAIT_MS after it was shown.
  // Calls fn as soon as the browser reports a largest paint drawn after now, that
  // is, once the page's first screen is on screen; where the browser reports none,
  // never (the frames below cover that).
  function whenPainted(fn) {
    if (typeof PerformanceObserver !== "function" || !window.performance) return;
    var from = performance.now();
    try {
      var seen = new PerformanceObserver(function (list) {
        var drawn = list.getEntries().some(function (e) { return e.startTime >= from; });
        if (!drawn) return;
        seen.disconnect();
        fn();
      });
      seen.observe({ type: "largest-contentful-paint", buffered: true });
    } catch (e) {
    }
  }

  function afterFirstPaint(fn) {
    var called = false;
    var once = function () {
      if (called) return;
      called = true;
      fn();
    };
    var painted = function () {
      setTimeout(once, PAINT_WAIT_MS);
      whenPainted(once);
      if (typeof requestAnimationFrame !== "function") return;
      requestAnimationFrame(function () {
        requestAnimationFrame(function () { setTimeout(once, 0); });
      });
    };
    if (shown) painted();
    else waiting.push(painted);
  }

  window.torivelLayout = { rule: rule, apply: apply, afterFirstPaint: afterFirstPaint };
  apply();
  awaitFont();
})();
