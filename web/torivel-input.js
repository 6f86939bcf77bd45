// Torivel's hosting page: what of the player's presses reaches the game.
//
// A press on a menu or dialog button acts once. Whatever else belongs to that
// gesture never reaches the game once the button is gone: a second tap or click
// of a double tap, the browser's key repeats of a held Enter or Space, and the
// release of the key that acted. A new, deliberate press after GUARD_MS counts.
// The game takes keys as one press each (held keys never repeat), so key
// repeats never reach its canvas at all.
//
// A key that went down on the canvas gets its release there too, even when the
// focus has moved on meanwhile (Escape brings the menu, whose button takes the
// focus before the key is up): otherwise the game takes the key for still held
// and ignores its next press.
//
// The page also presses for the player where the game listens only on its
// canvas: the I key on the menu (the guide), Escape for the stop control, and
// an option button pressed on the page (a press at the option's centre).
(function () {
  "use strict";

  // A double tap's second press comes well within this. The canvas guards the
  // press that starts a run or a level itself: POINTER_SETTLE_MS in game/choice_engine.h.
  var GUARD_MS = 450;
  var ACTIVATING_KEYS = ["Enter", "NumpadEnter", "Space"];

  var guardUntil = 0;
  var pressedAt = -1e9;      // when the latest press or activating key went down
  var heldKey = "";          // the key that acted, until it is released
  var swallowed = {};        // gestures whose press was swallowed: their rest goes too
  var synthetic = false;     // the page's own presses pass
  var downOnGame = {};       // keys whose press reached the canvas, until their release does

  var now = function () { return performance.now(); };
  var canvas = function () { return document.getElementById("canvas"); };

  function keyName(e) { return e.code || e.key || ""; }

  function activating(e) {
    return ACTIVATING_KEYS.indexOf(keyName(e)) >= 0 || e.key === "Enter" || e.key === " ";
  }

  function inGame(target) {
    return target instanceof Element && !!target.closest("#stage");
  }

  function stop(e) {
    if (e.cancelable) e.preventDefault();
    e.stopImmediatePropagation();
  }

  // A menu or dialog button acted. The guard runs from the press that made it
  // act: a busy browser may turn a tap into its click only a while later.
  function arm() {
    var t = now();
    var from = t - pressedAt < GUARD_MS ? pressedAt : t;
    guardUntil = Math.max(guardUntil, from + GUARD_MS);
  }

  function guarding() { return now() < guardUntil; }

  // [SECTION] Keys

  window.addEventListener("keydown", function (e) {
    if (synthetic) return;
    if (e.repeat) {
      // Held keys: the game counts a key once; a held Enter or Space on a
      // button would press it again and again.
      if (inGame(e.target) || activating(e)) stop(e);
      return;
    }
    if (activating(e)) pressedAt = now();
    if (guarding() && activating(e) && inGame(e.target)) {
      stop(e);
      return;
    }
    // Enter presses a page button on its way down: its release and repeats may
    // land on the canvas once the button's layer is gone.
    if (activating(e) && !inGame(e.target) && e.target instanceof Element && e.target.closest("button")) {
      heldKey = keyName(e);
    }
    if (e.target === canvas()) downOnGame[keyName(e)] = { key: e.key, code: e.code, keyCode: e.keyCode };
  }, true);

  window.addEventListener("keyup", function (e) {
    if (synthetic) return;
    var name = keyName(e);
    var down = downOnGame[name];
    delete downOnGame[name];
    if (heldKey && name === heldKey) {
      heldKey = "";
      if (inGame(e.target)) stop(e);
      return;
    }
    if (down && e.target !== canvas()) sendKey(canvas(), "keyup", down);
  }, true);

  // [SECTION] Pointers

  function gestureIds(e) {
    if (e.type.indexOf("touch") === 0) {
      return Array.prototype.map.call(e.changedTouches || [], function (t) { return "touch" + t.identifier; });
    }
    if (e.type.indexOf("pointer") === 0) return ["pointer" + e.pointerId];
    return ["mouse"];
  }

  function onPress(e) {
    if (synthetic) return;
    var ids = gestureIds(e);
    if (e.type === "pointerdown") pressedAt = now();
    if (guarding()) {
      ids.forEach(function (id) { swallowed[id] = true; });
      // A swallowed touch must not come back as the mouse events a browser makes of it.
      stop(e);
      return;
    }
    ids.forEach(function (id) { delete swallowed[id]; });
  }

  function onRelease(e) {
    if (synthetic) return;
    var ids = gestureIds(e);
    var any = ids.some(function (id) { return swallowed[id]; });
    // The click follows the mouse's release: both belong to the swallowed press.
    if (e.type !== "mouseup") ids.forEach(function (id) { delete swallowed[id]; });
    if (any || (guarding() && e.type === "click")) stop(e);
  }

  ["pointerdown", "mousedown", "touchstart"].forEach(function (type) {
    window.addEventListener(type, onPress, { capture: true, passive: false });
  });
  ["pointerup", "pointercancel", "mouseup", "click", "touchend", "touchcancel"].forEach(function (type) {
    window.addEventListener(type, onRelease, { capture: true, passive: false });
  });

  // [SECTION] Presses made by the page

  function dispatch(target, event) {
    synthetic = true;
    try {
      target.dispatchEvent(event);
    } finally {
      synthetic = false;
    }
  }

  // A primary-button press and release at client point (x, y) on the canvas. The
  // game takes a press where the mouse last moved, so the move comes first.
  function pressAt(x, y) {
    var c = canvas();
    if (!c) return;
    var init = { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0 };
    dispatch(c, new MouseEvent("mousemove", init));
    dispatch(c, new MouseEvent("mousedown", Object.assign({ buttons: 1 }, init)));
    dispatch(c, new MouseEvent("mouseup", Object.assign({ buttons: 0 }, init)));
  }

  // A key event on the canvas (the game reads the legacy key code, which a
  // constructed event lacks unless given).
  function sendKey(target, type, k) {
    if (!target) return;
    var e = new KeyboardEvent(type, { bubbles: true, cancelable: true, key: k.key, code: k.code });
    Object.defineProperty(e, "keyCode", { get: function () { return k.keyCode; } });
    Object.defineProperty(e, "which", { get: function () { return k.keyCode; } });
    dispatch(target, e);
  }

  var NAMED_KEYS = { Escape: { key: "Escape", code: "Escape", keyCode: 27 } };

  // One press and release on the canvas of a letter key or of Escape.
  function pressKey(name) {
    var k = NAMED_KEYS[name] || { key: name, code: "Key" + name.toUpperCase(), keyCode: name.toUpperCase().charCodeAt(0) };
    sendKey(canvas(), "keydown", k);
    sendKey(canvas(), "keyup", k);
  }

  window.torivelInput = { arm: arm, pressAt: pressAt, pressKey: pressKey };
})();
