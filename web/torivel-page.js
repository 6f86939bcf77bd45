// Torivel's hosting page. The game runs in the canvas and describes each frame
// in a JSON state payload; this script shows that payload as the page's own
// menu, top bar, option buttons, toast and dialogs, and hands the page's button
// presses back as actions. torivel-input.js (loaded first) keeps the stray
// presses of a closing gesture from the game; torivel-loader.js loads the program.
//
// What the game uses of the page:
//   window.__vantleGameUi       consumeAction(), setState(text), focusCanvas(),
//                                setWake(fn): the game, asleep while nothing
//                                changes, is woken by fn
//   window.__vantleCanvasMetrics the canvas's displayed box, the last pointer
//                                position and the viewport size (client pixels)
// contract: see web/torivel-contract.js
(function () {
  "use strict";

  var CANVAS_W = 1440;
  var CANVAS_H = 900;
  // The only actions the game knows; nothing else is ever queued.
  var ACTIONS = ["start", "next", "menu"];
  var QUEUE_LIMIT = 4;
  // Below this display scale the option labels would fall under 20 px and the
  // buttons under 44 px: the page asks for a larger or a turned screen instead.
  var MIN_PLAY_SCALE = 20 / 49;
  // In its own play layout the page shows this part of the canvas (the picture,
  // drawn at most 256 px square at the board's centre, inside the board's
  // border) as large as the window allows, and its own buttons for the options.
  var CROP = { x: 584, y: 134, w: 272, h: 272 };
  // Below these the upright picture would be too small to name, or the names
  // would no longer fit their buttons.
  var MIN_PORTRAIT_PICTURE = 160;
  var MIN_PORTRAIT_WIDTH = 300;
  var input = window.torivelInput || { arm: function () {}, pressAt: function () {}, pressKey: function () {} };

  var byId = function (id) { return document.getElementById(id); };
  var root = document.documentElement;
  var stage = byId("stage");
  var canvas = byId("canvas");
  var well = byId("well");
  var crop = byId("crop");
  var blocksEl = byId("blocks");
  var hud = byId("hud");
  var hudLeft = hud.querySelector(".hud-left");
  var hudCenter = hud.querySelector(".hud-center");
  var hudRight = hud.querySelector(".hud-right");
  var toast = byId("toast");
  var shield = byId("shield");
  var announce = byId("announce");
  var turn = byId("turn");
  var turnTitle = byId("turn-title");
  var turnBody = byId("turn-body");
  var menu = byId("menu");
  var startButton = byId("start");
  var guideButton = byId("guide");
  var storageNotice = byId("storage-notice");
  var downloadButton = byId("download");
  var downloadStatus = byId("download-status");
  var modalLayer = byId("modal-layer");
  var modalKicker = byId("modal-kicker");
  var modalTitle = byId("modal-title");
  var modalBody = byId("modal-body");
  var modalLines = byId("modal-lines");
  var modalPrimary = byId("modal-primary");
  var modalSecondary = byId("modal-secondary");
  var modalStop = byId("modal-stop");
  var stopButton = byId("stop");
  var stopRoom = byId("stop-room");
  var confirmLayer = byId("confirm-layer");
  var confirmStop = byId("confirm-stop");
  var confirmContinue = byId("confirm-continue");

  // [SECTION] Canvas metrics

  var scale = 1;
  // The page's own play layout is on (the picture's box and the page's option
  // buttons), rather than the whole canvas letterboxed.
  var paged = false;
  var lastPayload = null;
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

  // Which play layout and at what scale: torivel-layout.js's rule (applied once in
  // the page's head already, before the first paint). The canvas's own layout
  // keeps 1440:900 and fills the window, centred; --s is its scale. The page's
  // lays the play screen out in a grid (top bar, question, picture, options), and
  // the canvas is scaled so that its picture fills the picture's box, the rest
  // clipped away.
  function layout() {
    var vw = root.clientWidth || window.innerWidth;
    var vh = root.clientHeight || window.innerHeight;
    var l = window.torivelLayout.apply();
    var s = l.scale;
    paged = l.paged;
    if (paged) {
      ["width", "height", "left", "top"].forEach(function (k) { stage.style[k] = ""; });
    } else {
      var w = CANVAS_W * s;
      var h = CANVAS_H * s;
      stage.style.width = w + "px";
      stage.style.height = h + "px";
      stage.style.left = (vw - w) / 2 + "px";
      stage.style.top = (vh - h) / 2 + "px";
    }
    scale = s;
    placeCanvas();
    placeStop();
    if (lastPayload) renderTurn(lastPayload);
  }

  // 그만하기 lies over the room the top bar keeps for it, the room as large as it.
  function placeStop() {
    if (stopButton.hidden) return;
    var w = stopButton.offsetWidth;
    var h = stopButton.offsetHeight;
    if (stopRoom.offsetWidth !== w) stopRoom.style.width = w + "px";
    if (stopRoom.offsetHeight !== h) stopRoom.style.height = h + "px";
    var r = stopRoom.getBoundingClientRect();
    stopButton.style.left = r.left + "px";
    stopButton.style.top = r.top + "px";
  }

  // Where the canvas lies: filling the stage, or (the page's layout) with the picture's
  // part centred in the picture's box and as large as its smaller side.
  var pictureSide = 0;
  function placeCanvas() {
    var cs = canvas.style;
    var ps = crop.style;
    if (!paged) {
      ["left", "top", "width", "height"].forEach(function (k) { cs[k] = ""; ps[k] = ""; });
      pictureSide = 0;
      measureCanvas();
      return;
    }
    var bw = well.clientWidth;
    var bh = well.clientHeight;
    var side = Math.max(0, Math.min(bw, bh));
    var k = side / CROP.w;
    // The clip keeps the canvas's board only: above and below it lie the option
    // buttons, which a press must never reach through the picture.
    var clipH = Math.min(bh, CROP.h * k);
    ps.left = "0px";
    ps.width = bw + "px";
    ps.top = (bh - clipH) / 2 + "px";
    ps.height = clipH + "px";
    cs.width = CANVAS_W * k + "px";
    cs.height = CANVAS_H * k + "px";
    cs.left = bw / 2 - (CROP.x + CROP.w / 2) * k + "px";
    cs.top = clipH / 2 - (CROP.y + CROP.h / 2) * k + "px";
    pictureSide = side;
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
  window.addEventListener("resize", function () { layout(); wakeGame(); });
  window.addEventListener("scroll", measureCanvas, { capture: true, passive: true });
  if (window.visualViewport) window.visualViewport.addEventListener("resize", layout);
  // The picture's box and the top bar change with their texts too (and with
  // the font, once it has come), and so does 그만하기 itself.
  if (window.ResizeObserver) {
    var watch = new ResizeObserver(function () {
      if (paged) placeCanvas();
      placeStop();
      if (lastPayload) renderTurn(lastPayload);
    });
    [well, hud, stopButton].forEach(function (el) { watch.observe(el); });
  }
  layout();
  window.__vantleCanvasMetrics = metrics;

  // A press on the canvas gives it the keyboard (SDL keeps the press's default).
  canvas.addEventListener("pointerdown", function () { focusCanvasNow(); });

  // [SECTION] Actions

  var queue = [];
  // The game sleeps while nothing changes, and hands over the call that wakes it.
  var wake = null;

  function setWake(fn) { wake = typeof fn === "function" ? fn : null; }

  function wakeGame() {
    try {
      if (wake) wake();
    } catch (e) {
      wake = null;
    }
  }
  document.addEventListener("visibilitychange", wakeGame);

  function queueAction(action) {
    if (ACTIONS.indexOf(action) < 0) return;
    if (queue.length >= QUEUE_LIMIT) return;
    queue.push(action);
    input.arm();
    wakeGame();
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

  // With names kept for the people who share this browser, 시작하기 first asks
  // who plays (torivel-people.js).
  startButton.addEventListener("click", function () {
    var people = window.torivelPeople;
    if (people && people.beforeStart(function () { queueAction("start"); })) return;
    queueAction("start");
  });
  // 메인으로 on the level summary ends the run: it asks first, as 그만하기 does.
  [modalPrimary, modalSecondary].forEach(function (button) {
    button.addEventListener("click", function () {
      var action = button.dataset.action || "";
      if (action === "menu" && stopApplies(lastPayload) && lastPayload.modalVisible === true) openConfirm(button);
      else queueAction(action);
    });
  });
  // A press on a layer's blank part keeps the keyboard where it was (on the
  // dialog's or menu's button), so Enter and Space still work after a stray tap.
  [menu, modalLayer, confirmLayer].forEach(function (layer) {
    layer.addEventListener("mousedown", function (e) {
      if (!(e.target instanceof Element) || !e.target.closest("button")) e.preventDefault();
    });
  });
  // The guide: the game opens it for the I key in its menu, so the page's menu
  // passes that key (and its button) on to the game's canvas.
  function openGuide() {
    if (menu.hidden || menu.inert) return;
    input.arm();
    input.pressKey("i");
  }
  guideButton.addEventListener("click", openGuide);
  document.addEventListener("keydown", function (e) {
    // (The page's own I press to the canvas passes by here too.)
    // (A dialog over the menu, as 사람 관리, keeps its keys.)
    if (menu.hidden || menu.inert || !e.isTrusted) return;
    var isI = e.code === "KeyI" || e.key === "i" || e.key === "I" || e.key === "ㅑ";
    if (!isI || e.repeat || e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
    e.preventDefault();
    openGuide();
  });

  // The open dialog keeps the keyboard: Tab and Shift+Tab go round its buttons,
  // and Esc leaves a dialog whose only way on is the main menu (the guide, the
  // final summary).
  // (The dialog's 그만하기 is for fingers; the keyboard has 메인으로 for the same.)
  function dialogButtons() {
    return [modalPrimary, modalSecondary].filter(function (b) { return !b.hidden; });
  }
  document.addEventListener("keydown", function (e) {
    if (modalLayer.hidden || !confirmLayer.hidden) return;
    if (e.key === "Escape") {
      if (!e.repeat && modalPrimary.dataset.action === "menu" && modalSecondary.hidden) {
        e.preventDefault();
        queueAction("menu");
      }
      return;
    }
    if (e.key !== "Tab") return;
    var buttons = dialogButtons();
    e.preventDefault();
    if (!buttons.length) return;
    var at = buttons.indexOf(document.activeElement);
    var next = at < 0 ? 0 : (at + (e.shiftKey ? buttons.length - 1 : 1)) % buttons.length;
    buttons[next].focus({ preventScroll: true });
  });
  document.addEventListener("focusin", function (e) {
    if (modalLayer.hidden || modalLayer.contains(e.target) || !confirmLayer.hidden) return;
    var target = modalPrimary.hidden ? modalSecondary : modalPrimary;
    if (!target.hidden) target.focus({ preventScroll: true });
  });

  // [SECTION] Stopping a run by finger

  // 그만하기 in play and on the level summary asks once; yes ends the run as
  // Escape does in play (the game hears Escape on its canvas) and as the
  // dialog's 메인으로 does on the level summary. Both record the run as stopped.
  function confirmOpen() { return !confirmLayer.hidden; }

  function stopApplies(p) {
    return !!p && (p.hudVisible === true || (p.modalVisible === true && p.primaryAction === "next"));
  }

  var confirmFrom = null;

  function openConfirm(from) {
    if (confirmOpen() || !stopApplies(lastPayload)) return;
    confirmFrom = from instanceof Element && from.closest("#modal") ? from : null;
    input.arm();
    confirmLayer.hidden = false;
    stage.inert = true;
    modalLayer.inert = true;
    confirmContinue.focus({ preventScroll: true });
  }

  function closeConfirm() {
    if (!confirmOpen()) return;
    confirmLayer.hidden = true;
    modalLayer.inert = false;
    if (lastPayload) {
      stage.inert = lastPayload.blockPointer === true;
      if (!modalLayer.hidden) {
        var target = confirmFrom || (modalPrimary.hidden ? modalSecondary : modalPrimary);
        confirmFrom = null;
        if (!target.hidden) target.focus({ preventScroll: true });
      } else if (lastPayload.hudVisible === true) {
        focusCanvasNow();
      }
    }
  }

  function stopRun() {
    if (!confirmOpen()) return;
    var p = lastPayload;
    input.arm();
    closeConfirm();
    if (!p) return;
    if (p.hudVisible === true) input.pressKey("Escape");
    else if (p.modalVisible === true && p.primaryAction === "next") queueAction("menu");
  }

  stopButton.addEventListener("click", function () { openConfirm(null); });
  modalStop.addEventListener("click", function () { openConfirm(null); });
  confirmStop.addEventListener("click", stopRun);
  confirmContinue.addEventListener("click", function () {
    input.arm();
    closeConfirm();
  });
  // The question keeps the keyboard: Tab goes round its two buttons, Esc is 계속하기.
  document.addEventListener("keydown", function (e) {
    if (!confirmOpen()) return;
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (!e.repeat) {
        input.arm();
        closeConfirm();
      }
      return;
    }
    if (e.key !== "Tab") return;
    e.preventDefault();
    (document.activeElement === confirmStop ? confirmContinue : confirmStop).focus({ preventScroll: true });
  }, true);
  // The keyboard's hints stay off a touch screen until a key is pressed there
  // (torivel-page.css hides them for a coarse pointer that cannot hover).
  window.addEventListener("keydown", function (e) {
    if (e.isTrusted) root.classList.add("keys-used");
  }, true);
  document.addEventListener("focusin", function (e) {
    if (confirmOpen() && !confirmLayer.contains(e.target)) confirmContinue.focus({ preventScroll: true });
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
    try {
      window.dispatchEvent(new CustomEvent("torivel-record-saved", { detail: "download" }));
    } catch (e) {
    }
  }
  // With names, the record is offered one file per person (torivel-people.js).
  downloadButton.addEventListener("click", function () {
    var people = window.torivelPeople;
    if (!(people && people.download())) downloadRecord();
  });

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
        // A button named by its text: assistive technology reads and presses it.
        // Pointer presses go through it to the canvas, which answers them itself.
        el = document.createElement("button");
        el.type = "button";
        el.className = "block";
        el.addEventListener("click", pressOption);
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
      el.optionRect = { x: num(b.x, 0), y: num(b.y, 0), w: Math.max(0, num(b.w, 0)), h: Math.max(0, num(b.h, 0)) };
    });
  }

  // An option button pressed on the page (in the page's play layout by any
  // press; otherwise by keyboard or assistive technology): the game answers it
  // as a press at the centre of that option's rectangle on the canvas, wherever
  // the canvas lies. Pressed by a finger or the mouse, it hands the keyboard to
  // the game, as a press on the canvas does: the arrows, Space and Esc go on working.
  function pressOption(e) {
    var o = e.currentTarget.optionRect;
    var c = canvas.getBoundingClientRect();
    if (hud.hidden || !o || o.w <= 0 || o.h <= 0 || c.width <= 0 || c.height <= 0) return;
    input.pressAt(c.left + (o.x + o.w / 2) * c.width / CANVAS_W, c.top + (o.y + o.h / 2) * c.height / CANVAS_H);
    if (e.detail > 0) focusCanvasNow();
  }

  // Each new question is read out once: where the player is, the question and
  // the options (never more than the options themselves tell of the picture).
  var lastQuestionKey = "";
  function announceQuestion(p, active) {
    var blocks = Array.isArray(p.contentBlocks) ? p.contentBlocks : [];
    var options = blocks.map(function (b) { return b && typeof b === "object" ? text(b.text) : ""; }).filter(Boolean);
    var key = active && options.length ? lines(p.leftLines).join("\n") + "\n" + options.join("\n") : "";
    if (key === lastQuestionKey) return;
    lastQuestionKey = key;
    if (!key) return;
    var where = lines(p.leftLines).join(", ");
    var ask = text(p.centerLine);
    setText(announce, (where ? where + ". " : "") + (ask ? ask + " " : "") + "보기: " + options.join(", "));
  }

  // Where the screen is too small to play on, either way up, the page asks for a
  // larger one; the request covers the canvas, so no press reaches it.
  function renderTurn(p) {
    var small = p.hudVisible === true && (paged
      ? pictureSide < MIN_PORTRAIT_PICTURE || window.innerWidth < MIN_PORTRAIT_WIDTH
      : scale < MIN_PLAY_SCALE);
    var was = !turn.hidden;
    turn.hidden = !small;
    // Behind the request the play screen is neither seen nor read out.
    stage.classList.toggle("behind-request", small);
    stopButton.classList.toggle("behind-request", small);
    if (!small) {
      if (was && p.blockPointer !== true) focusCanvasNow();
      return;
    }
    // Upright or turned, this screen is too small; turning would not help.
    setText(turnTitle, "창을 더 크게 해 주세요");
    setText(turnBody, "화면이 작아 그림과 보기를 알아보기 어렵습니다. 창을 넓히거나 전체 화면으로 해 주세요.");
  }

  // How the records are kept in this browser, said on the menu when they are not
  // kept for good.
  function renderStorageNotice() {
    var mode = window.Module && window.Module.torivelStorage;
    var notice = mode === "memory"
      ? "이 브라우저에서는 기록을 저장할 수 없습니다. 창을 닫으면 이번 기록이 사라지니, 닫기 전에 ‘기록 내려받기’로 받아 두세요."
      : mode === "local"
        ? "이 브라우저에서는 기록을 오래 보관하지 못할 수 있습니다. 게임을 마친 뒤 ‘기록 내려받기’로 받아 두세요."
        : "";
    setText(storageNotice, notice);
    storageNotice.hidden = !notice;
  }
  // A row that could not be stored changes the notice at once, whatever the game shows.
  window.addEventListener("torivel-storage", renderStorageNotice);

  // A right answer's toast and a wrong one's look apart (colour and mark); the
  // payload has no colour, so the page knows them by the game's own texts, which
  // the build takes from the game's text table (torivel-feedback.js).
  var feedback = window.torivelFeedback || {};
  function renderToast(value) {
    setText(toast, value);
    var kind = !value ? "" : value === feedback.correct ? "right" : value === feedback.wrong ? "wrong" : "";
    if (toast.dataset.kind !== kind) toast.dataset.kind = kind;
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
    // The level summary is still within the run: it can be stopped from here too.
    modalStop.hidden = p.primaryAction !== "next";
    modalLayer.classList.toggle("with-stop", !modalStop.hidden);
    // A dialog that is new (or has changed) gets the keyboard on its main button.
    var key = [p.modalTitle, p.primaryAction, p.secondaryAction].map(text).join("\n");
    if (key !== lastDialogKey && !confirmOpen()) {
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
    // The run the stop question was about has ended some other way (its last
    // answer): the question goes, and the screen now up takes the keyboard.
    if (confirmOpen() && !stopApplies(p)) {
      confirmLayer.hidden = true;
      modalLayer.inert = false;
    }

    // While the menu or a dialog is up nothing behind it takes presses or focus.
    stage.inert = blockPointer || confirmOpen();
    shield.hidden = !blockPointer;
    stage.classList.toggle("in-play", p.hudVisible === true);
    stopButton.hidden = p.hudVisible !== true;

    menu.hidden = !menuVisible;
    if (menuVisible) renderStorageNotice();

    hud.hidden = p.hudVisible !== true;
    setLines(hudLeft, lines(p.leftLines), "div");
    setText(hudCenter, text(p.centerLine));
    setLines(hudRight, lines(p.rightLines), "div");
    placeStop();

    var active = p.hudVisible === true;
    renderBlocks(active ? p.contentBlocks : []);
    announceQuestion(p, active);
    renderToast(text(p.toastText));
    renderDialog(p, modalVisible);
    // After the dialog is gone: an open dialog keeps the focus to itself.
    if (menuVisible && !menuShown) startButton.focus({ preventScroll: true });
    menuShown = menuVisible;
    lastPayload = p;
    renderTurn(p);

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

  /** @type {import("./torivel-contract.js").GameUi} */
  window.__vantleGameUi = {
    consumeAction: consumeAction, setState: setState, focusCanvas: focusCanvas, setWake: setWake,
  };

  // [SECTION] The program (torivel-loader.js fetches and starts it)

  window.Module = { canvas: canvas };
})();
