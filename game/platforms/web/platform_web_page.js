// The browser build's calls into the hosting page (linked with --pre-js, so it
// shares the program's scope; platform_web.cpp's EM_JS shims call it).
//
// The page is window.__vantleGameUi, looked up anew on every call: the page may
// set it late, replace it or take it away, and a getter on the window may throw.
// Whatever the page's member does (throws, is not a function) stays here: each
// call answers 1 done, 0 no object, -1 the page threw or the member is not
// callable, and the program goes on either way.
/* exported torivelPage */
var torivelPage = (function () {
  "use strict";
  var NONE = {};

  function lookUp() {
    try {
      var ui = window.__vantleGameUi;
      return ui === undefined || ui === null ? NONE : ui;
    } catch (e) {
      return NONE;
    }
  }

  // 1 when the page has its object, 0 when not.
  function has() {
    return lookUp() === NONE ? 0 : 1;
  }

  // Calls the object's `method` with `args` (none or one); what it returns goes to
  // out.value when `out` is given.
  function call(method, args, out) {
    var ui = lookUp();
    if (ui === NONE) return 0;
    try {
      var value = args.length ? ui[method](args[0]) : ui[method]();
      if (out) out.value = value;
      return 1;
    } catch (e) {
      return -1;
    }
  }

  // An action as the program takes it: kind 0 undefined, 1 null, 2 boolean,
  // 3 number, 4 string, 5 other; the number of a boolean or number, and the text
  // form of all but undefined and null (null when there is none).
  function actionOf(v) {
    if (v === undefined) return { kind: 0, number: null, text: null };
    if (v === null) return { kind: 1, number: null, text: null };
    if (typeof v === "boolean") return { kind: 2, number: v ? 1 : 0, text: v ? "true" : "false" };
    if (typeof v === "number") return { kind: 3, number: v, text: String(v) };
    if (typeof v === "string") return { kind: 4, number: null, text: v };
    var text;
    try {
      text = String(v);
    } catch (e) {
      text = "";
    }
    return { kind: 5, number: null, text: text };
  }

  return { has: has, call: call, actionOf: actionOf };
})();
