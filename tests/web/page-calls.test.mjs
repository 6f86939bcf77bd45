// The program's calls into the hosting page (game/platforms/web/platform_web_page.js),
// run in a bare context with a fake window: whatever the page object is or does,
// each call answers 1 done, 0 no object, -1 it threw or is not callable, and the
// page's actions reach the program in the kinds it reads.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";

const source = readFileSync(new URL("../../game/platforms/web/platform_web_page.js", import.meta.url), "utf8");

function pageWith(define) {
  const window = {};
  define(window);
  const context = { window };
  runInNewContext(`${source}\nthis.torivelPage = torivelPage;`, context);
  return context.torivelPage;
}

const seen = [];
const pages = [
  ["no object", () => {}, 0, 0],
  ["null", (w) => { w.__vantleGameUi = null; }, 0, 0],
  ["a window getter that throws", (w) => Object.defineProperty(w, "__vantleGameUi", { get() { throw new Error("no"); } }), 0, 0],
  ["an object without the member", (w) => { w.__vantleGameUi = {}; }, 1, -1],
  ["a member that is no function", (w) => { w.__vantleGameUi = { setState: 5 }; }, 1, -1],
  ["a member that throws", (w) => { w.__vantleGameUi = { setState() { throw new Error("page"); } }; }, 1, -1],
  ["a member getter that throws", (w) => Object.defineProperty(w, "__vantleGameUi", { value: Object.defineProperty({}, "setState", { get() { throw new Error("no"); } }) }), 1, -1],
  ["an object that is 0", (w) => { w.__vantleGameUi = 0; }, 1, -1],
  ["a working member", (w) => { w.__vantleGameUi = { setState(json) { seen.push([this === w.__vantleGameUi, json]); return "x"; } }; }, 1, 1],
];

test("each page object answers has() and call() with 1, 0 or -1", () => {
  for (const [name, define, has, call] of pages) {
    const page = pageWith(define);
    assert.equal(page.has(), has, name);
    const out = {};
    assert.equal(page.call("setState", ["{}"], out), call, name);
    assert.equal(out.value, call === 1 ? "x" : undefined, name);
  }
  assert.deepEqual(seen, [[true, "{}"]], "called once, on the page object, with the argument");
});

test("a call without arguments passes none; with one, exactly that one", () => {
  const counts = [];
  const page = pageWith((w) => { w.__vantleGameUi = { m() { counts.push(arguments.length); } }; });
  page.call("m", []);
  page.call("m", [undefined]);
  assert.deepEqual(counts, [0, 1]);
});

test("the page's actions in the kinds the program reads", () => {
  const page = pageWith(() => {});
  const odd = { toString() { throw new Error("no"); } };
  const cases = [
    [undefined, { kind: 0, number: null, text: null }],
    [null, { kind: 1, number: null, text: null }],
    [true, { kind: 2, number: 1, text: "true" }],
    [false, { kind: 2, number: 0, text: "false" }],
    [3.5, { kind: 3, number: 3.5, text: "3.5" }],
    [NaN, { kind: 3, number: NaN, text: "NaN" }],
    ["start", { kind: 4, number: null, text: "start" }],
    [["a", "b"], { kind: 5, number: null, text: "a,b" }],
    [odd, { kind: 5, number: null, text: "" }],
  ];
  for (const [value, want] of cases) assert.deepEqual({ ...page.actionOf(value) }, want, String(want.text));
});
