// The records view's reader of the session file, without a browser: what it
// keeps, what it skips and counts, and that no input makes it throw.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import {
  formatMinutes, formatTime, parseCsv, parseStamp, readRecords, skippedText, summaryText,
} from "../../web/records/records-core.js";

const here = new URL(".", import.meta.url).pathname;
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,hints_used,restarts,score";
const NOW = new Date(2025, 2, 20, 12, 0, 0);

function row({ status = "completed", start = "2025-03-14T10:02:07", end = "2025-03-14T10:21:45", duration = "1178",
  correct = "87", wrong = "13", game = "brelix_27_picture_naming" } = {}) {
  return [game, status, start, end, duration, "ko", "0", correct, wrong, "0", "0", correct].join(",");
}
const file = (...rows) => `${[HEADER, ...rows].join("\r\n")}\r\n`;

describe("parseCsv", () => {
  const cases = [
    ["plain CRLF rows", "a,b\r\nc,d\r\n", [["a", "b"], ["c", "d"]]],
    ["LF and lone CR", "a,b\nc,d\re,f", [["a", "b"], ["c", "d"], ["e", "f"]]],
    ["quoted comma, quote and line break", 'x,"a, ""b""\r\nc",y\r\n', [["x", 'a, "b"\r\nc', "y"]]],
    ["empty fields", ",,\r\n", [["", "", ""]]],
    ["blank line", "a\r\n\r\nb", [["a"], [], ["b"]]],
    ["quote inside an unquoted field stays", 'ab"c,d', [['ab"c', "d"]]],
    ["unterminated quote runs to the end", '"abc,d\r\ne', [["abc,d\r\ne"]]],
    ["nothing", "", []],
  ];
  for (const [name, text, rows] of cases) test(name, () => assert.deepEqual(parseCsv(text), rows));
});

describe("parseStamp", () => {
  const good = [
    ["2025-03-14T10:02:07", [2025, 2, 14, 10, 2, 7]],
    ["2025-03-14 10:02:07", [2025, 2, 14, 10, 2, 7]],
    ["2025-03-14 10:02", [2025, 2, 14, 10, 2, 0]],
    ["2024-02-29T23:59:59", [2024, 1, 29, 23, 59, 59]],
  ];
  for (const [text, parts] of good) {
    test(`reads ${text}`, () => assert.equal(parseStamp(text).getTime(), new Date(...parts).getTime()));
  }
  for (const text of ["2025-02-29T10:00:00", "2025-13-01T00:00:00", "2025-04-31T10:00:00", "2025-03-14T24:00:00",
    "2025-03-14T10:60:00", "14.03.2025 10:02", "2025-3-14T10:02:07", "", "2025-03-14T10:02:07Z"]) {
    test(`refuses "${text}"`, () => assert.equal(parseStamp(text), null));
  }
});

describe("readRecords", () => {
  test("the game's own rows, oldest first, levels from the answers", () => {
    const r = readRecords(file(
      row({ start: "2025-03-15T09:00:00", end: "2025-03-15T09:05:00", status: "stopped", correct: "11", wrong: "6", duration: "300" }),
      row(),
    ), NOW);
    assert.equal(r.recognised, true);
    assert.equal(r.skipped, 0);
    assert.deepEqual(r.sessions.map((s) => [s.status, s.correct, s.wrong, s.levels, s.durationSeconds]),
      [["completed", 87, 13, 20, 1178], ["stopped", 11, 6, 3, 300]]);
    assert.equal(r.sessions[0].accuracy, 0.87);
  });

  // Each bad row is skipped and counted once; the good row around it stays.
  const bad = [
    ["too few fields", row().split(",").slice(0, 11).join(",")],
    ["too many fields", `${row()},extra`],
    ["a word for a number", row({ correct: "many" })],
    ["a negative count", row({ wrong: "-1" })],
    ["a day that does not exist", row({ start: "2025-02-30T10:00:00" })],
    ["a start far in the future", row({ start: "2099-01-01T10:00:00", end: "2099-01-01T10:10:00" })],
    ["a broken end time", row({ end: "soon" })],
    ["another game's row", row({ game: "brelix_12_word_chain" })],
    ["prose", "this is not a row"],
    ["a quoted line break inside", 'brelix_27_picture_naming,stopped,"2025-03-14\r\nT10:00:00",x,1,ko,0,1,1,0,0,1'],
  ];
  for (const [name, line] of bad) {
    test(`skips ${name}`, () => {
      const r = readRecords(file(row(), line, row({ start: "2025-03-16T10:00:00", end: "2025-03-16T10:20:00" })), NOW);
      assert.equal(r.sessions.length, 2);
      assert.equal(r.skipped, 1);
    });
  }

  test("an unknown status is shown, not skipped; a start within a day ahead is kept", () => {
    const r = readRecords(file(row({ status: "paused" }), row({ start: "2025-03-20T20:00:00", end: "2025-03-20T20:10:00" })), NOW);
    assert.deepEqual(r.sessions.map((s) => s.status), ["other", "completed"]);
    assert.equal(r.skipped, 0);
  });

  test("a negative duration (clock put back) is read; the view says under a minute", () => {
    const [s] = readRecords(file(row({ duration: "-40", end: "2025-03-14T10:01:27" })), NOW).sessions;
    assert.equal(s.durationSeconds, -40);
    assert.equal(formatMinutes(s.durationSeconds), "1분 미만");
  });

  test("byte-order mark, quoted fields, columns in another order, a repeated header", () => {
    const cols = HEADER.split(",");
    const order = [...cols].reverse();
    const values = Object.fromEntries(row().split(",").map((v, i) => [cols[i], v]));
    const text = `\uFEFF${order.join(",")}\r\n${order.map((c) => `"${values[c]}"`).join(",")}\r\n${HEADER}\r\n${row({ start: "2025-03-18T08:00:00", end: "2025-03-18T08:20:00" })}\r\n`;
    const r = readRecords(text, NOW);
    assert.equal(r.skipped, 0);
    assert.deepEqual(r.sessions.map((s) => s.correct), [87, 87]);
  });

  const empty = [
    ["empty text", "", 0, false],
    ["header only", `${HEADER}\r\n`, 0, true],
    ["a foreign CSV", "name,age\r\nKim,71\r\nLee,68\r\n", 3, false],
    ["binary noise", "\u0000\u0001\uFFFD\"\"\"\r\n,,,\n\"", 2, false],
  ];
  for (const [name, text, skipped, recognised] of empty) {
    test(`${name}: no sessions, ${skipped} skipped`, () => {
      const r = readRecords(text, NOW);
      assert.deepEqual([r.sessions.length, r.skipped, r.recognised], [0, skipped, recognised]);
    });
  }

  test("non-text input gives an empty result", () => {
    for (const v of [undefined, null, 42, {}]) assert.deepEqual(readRecords(v, NOW).sessions, []);
  });

  test("a file of several megabytes: every row read, one bad row counted", () => {
    const rows = [];
    for (let i = 0; i < 60000; i++) {
      const d = new Date(2020, 0, 1 + Math.floor(i / 60), 8 + (i % 10), i % 60, 0);
      const stamp = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}T${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}:00`;
      rows.push(row({ start: stamp, end: stamp }));
    }
    rows.splice(30000, 0, "garbage");
    const text = file(...rows);
    assert.ok(text.length > 5 * 1024 * 1024);
    const r = readRecords(text, NOW);
    assert.equal(r.sessions.length, 60000);
    assert.equal(r.skipped, 1);
  });

  test("the 30-session fixture: 30 sessions, 7 rows skipped, in time order", () => {
    const r = readRecords(readFileSync(join(here, "fixtures", "records-30.csv"), "utf8"), NOW);
    assert.equal(r.sessions.length, 30);
    assert.equal(r.skipped, 7);
    const starts = r.sessions.map((s) => s.start.getTime());
    assert.deepEqual(starts, [...starts].sort((a, b) => a - b));
  });
});

describe("texts", () => {
  const session = (accuracy, levels) => ({ accuracy, levels });
  test("summary compares the last seven with the seven before", () => {
    const list = [...Array(7).fill(session(0.7, 20)), ...Array(7).fill(session(0.82, 14))];
    assert.equal(summaryText(list),
      "모두 14회 기록. 최근 7회 평균 정답률 82%, 그 전 7회보다 12%p 올랐습니다. 최근 7회 평균 14단계까지 마쳤습니다.");
  });
  test("summary with few sessions and none answered", () => {
    assert.equal(summaryText([session(null, 0)]), "모두 1회 기록. 최근 1회에는 답한 문제가 없습니다. 최근 1회 평균 0단계까지 마쳤습니다.");
    assert.equal(summaryText([]), "아직 읽은 기록이 없습니다.");
  });
  test("skipped rows are told in Korean", () => {
    assert.equal(skippedText({ recognised: true, skipped: 7 }), "읽을 수 없는 줄 7개는 건너뛰었습니다.");
    assert.equal(skippedText({ recognised: false, skipped: 3 }), "토리벨 기록 파일이 아니어서 3줄을 읽지 못했습니다.");
    assert.equal(skippedText({ recognised: true, skipped: 0 }), "");
  });
  test("times of day", () => {
    assert.deepEqual([0, 9, 12, 23].map((h) => formatTime(new Date(2025, 0, 1, h, 5))),
      ["오전 12:05", "오전 9:05", "오후 12:05", "오후 11:05"]);
  });
});
