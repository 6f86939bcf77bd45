// The records view's reader of the session file, without a browser: what it
// keeps, what it skips and counts, and that no input makes it throw.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import {
  changeText, chartPoints, createPeopleReader, createRecordReader, daysText, lastText, oftenText, overviewRows,
  personName, playFigures, readPeople, recentAccuracy, recordPlaces, resultText, CsvSplitter, formatTime, parseCsv,
  parseStamp, readRecords, shareLine, skippedText, sortSessions, sortSessionsInSteps, summaryText, timeTicks, wellText,
} from "../../web/records/records-core.js";

const here = new URL(".", import.meta.url).pathname;
const HEADER = "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,hints_used,restarts,score";
const NOW = new Date(2026, 2, 20, 12, 0, 0);

function row({ status = "completed", start = "2026-03-14T10:02:07", end = "2026-03-14T10:21:45", duration = "1178",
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

  // A file read in pieces is cut anywhere: inside a doubled quote, between CR
  // and LF, just after a closing quote. Every cut gives the rows of the whole.
  test("pieces cut at every place give the same rows", () => {
    const text = 'a,"b ""q"" c"\r\n"x\r\ny",z\r\n\r\n"",e\rf,"g"""\n"h"';
    const whole = parseCsv(text);
    for (let cut = 0; cut <= text.length; cut++) {
      for (const second of [cut, Math.min(text.length, cut + 1)]) {
        const rows = [];
        const splitter = new CsvSplitter((r) => rows.push(r));
        splitter.push(text.slice(0, cut));
        splitter.push(text.slice(cut, second));
        splitter.push(text.slice(second));
        splitter.end();
        assert.deepEqual(rows, whole, `cut at ${cut} and ${second}`);
      }
    }
  });

  test("a row of endless fields or one endless field is cut short and marked", () => {
    const rows = [];
    const splitter = new CsvSplitter((r) => rows.push(r));
    splitter.push(`${",".repeat(100000)}\n"${"x".repeat(100000)}\n`);
    splitter.end();
    assert.equal(rows.length, 2);
    for (const row of rows) {
      assert.equal(row.broken, true);
      assert.ok(row.length <= 40 && row.every((f) => f.length <= 200));
    }
  });
});

describe("parseStamp", () => {
  const good = [
    ["2026-03-14T10:02:07", [2026, 2, 14, 10, 2, 7]],
    ["2026-03-14 10:02:07", [2026, 2, 14, 10, 2, 7]],
    ["2026-03-14 10:02", [2026, 2, 14, 10, 2, 0]],
    ["2024-02-29T23:59:59", [2024, 1, 29, 23, 59, 59]],
  ];
  for (const [text, parts] of good) {
    test(`reads ${text}`, () => assert.equal(parseStamp(text).getTime(), new Date(...parts).getTime()));
  }
  for (const text of ["2026-02-29T10:00:00", "2026-13-01T00:00:00", "2026-04-31T10:00:00", "2026-03-14T24:00:00",
    "2026-03-14T10:60:00", "14.03.2025 10:02", "2026-3-14T10:02:07", "", "2026-03-14T10:02:07Z"]) {
    test(`refuses "${text}"`, () => assert.equal(parseStamp(text), null));
  }
});

describe("readRecords", () => {
  test("the game's own rows, oldest first, levels from the answers", () => {
    const r = readRecords(file(
      row({ start: "2026-03-15T09:00:00", end: "2026-03-15T09:05:00", status: "stopped", correct: "11", wrong: "6", duration: "300" }),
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
    ["a day that does not exist", row({ start: "2026-02-30T10:00:00" })],
    ["a start far in the future", row({ start: "2099-01-01T10:00:00", end: "2099-01-01T10:10:00" })],
    ["a broken end time", row({ end: "soon" })],
    ["another game's row", row({ game: "brelix_12_word_chain" })],
    ["prose", "this is not a row"],
    ["a quoted line break inside", 'brelix_27_picture_naming,stopped,"2026-03-14\r\nT10:00:00",x,1,ko,0,1,1,0,0,1'],
  ];
  for (const [name, line] of bad) {
    test(`skips ${name}`, () => {
      const r = readRecords(file(row(), line, row({ start: "2026-03-16T10:00:00", end: "2026-03-16T10:20:00" })), NOW);
      assert.equal(r.sessions.length, 2);
      assert.equal(r.skipped, 1);
    });
  }

  test("an unknown status is shown, not skipped; a start within a day ahead is kept", () => {
    const r = readRecords(file(row({ status: "paused" }), row({ start: "2026-03-20T20:00:00", end: "2026-03-20T20:10:00" })), NOW);
    assert.deepEqual(r.sessions.map((s) => s.status), ["other", "completed"]);
    assert.equal(r.skipped, 0);
  });

  // Numbers the game cannot write: skipped and counted as such, never taken as a session.
  const impossible = [
    ["a negative duration with an end after the start", row({ duration: "-40" })],
    ["a duration of 999,999,999 seconds", row({ duration: "999999999" })],
    ["a duration over a day", row({ duration: "86401", end: "2026-03-15T10:02:08" })],
    ["999,999,999 right answers", row({ correct: "999999999" })],
    ["101 answers", row({ correct: "60", wrong: "41" })],
    ["a negative score", row().replace(/,87$/, ",-1")],
    ["a score over 100", row().replace(/,87$/, ",999999999")],
    ["a negative count in an unused column", row().replace(",ko,0,", ",ko,-3,")],
    ["an end before its start", row({ end: "2026-03-14T09:02:07", duration: "0" })],
  ];
  for (const [name, line] of impossible) {
    test(`skips ${name} as impossible`, () => {
      const r = readRecords(file(row(), line, row({ start: "2026-03-16T10:00:00", end: "2026-03-16T10:20:00" })), NOW);
      assert.deepEqual(r.sessions.map((s) => s.correct), [87, 87]);
      assert.deepEqual([r.skipped, r.reasons.impossible, r.clockRows.length], [1, 1, 0]);
      assert.match(skippedText(r), /게임에서 나올 수 없는 숫자.* 1개는 건너뛰었습니다/);
    });
  }
  // The game writes both clock readings as they were: a clock set back during a
  // session gives an end before the start and the negative difference. Such a
  // row is a real session: kept in the table, marked, out of the chart and summary.
  test("a clock set back during a session is kept apart with its own reason, not skipped as impossible", () => {
    const setBack = row({ start: "2026-03-14T15:00:00", end: "2026-03-14T14:59:20", duration: "-40" });
    const r = readRecords(file(row(), setBack, row({ start: "2026-03-16T10:00:00", end: "2026-03-16T10:20:00" })), NOW);
    assert.deepEqual(r.sessions.map((s) => s.correct), [87, 87]);
    assert.deepEqual(r.clockRows.map((s) => [s.clock, s.durationSeconds]), [["set-back", -40]]);
    assert.deepEqual([r.skipped, r.reasons.impossible, r.reasons.setBack, r.reasons.clock], [1, 0, 1, 0]);
    assert.match(skippedText(r), /시계가 뒤로 바뀐 기록 1개는 그래프와 요약에서 뺐습니다/);
  });
  test("the largest numbers the game writes are kept", () => {
    const r = readRecords(file(row({ correct: "100", wrong: "0", duration: "86400", end: "2026-03-15T10:02:07" })), NOW);
    assert.deepEqual([r.sessions.length, r.skipped], [1, 0]);
  });

  test("dates a wrong clock wrote: shown apart, left out of the sessions, counted with their reason", () => {
    const stamp = (d) => new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 19);
    const ahead = (hours) => stamp(new Date(NOW.getTime() + hours * 3600000));
    const r = readRecords(file(
      row({ start: "2000-01-01T00:05:00", end: "2000-01-01T00:25:00" }),
      row(),
      row({ start: "2025-12-31T23:50:00", end: "2026-01-01T00:10:00" }),
      row({ start: ahead(23), end: ahead(23.3) }),
      row({ start: ahead(25), end: ahead(25.3) }),
    ), NOW);
    assert.deepEqual(r.sessions.map((s) => s.start.getTime()),
      [new Date(2026, 2, 14, 10, 2, 7).getTime(), NOW.getTime() + 23 * 3600000]);
    assert.deepEqual(r.clockRows.map((s) => [s.start.getFullYear(), s.clock]), [[2000, "past"], [2025, "past"], [2026, "future"]]);
    assert.deepEqual([r.skipped, r.reasons.clock, r.reasons.unreadable], [3, 3, 0]);
    assert.match(skippedText(r), /컴퓨터 시계가 틀렸던 .*기록 3개는 그래프와 요약에서 뺐습니다/);
    assert.doesNotMatch(summaryText(r.sessions), /5회/);
  });

  test("byte-order mark, quoted fields, columns in another order, a repeated header", () => {
    const cols = HEADER.split(",");
    const order = [...cols].reverse();
    const values = Object.fromEntries(row().split(",").map((v, i) => [cols[i], v]));
    const text = `\uFEFF${order.join(",")}\r\n${order.map((c) => `"${values[c]}"`).join(",")}\r\n${HEADER}\r\n${row({ start: "2026-03-18T08:00:00", end: "2026-03-18T08:20:00" })}\r\n`;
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
      const d = new Date(2026, 0, 1 + Math.floor(i / 600), 8 + (i % 10), i % 60, 0);
      const stamp = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}T${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}:00`;
      rows.push(row({ start: stamp, end: stamp }));
    }
    rows.splice(30000, 0, "garbage");
    const text = file(...rows);
    assert.ok(text.length > 5 * 1024 * 1024);
    const r = readRecords(text, new Date(2027, 0, 1));
    assert.equal(r.sessions.length, 60000);
    assert.equal(r.skipped, 1);
  });

  test("read in pieces: the same result as at once", () => {
    const text = readFileSync(join(here, "fixtures", "records-30.csv"), "utf8");
    const now = new Date(2026, 11, 1);
    const reader = createRecordReader(now);
    for (let i = 0; i < text.length; i += 7) reader.push(text.slice(i, i + 7));
    assert.deepEqual(sortSessions(reader.finish()), readRecords(text, now));
  });

  test("a file of nothing but line breaks: no session, nothing skipped", () => {
    const reader = createRecordReader(NOW);
    const piece = "\r\n".repeat(1 << 20);
    for (let i = 0; i < 16; i++) reader.push(piece);
    const r = reader.finish();
    assert.deepEqual([r.sessions.length, r.skipped, r.recognised], [0, 0, false]);
  });

  test("sorting in steps gives the stable sort of the whole", async () => {
    const list = [];
    for (let i = 0; i < 30000; i++) list.push({ t: new Date(2026, 0, 1 + ((i * 7919) % 97)).getTime(), i });
    list.unsorted = true;
    const expected = list.slice().sort((a, b) => a.t - b.t || a.i - b.i).map((s) => s.i);
    let pauses = 0;
    const r = await sortSessionsInSteps({ sessions: list, clockRows: [] }, async () => { pauses++; }, 0);
    assert.deepEqual(r.sessions.map((s) => s.i), expected);
    assert.ok(pauses > 1, "it paused between steps");
  });

  test("the 30-session fixture: 30 sessions, 6 rows unreadable, one of a wrong clock, in time order", () => {
    const r = readRecords(readFileSync(join(here, "fixtures", "records-30.csv"), "utf8"), new Date(2026, 11, 1));
    assert.equal(r.sessions.length, 30);
    assert.deepEqual(r.reasons, { unreadable: 6, impossible: 0, clock: 1, setBack: 0 });
    const starts = r.sessions.map((s) => s.start.getTime());
    assert.deepEqual(starts, [...starts].sort((a, b) => a - b));
  });
});

describe("the chart's time axis", () => {
  const at = (...parts) => new Date(...parts).getTime() / 1000;
  // [name, first, last, room for ticks, what every label must show]
  const ranges = [
    ["one morning", at(2026, 11, 18, 9, 0), at(2026, 11, 18, 12, 40), 8, /^오[전후] \d+(시|:\d\d)/],
    ["one day, morning to evening", at(2026, 11, 18, 8, 10), at(2026, 11, 18, 19, 5), 5, /^오[전후] \d+(시|:\d\d)/],
    ["across midnight", at(2026, 11, 18, 21, 0), at(2026, 11, 19, 3, 0), 6, /^오[전후] \d+시\n12월 1[89]일$/],
    ["two days", at(2026, 11, 17, 9, 0), at(2026, 11, 18, 20, 0), 4, /\n12월 1[78]일$/],
    ["three weeks", at(2026, 10, 20), at(2026, 11, 10), 6, /^1[12]월 \d+일$/],
    ["into a new year", at(2026, 11, 20), at(2027, 0, 12), 6, /^1?\d월 \d+일\n202[67]년$/],
    ["a new year's eve night", at(2026, 11, 31, 22, 0), at(2027, 0, 1, 1, 0), 6, /^오[전후] \d+(시|:\d\d)\n202[67]년 1?\d월 \d+일$/],
    ["a year and a half", at(2026, 0, 5), at(2027, 6, 1), 6, /^\d+월\n202[67]년$/],
  ];
  for (const [name, min, max, room, form] of ranges) {
    test(`${name}: ticks inside the range, no two alike`, () => {
      const { splits, labels } = timeTicks(min, max, room);
      assert.ok(splits.length >= 2 && splits.length <= room + 1, `${splits.length} ticks`);
      assert.ok(splits.every((x) => x >= min && x <= max));
      assert.equal(new Set(labels).size, labels.length, labels.join(" | "));
      for (const label of labels) assert.match(label, form);
    });
  }
  test("a day's first tick carries the date below the time", () => {
    const { labels } = timeTicks(at(2026, 11, 18, 9, 0), at(2026, 11, 18, 17, 0), 8);
    assert.deepEqual(labels.slice(0, 2), ["오전 9시\n12월 18일", "오전 10시"]);
  });

  test("a long record is drawn as means of stretches of time", () => {
    const sessions = [];
    for (let i = 0; i < 5000; i++) {
      sessions.push({ t: new Date(2026, 0, 1, 0, i).getTime(), levels: i % 2 ? 20 : 10, accuracy: i % 4 === 0 ? null : 0.5 });
    }
    const p = chartPoints(sessions, 100);
    assert.equal(p.xs.length, 100);
    assert.ok(p.levels.every((v) => v === 15));
    assert.ok(p.accuracy.every((v) => v === 50));
    assert.deepEqual(chartPoints(sessions.slice(0, 3), 100).accuracy, [null, 50, 50]);
  });
});

describe("where the file is", () => {
  const FILE = "brelix_27_picture_naming_sessions.csv";
  const WIN = ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Win32"];
  const MAC = ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "MacIntel"];
  const LINUX = ["Mozilla/5.0 (X11; Linux x86_64)", "Linux x86_64"];
  // [system, page address, first system, its main file, its fallback]
  const cases = [
    [WIN, "file:///C:/Users/%ED%99%8D%EA%B8%B8%EB%8F%99/AppData/Local/Programs/Torivel/records.html", "windows",
      `C:\\Users\\홍길동\\AppData\\Local\\Programs\\Torivel\\session_logs\\${FILE}`, `%APPDATA%\\Torivel\\session_logs\\${FILE}`],
    [WIN, "file://server/share/Torivel/records.html", "windows", `\\\\server\\share\\Torivel\\session_logs\\${FILE}`,
      `%APPDATA%\\Torivel\\session_logs\\${FILE}`],
    [WIN, "http://127.0.0.1:8000/records.html", "windows", `%LOCALAPPDATA%\\Programs\\Torivel\\session_logs\\${FILE}`,
      `%APPDATA%\\Torivel\\session_logs\\${FILE}`],
    [MAC, "file:///Applications/Torivel/records.html", "mac", `/Applications/Torivel/session_logs/${FILE}`,
      `~/Library/Application Support/Torivel/session_logs/${FILE}`],
    [LINUX, "file:///opt/torivel/records.html", "linux", `/opt/torivel/session_logs/${FILE}`,
      `~/.local/share/Torivel/session_logs/${FILE}`],
    [LINUX, "", "linux", null, `~/.local/share/Torivel/session_logs/${FILE}`],
  ];
  for (const [[ua, platform], href, system, main, fallback] of cases) {
    test(`${system} at ${href || "no address"}`, () => {
      const places = recordPlaces(ua, platform, href);
      assert.deepEqual(places.map((p) => p.system).sort(), ["linux", "mac", "windows"]);
      assert.deepEqual(places[0], { system, name: places[0].name, main, fallback });
    });
  }
});

describe("texts", () => {
  const session = (accuracy, levels) => ({ accuracy, levels });
  test("summary compares the last seven with the seven before", () => {
    const list = [...Array(7).fill(session(0.7, 20)), ...Array(7).fill(session(0.82, 14))];
    assert.equal(summaryText(list), "모두 14회 기록, 모두 답을 했습니다. " +
      "답을 한 최근 7회 평균 정답률 82%, 그 전 7회보다 12%p 올랐습니다. 그 7회에는 평균 14단계까지 마쳤습니다.");
  });
  // Sessions without an answer are counted, never averaged: neither their
  // missing share of right answers nor their 0 levels.
  const unanswered = [
    ["six empty, then one right answer", [...Array(6).fill(session(null, 0)), session(1, 0)],
      "모두 7회 기록, 그중 답을 한 것은 1회. 답을 한 최근 1회 평균 정답률 100%. 그 1회에는 평균 0단계까지 마쳤습니다."],
    ["empty sessions among answered ones",
      [session(0.5, 10), session(null, 0), session(0.7, 20), session(null, 0), session(0.9, 20)],
      "모두 5회 기록, 그중 답을 한 것은 3회. 답을 한 최근 3회 평균 정답률 70%. 그 3회에는 평균 17단계까지 마쳤습니다."],
    ["empty sessions inside the last seven: the seven answered ones still compared with the seven before",
      [...Array(7).fill(session(0.5, 10)), ...Array(6).fill(session(0.9, 20)), session(null, 0), session(0.9, 20)],
      "모두 15회 기록, 그중 답을 한 것은 14회. 답을 한 최근 7회 평균 정답률 90%, 그 전 7회보다 40%p 올랐습니다. " +
      "그 7회에는 평균 20단계까지 마쳤습니다."],
    ["none answered", [session(null, 0), session(null, 0)], "모두 2회 기록, 그중 답을 한 것은 0회. 아직 답을 한 기록이 없어 정답률은 없습니다."],
    ["no session", [], "아직 읽은 기록이 없습니다."],
  ];
  for (const [name, list, text] of unanswered) test(`summary: ${name}`, () => assert.equal(summaryText(list), text));
  test("skipped rows are told in Korean", () => {
    assert.equal(skippedText({ recognised: true, skipped: 7 }), "읽을 수 없는 줄 7개는 건너뛰었습니다.");
    assert.equal(skippedText({ recognised: false, skipped: 3 }), "토리벨 기록 파일이 아니어서 3줄을 읽지 못했습니다.");
    assert.equal(skippedText({ recognised: true, skipped: 0 }), "");
  });
  test("times of day", () => {
    assert.deepEqual([0, 9, 12, 23].map((h) => formatTime(new Date(2026, 0, 1, h, 5))),
      ["오전 12:05", "오전 9:05", "오후 12:05", "오후 11:05"]);
  });
});

// [SECTION] What a family asks first, and the day-care overview

const fixture = (name) => readFileSync(join(here, "fixtures", name), "utf8");

describe("how often, when last, how well", () => {
  // [fixture, now, often, last, played days (index in the 28, oldest 0), well, the strip's words]
  const cases = [
    ["a month with gaps", "records-month.csv", new Date(2027, 0, 2, 12), "최근 4주에 6번, 이번 주 2번",
      "마지막으로 한 날: 1월 2일 (오늘)", [1, 4, 9, 16, 23, 27], "정답률: 최근 7판 평균 81% (그 전 1판보다 1%p 오름)",
      "최근 4주(2026년 12월 6일부터 오늘까지) 가운데 한 날은 6일입니다: 2026년 12월 7일, 2026년 12월 10일, " +
      "2026년 12월 15일, 2026년 12월 22일, 2026년 12월 29일, 1월 2일."],
    ["only today", "records-today.csv", new Date(2027, 0, 2, 12), "최근 4주에 1번, 이번 주 1번",
      "마지막으로 한 날: 1월 2일 (오늘)", [27], "정답률: 최근 1판 평균 80%",
      "최근 4주(2026년 12월 6일부터 오늘까지) 가운데 한 날은 1일입니다: 1월 2일."],
    ["ten days since", "records-gap.csv", new Date(2027, 0, 12, 12), "최근 4주에 4번, 이번 주는 아직 안 함",
      "마지막으로 한 날: 1월 2일 (10일 전)", [4, 8, 12, 17], "정답률: 최근 4판 평균 80%",
      "최근 4주(2026년 12월 16일부터 오늘까지) 가운데 한 날은 4일입니다: " +
      "2026년 12월 20일, 2026년 12월 24일, 2026년 12월 28일, 1월 2일."],
    ["last played in the old year", "records-year-end.csv", new Date(2027, 0, 5, 12), "최근 4주에 4번, 이번 주는 아직 안 함",
      "마지막으로 한 날: 2026년 12월 31일 (5일 전)", [12, 15, 19, 22], "정답률: 최근 4판 평균 70%",
      "최근 4주(2026년 12월 9일부터 오늘까지) 가운데 한 날은 4일입니다: " +
      "2026년 12월 21일, 2026년 12월 24일, 2026년 12월 28일, 2026년 12월 31일."],
  ];
  for (const [name, file, now, often, last, played, well, strip] of cases) {
    test(name, () => {
      const { sessions } = readRecords(fixture(file), now);
      const f = playFigures(sessions, now);
      assert.equal(oftenText(f), often);
      assert.equal(lastText(f), last);
      assert.deepEqual(f.days.flatMap((n, i) => (n ? [i] : [])), played);
      assert.equal(f.days.length, 28);
      assert.equal(wellText(recentAccuracy(sessions)), well);
      assert.equal(daysText(f), strip);
    });
  }

  test("no game yet, a session without an answer, one dated after today", () => {
    const now = new Date(2027, 0, 2, 12);
    const { sessions } = readRecords(file(
      row({ start: "2026-12-30T10:00:00", end: "2026-12-30T10:01:00", duration: "60", status: "stopped", correct: "0", wrong: "0" }),
      row({ start: "2027-01-03T09:00:00", end: "2027-01-03T09:20:00" }),
    ), now);
    assert.equal(sessions.length, 2, "both are sessions of the file");
    const f = playFigures(sessions, now);
    assert.deepEqual([f.recent, f.week, f.last], [0, 0, null]);
    assert.equal(oftenText(f), "최근 4주에는 하지 않았습니다");
    assert.equal(lastText(f), "마지막으로 한 날: 아직 없음");
    assert.equal(wellText(recentAccuracy(sessions)), "정답률: 최근 1판 평균 87%");
    assert.equal(wellText(recentAccuracy([])), "정답률: 아직 답을 한 판이 없습니다");
  });

  test("the week starts on Monday, even when it started in the old year", () => {
    const now = new Date(2027, 0, 3, 20); // a Sunday: the week began on Monday 28 December
    const list = [new Date(2026, 11, 27, 23, 59), new Date(2026, 11, 28, 0, 0), new Date(2027, 0, 3, 19)]
      .map((d) => ({ t: d.getTime(), accuracy: 0.5 }));
    const f = playFigures(list, now);
    assert.deepEqual([f.recent, f.week], [3, 2]);
  });

  test("the recent share and its change: the last 7 answered sessions against the 7 before", () => {
    const s = (accuracy) => ({ accuracy, levels: 10 });
    const list = [...Array(7).fill(s(0.6)), s(null), ...Array(7).fill(s(0.75)), s(null)];
    const r = recentAccuracy(list);
    assert.deepEqual([r.count, Math.round(r.accuracy * 100), r.beforeCount, r.change], [7, 75, 7, 15]);
    assert.equal(changeText(r), "15%p 오름");
    assert.equal(changeText(recentAccuracy([...Array(7).fill(s(0.8)), ...Array(7).fill(s(0.7))])), "10%p 내림");
    assert.equal(changeText(recentAccuracy([s(0.5), s(0.5)])), "");
    assert.equal(recentAccuracy([s(null)]), null);
  });

  test("what a session did, in calm words", () => {
    const s = (status, correct, wrong, levels) => ({ status, answers: correct + wrong, levels });
    assert.deepEqual([s("completed", 87, 13, 20), s("stopped", 12, 3, 3), s("stopped", 3, 1, 0), s("stopped", 0, 0, 0),
      s("other", 5, 0, 1)].map(resultText), ["끝까지 마침", "3단계까지 함", "1단계 4문제", "답 없이 끝냄", "알 수 없음"]);
  });

  test("the line sent with a record: the newest session's day, or today", () => {
    const now = new Date(2027, 0, 2, 12);
    assert.equal(shareLine(readRecords(fixture("records-month.csv"), now).sessions, now), "토리벨 기록, 1월 2일까지");
    assert.equal(shareLine(readRecords(fixture("records-year-end.csv"), now).sessions, now), "토리벨 기록, 2026년 12월 31일까지");
    assert.equal(shareLine([], now), "토리벨 기록, 1월 2일까지");
  });
});

describe("several people", () => {
  const names = [
    ["brelix_27_picture_naming_sessions-김순자.csv", "김순자"],
    ["brelix_27_picture_naming_sessions-김순자 (1).csv", "김순자"],
    ["brelix_27_picture_naming_sessions-김순자(2).CSV", "김순자"],
    ["C:\\Users\\센터\\Downloads\\기록-이영희.csv", "이영희"],
    ["a-b-박 철수.csv", "박 철수"],
    // A Mac hands file names over decomposed; the name is the composed one.
    ["brelix_27_picture_naming_sessions-김순자.csv".normalize("NFD"), "김순자"],
    ["brelix_27_picture_naming_sessions.csv", null],
    ["brelix_27_picture_naming_sessions (1).csv", null],
    ["기록-.csv", null],
    ["", null],
  ];
  for (const [fileName, name] of names) test(`the name in "${fileName}"`, () => assert.equal(personName(fileName), name));

  const HEAD = `이름,${HEADER}`;
  const named = (name, fields) => `${name},${row(fields)}`;
  const combined = [HEAD,
    named("김순자", { start: "2026-12-30T10:00:00", end: "2026-12-30T10:20:00" }),
    named("이영희", { start: "2026-12-31T10:00:00", end: "2026-12-31T10:05:00", status: "stopped", correct: "10", wrong: "3", duration: "300" }),
    "this is not a row",
    named("김순자", { start: "2027-01-02T09:00:00", end: "2027-01-02T09:05:00", status: "stopped", correct: "3", wrong: "1", duration: "300" }),
    named("", { start: "2027-01-01T09:00:00", end: "2027-01-01T09:20:00" }),
  ].join("\r\n");

  test("a combined file is split on its leading 이름 column; a row without a name is the file's own person", () => {
    const now = new Date(2027, 0, 2, 12);
    const people = readPeople(combined, "센터 기록-박철수.csv", now);
    assert.deepEqual(people.map((p) => [p.name, p.result.sessions.length, p.result.skipped]),
      [["김순자", 2, 0], ["이영희", 1, 1], ["박철수", 1, 0]]);
    assert.deepEqual(people[0].result.sessions.map((s) => [s.correct, s.wrong]), [[87, 13], [3, 1]]);
  });

  test("read in pieces cut anywhere, the same people", () => {
    const now = new Date(2027, 0, 2, 12);
    const whole = readPeople(combined, "x.csv", now);
    for (let cut = 1; cut < combined.length; cut += 7) {
      const reader = createPeopleReader("x.csv", now);
      reader.push(combined.slice(0, cut));
      reader.push(combined.slice(cut));
      const people = reader.finish().map((p) => ({ ...p, result: sortSessions(p.result) }));
      assert.deepEqual(people, whole, `cut at ${cut}`);
    }
  });

  test("a file without the 이름 column is one person, named by the file; an empty file too", () => {
    const now = new Date(2026, 11, 1);
    const people = readPeople(fixture("records-30.csv"), "brelix_27_picture_naming_sessions-김순자.csv", now);
    assert.deepEqual(people.map((p) => [p.name, p.result.sessions.length]), [["김순자", 30]]);
    assert.deepEqual(readRecords(fixture("records-30.csv"), now), people[0].result);
    const empty = readPeople("", "a.csv", now);
    assert.deepEqual(empty.map((p) => [p.name, p.result.sessions.length, p.result.recognised]), [[null, 0, false]]);
  });

  test("the overview: one row per person, by name, the same measures as one person's view", () => {
    const now = new Date(2027, 0, 2, 12);
    const people = [
      ...readPeople(fixture("records-month.csv"), "brelix_27_picture_naming_sessions-최말순.csv", now),
      ...readPeople(fixture("records-year-end.csv"), "brelix_27_picture_naming_sessions.csv", now),
      ...readPeople(combined, "모음.csv", now),
    ];
    const rows = overviewRows(people, now);
    assert.deepEqual(rows.map((r) => [r.name, r.lastText, r.recent, r.accuracy === null ? null : Math.round(r.accuracy * 100),
      r.changeText]), [
      ["김순자", "1월 2일 (오늘)", 2, 81, ""],
      ["이영희", "2026년 12월 31일 (2일 전)", 1, 77, ""],
      ["최말순", "1월 2일 (오늘)", 6, 81, "1%p 오름"],
      [null, "2026년 12월 31일 (2일 전)", 4, 70, ""],
      [null, "1월 1일 (어제)", 1, 87, ""],
    ]);
    // Each figure is the one the person's own view shows.
    const mine = people[rows[2].index].result.sessions;
    assert.equal(rows[2].recent, playFigures(mine, now).recent);
    assert.equal(rows[2].change, recentAccuracy(mine).change);
  });
});
