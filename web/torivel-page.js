// Torivel's hosting page. The game runs in the canvas and describes each frame
// in a JSON state payload; this script shows that payload as the page's own
// menu, top bar, option labels, toast and dialogs, and hands the page's button
// presses back as actions.
//
// What the game uses of the page:
//   window.__vantleGameUi       consumeAction(), setState(text), focusCanvas()
//   window.__vantleCanvasMetrics the canvas's displayed box, the last pointer
//                                position and the viewport size (client pixels)
(function () {
  "use strict";

  var CANVAS_W = 1440;
  var CANVAS_H = 900;
  // The only actions the game knows; nothing else is ever queued.
  var ACTIONS = ["start", "next", "menu"];
  var QUEUE_LIMIT = 4;

  var byId = function (id) { return document.getElementById(id); };
  var root = document.documentElement;
  var stage = byId("stage");
  var canvas = byId("canvas");
  var blocksEl = byId("blocks");
  var hud = byId("hud");
  var hudLeft = hud.querySelector(".hud-left");
  var hudCenter = hud.querySelector(".hud-center");
  var hudRight = hud.querySelector(".hud-right");
  var toast = byId("toast");
  var shield = byId("shield");
  var loading = byId("loading");
  var menu = byId("menu");
  var startButton = byId("start");
  var downloadButton = byId("download");
  var downloadStatus = byId("download-status");
  var modalLayer = byId("modal-layer");
  var modalKicker = byId("modal-kicker");
  var modalTitle = byId("modal-title");
  var modalBody = byId("modal-body");
  var modalLines = byId("modal-lines");
  var modalPrimary = byId("modal-primary");
  var modalSecondary = byId("modal-secondary");

  // [SECTION] Canvas metrics

  var metrics = { left: 0, top: 0, width: 0, height: 0, viewportWidth: 0, viewportHeight: 0 };

  function measureCanvas() {
    var r = canvas.getBoundingClientRect();
    metrics.left = r.left;
    metrics.top = r.top;
    metrics.width = r.width;
    metrics.height = r.height;
    metrics.viewportWidth = window.innerWidth;
    metrics.viewportHeight = window.innerHeight;
  }

  // The canvas keeps 1440:900 and fills the window, centred; --s is its scale.
  function layout() {
    var vw = root.clientWidth || window.innerWidth;
    var vh = root.clientHeight || window.innerHeight;
    var s = Math.max(0.05, Math.min(vw / CANVAS_W, vh / CANVAS_H));
    var w = CANVAS_W * s;
    var h = CANVAS_H * s;
    stage.style.width = w + "px";
    stage.style.height = h + "px";
    stage.style.left = (vw - w) / 2 + "px";
    stage.style.top = (vh - h) / 2 + "px";
    root.style.setProperty("--s", String(s));
    measureCanvas();
  }

  function notePointer(x, y) {
    measureCanvas();
    if (typeof x === "number" && typeof y === "number") {
      metrics.clientX = x;
      metrics.clientY = y;
    }
  }

  // Capture phase on the window: the metrics are current before SDL's own
  // handlers on the canvas see the event.
  var pointerEvents = ["pointerdown", "pointermove", "pointerup", "pointercancel", "mousedown", "mouseup"];
  pointerEvents.forEach(function (type) {
    window.addEventListener(type, function (e) { notePointer(e.clientX, e.clientY); }, { capture: true, passive: true });
  });
  ["touchstart", "touchmove", "touchend", "touchcancel"].forEach(function (type) {
    window.addEventListener(type, function (e) {
      var t = e.changedTouches && e.changedTouches[0];
      if (t) notePointer(t.clientX, t.clientY);
    }, { capture: true, passive: true });
  });
  window.addEventListener("resize", layout);
  window.addEventListener("scroll", measureCanvas, { capture: true, passive: true });
  if (window.visualViewport) window.visualViewport.addEventListener("resize", layout);
  layout();
  window.__vantleCanvasMetrics = metrics;

  // A press on the canvas gives it the keyboard (SDL keeps the press's default).
  canvas.addEventListener("pointerdown", function () { focusCanvasNow(); });

  // [SECTION] Actions

  var queue = [];

  function queueAction(action) {
    if (ACTIONS.indexOf(action) < 0) return;
    if (queue.length >= QUEUE_LIMIT) return;
    queue.push(action);
  }

  function consumeAction() {
    return queue.length ? queue.shift() : null;
  }

  var canvasFocusWanted = false;

  function focusCanvasNow() {
    if (stage.inert) return false;
    canvas.focus({ preventScroll: true });
    return document.activeElement === canvas;
  }

  // Asked right after the game acted on an action; the frame's new payload may
  // still have to lift the menu or dialog, so the wish waits for it if need be.
  function focusCanvas() {
    canvasFocusWanted = !focusCanvasNow();
  }

  startButton.addEventListener("click", function () { queueAction("start"); });
  [modalPrimary, modalSecondary].forEach(function (button) {
    button.addEventListener("click", function () { queueAction(button.dataset.action || ""); });
  });
  // A press on a layer's blank part keeps the keyboard where it was (on the
  // dialog's or menu's button), so Enter and Space still work after a stray tap.
  [menu, modalLayer].forEach(function (layer) {
    layer.addEventListener("mousedown", function (e) {
      if (!(e.target instanceof Element) || !e.target.closest("button")) e.preventDefault();
    });
  });
  modalLayer.addEventListener("keydown", function (e) {
    // Esc leaves a dialog whose only way on is the main menu (the guide, the final summary).
    if (e.key === "Escape" && modalPrimary.dataset.action === "menu" && modalSecondary.hidden) {
      e.preventDefault();
      queueAction("menu");
    }
  });

  // [SECTION] Session record

  function setDownloadStatus(text) { downloadStatus.textContent = text; }

  function downloadRecord() {
    var M = window.Module;
    var path = M && M.torivelSessionFile;
    var data = null;
    try {
      if (path && M.FS) data = M.FS.readFile(path);
    } catch (e) {
      data = null;
    }
    if (!data || !data.length) {
      setDownloadStatus("아직 저장된 기록이 없습니다. 한 판을 마치거나 메인으로 나가면 기록이 남습니다.");
      return;
    }
    var blob = new Blob([data], { type: "text/csv;charset=utf-8" });
    var url = URL.createObjectURL(blob);
    var a = document.createElement("a");
    a.href = url;
    a.download = String(path).split("/").pop();
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    setDownloadStatus("기록 파일을 내려받았습니다.");
  }
  downloadButton.addEventListener("click", downloadRecord);

  // [SECTION] Rendering the state payload

  function text(v) { return typeof v === "string" ? v : ""; }
  function lines(v) { return Array.isArray(v) ? v.filter(function (x) { return typeof x === "string"; }) : []; }
  function num(v, fallback) { return typeof v === "number" && isFinite(v) ? v : fallback; }
  function colour(v, fallback) { return typeof v === "string" && /^#[0-9a-fA-F]{3,8}$/.test(v) ? v : fallback; }

  function setText(el, value) {
    if (el.textContent !== value) el.textContent = value;
  }

  function setLines(el, values, tag) {
    while (el.children.length > values.length) el.lastElementChild.remove();
    values.forEach(function (value, i) {
      var line = el.children[i] || el.appendChild(document.createElement(tag));
      setText(line, value);
    });
  }

  function renderBlocks(blocks) {
    var list = Array.isArray(blocks) ? blocks.filter(function (b) { return b && typeof b === "object"; }) : [];
    while (blocksEl.children.length > list.length) blocksEl.lastElementChild.remove();
    list.forEach(function (b, i) {
      var el = blocksEl.children[i];
      if (!el) {
        el = document.createElement("div");
        el.className = "block";
        blocksEl.appendChild(el);
      }
      var st = el.style;
      st.setProperty("--x", String(num(b.x, 0)));
      st.setProperty("--y", String(num(b.y, 0)));
      st.setProperty("--w", String(Math.max(0, num(b.w, 0))));
      st.setProperty("--h", String(Math.max(0, num(b.h, 0))));
      st.setProperty("--fs", String(Math.max(1, num(b.fontSize, 49))));
      st.setProperty("--px", String(Math.max(0, num(b.paddingX, 0))));
      st.setProperty("--py", String(Math.max(0, num(b.paddingY, 0))));
      st.fontWeight = String(Math.min(900, Math.max(100, Math.round(num(b.fontWeight, 800)))));
      st.lineHeight = String(Math.max(0.5, num(b.lineHeight, 1.15)));
      st.color = colour(b.color, "#333946");
      setText(el, text(b.text));
    });
  }

  var lastDialogKey = "";

  function renderDialog(p, visible) {
    modalLayer.hidden = !visible;
    if (!visible) {
      lastDialogKey = "";
      return;
    }
    setText(modalKicker, text(p.modalKicker));
    modalKicker.hidden = !text(p.modalKicker);
    setText(modalTitle, text(p.modalTitle));
    setText(modalBody, text(p.modalBody));
    setLines(modalLines, lines(p.modalLines), "li");
    [[modalPrimary, p.primaryAction, p.primaryLabel], [modalSecondary, p.secondaryAction, p.secondaryLabel]]
      .forEach(function (spec) {
        var action = text(spec[1]);
        var label = text(spec[2]);
        spec[0].dataset.action = action;
        setText(spec[0], label);
        spec[0].hidden = !label || ACTIONS.indexOf(action) < 0;
      });
    // A dialog that is new (or has changed) gets the keyboard on its main button.
    var key = [p.modalTitle, p.primaryAction, p.secondaryAction].map(text).join("\n");
    if (key !== lastDialogKey) {
      lastDialogKey = key;
      var target = modalPrimary.hidden ? modalSecondary : modalPrimary;
      if (!target.hidden) target.focus({ preventScroll: true });
    }
  }

  var menuShown = false;

  function render(p) {
    stage.classList.remove("is-loading");
    var menuVisible = p.menuVisible === true;
    var modalVisible = p.modalVisible === true;
    var blockPointer = p.blockPointer === true;

    // While the menu or a dialog is up nothing behind it takes presses or focus.
    stage.inert = blockPointer;
    shield.hidden = !blockPointer;

    menu.hidden = !menuVisible;
    if (menuVisible && !menuShown) startButton.focus({ preventScroll: true });
    menuShown = menuVisible;

    hud.hidden = p.hudVisible !== true;
    setLines(hudLeft, lines(p.leftLines), "div");
    setText(hudCenter, text(p.centerLine));
    setLines(hudRight, lines(p.rightLines), "div");

    renderBlocks(p.contentBlocks);
    setText(toast, text(p.toastText));
    renderDialog(p, modalVisible);

    if (canvasFocusWanted && !blockPointer) canvasFocusWanted = !focusCanvasNow();
  }

  function setState(json) {
    var p;
    try {
      p = JSON.parse(String(json));
    } catch (e) {
      return;
    }
    if (p && typeof p === "object" && !Array.isArray(p)) render(p);
  }

  window.__vantleGameUi = { consumeAction: consumeAction, setState: setState, focusCanvas: focusCanvas };

  // [SECTION] The program

  function showFailure() {
    stage.classList.add("is-loading");
    loading.textContent = "게임을 불러오지 못했습니다. 페이지를 새로 고쳐 주세요.";
  }

  window.addEventListener("error", function (e) {
    var src = e.target && e.target.src;
    if (src && /torivel\.js$/.test(src)) showFailure();
  }, true);

  window.Module = {
    canvas: canvas,
    onAbort: showFailure,
  };
})();
