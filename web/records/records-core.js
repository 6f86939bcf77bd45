// Reading the game's session file and summing it up, without any page: the
// progress view and its tests both use this module.
//
// The file is the session logger's CSV: UTF-8, a header row, then one row per
// session with twelve columns (game, status, started_at, ended_at,
// duration_seconds, language, levels_cleared, correct_actions, wrong_actions,
// hints_used, restarts, score). Fields are quoted only when they hold a comma,
// a quote or a line break, and a quote inside is doubled. Rows end with CR LF.
//
// Nothing here throws for any text: whatever cannot be used is counted as skipped.

export const GAME_KEY = "brelix_27_picture_naming";
export const QUESTIONS_PER_LEVEL = 5;
export const TOTAL_LEVELS = 20;
// A start later than this after "now", or before the game's first year, is a
// clock gone wrong, not a session.
export const FUTURE_SLACK_MS = 24 * 3600 * 1000;
export const FIRST_YEAR = 2026;
const FIRST_DAY = new Date(FIRST_YEAR, 0, 1).getTime();
// No session of this game holds more answers, or lasts longer.
export const MAX_ANSWERS = TOTAL_LEVELS * QUESTIONS_PER_LEVEL;
export const MAX_DURATION_SECONDS = 24 * 3600;

// The columns a row cannot do without.
const NEEDED = ["status", "started_at", "duration_seconds", "correct_actions", "wrong_actions"];

// The most a row of this file can hold; longer rows and fields are kept short
// (and then skipped), so no line of a damaged file can use up the memory.
const MAX_FIELDS = 40;
const MAX_FIELD_CHARS = 200;

// Splits CSV text, handed over in pieces of any size, into rows of fields
// (RFC 4180: quotes, doubled quotes, line breaks inside quotes; CR LF, LF or CR
// between rows). A quote that opens in the middle of a field is kept as a plain
// character. An unterminated quoted field runs to the end of the text. Each row
// goes to onRow as it ends (a blank line as []); rows are never gathered here.
// A row with too many or too long fields comes with `broken` set.
export class CsvSplitter {
  constructor(onRow) {
    this.onRow = onRow;
    this.row = [];
    this.field = "";
    this.quoted = false;
    this.fieldStarted = false;
    this.broken = false;
    // A quote that ended a piece inside quotes: doubled or closing, the next piece tells.
    this.quoteAtEnd = false;
    // A CR that ended a piece: an LF that opens the next one belongs to it.
    this.crAtEnd = false;
  }

  add(text) {
    if (text.length > MAX_FIELD_CHARS - this.field.length) {
      this.field += text.slice(0, Math.max(0, MAX_FIELD_CHARS - this.field.length));
      this.broken = true;
    } else {
      this.field += text;
    }
  }

  endField() {
    if (this.row.length < MAX_FIELDS) this.row.push(this.field);
    else this.broken = true;
    this.field = "";
  }

  endRow() {
    let row;
    if (this.fieldStarted || this.field !== "" || this.row.length) {
      this.endField();
      row = this.row;
      if (this.broken) row.broken = true;
    } else {
      row = [];
    }
    this.row = [];
    this.field = "";
    this.fieldStarted = false;
    this.broken = false;
    this.onRow(row);
  }

  push(text) {
    const n = text.length;
    let i = 0;
    if (n === 0) return;
    if (this.crAtEnd) {
      this.crAtEnd = false;
      if (text.charCodeAt(0) === 10) i = 1;
    }
    if (this.quoteAtEnd && i < n) {
      this.quoteAtEnd = false;
      if (text.charCodeAt(i) === 34) {
        this.add('"');
        i++;
      } else {
        this.quoted = false;
      }
    }
    for (; i < n; i++) {
      const c = text.charCodeAt(i);
      if (this.quoted) {
        if (c === 34) {
          if (i + 1 === n) {
            this.quoteAtEnd = true;
          } else if (text.charCodeAt(i + 1) === 34) {
            this.add('"');
            i++;
          } else {
            this.quoted = false;
          }
        } else {
          // Runs of ordinary characters in one slice: large files stay fast.
          let j = text.indexOf('"', i);
          if (j < 0) j = n;
          this.add(text.slice(i, j));
          i = j - 1;
        }
        continue;
      }
      if (c === 44) {
        this.endField();
        this.fieldStarted = true;
      } else if (c === 13 || c === 10) {
        if (c === 13) {
          if (i + 1 === n) this.crAtEnd = true;
          else if (text.charCodeAt(i + 1) === 10) i++;
        }
        this.endRow();
      } else if (c === 34 && this.field === "") {
        this.quoted = true;
        this.fieldStarted = true;
      } else {
        let j = i + 1;
        while (j < n) {
          const d = text.charCodeAt(j);
          if (d === 44 || d === 13 || d === 10) break;
          j++;
        }
        this.add(text.slice(i, j));
        this.fieldStarted = true;
        i = j - 1;
      }
    }
  }

  end() {
    if (this.quoteAtEnd) {
      this.quoteAtEnd = false;
      this.quoted = false;
    }
    if (this.fieldStarted || this.field !== "" || this.row.length) this.endRow();
  }
}

// The whole text at once: the rows as a list (for small texts and the tests).
export function parseCsv(text) {
  const rows = [];
  const splitter = new CsvSplitter((row) => rows.push(row));
  splitter.push(text);
  splitter.end();
  return rows;
}

// Local midnight of each day seen, by its "YYYY-MM-DD": a long file repeats the
// same few hundred days, and building a local Date from its parts is slow.
const DAYS = new Map();

function midnight(y, mo, d, key) {
  let day = DAYS.get(key);
  if (day === undefined) {
    const date = new Date(y, mo - 1, d);
    // Day 31 of a 30-day month rolls over; a real day does not.
    const real = date.getFullYear() === y && date.getMonth() === mo - 1 && date.getDate() === d;
    // A day without a clock change is 24 hours long: its times are plain sums.
    const plain = real && new Date(y, mo - 1, d + 1).getTime() - date.getTime() === 86400000 &&
      date.getHours() === 0;
    day = real ? (plain ? date.getTime() : -1) : null;
    if (DAYS.size > 20000) DAYS.clear();
    DAYS.set(key, day);
  }
  return day;
}

const digits = (t, from, to) => {
  let v = 0;
  for (let i = from; i < to; i++) {
    const c = t.charCodeAt(i) - 48;
    if (c < 0 || c > 9) return -1;
    v = v * 10 + c;
  }
  return v;
};

// A local date and time "YYYY-MM-DDTHH:MM:SS" (a space for the T, or no seconds,
// as a spreadsheet may save it) as a Date in local time; null when it is no real time.
export function parseStamp(text) {
  const t = String(text).trim();
  const n = t.length;
  if ((n !== 19 && n !== 16) || t.charCodeAt(4) !== 45 || t.charCodeAt(7) !== 45 || t.charCodeAt(13) !== 58 ||
    (t[10] !== "T" && t[10] !== " ") || (n === 19 && t.charCodeAt(16) !== 58)) return null;
  const y = digits(t, 0, 4);
  const mo = digits(t, 5, 7);
  const d = digits(t, 8, 10);
  const h = digits(t, 11, 13);
  const mi = digits(t, 14, 16);
  const s = n === 19 ? digits(t, 17, 19) : 0;
  if (y < 0 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return null;
  const day = midnight(y, mo, d, t.slice(0, 10));
  if (day === null) return null;
  if (day >= 0) return new Date(day + ((h * 60 + mi) * 60 + s) * 1000);
  const date = new Date(y, mo - 1, d, h, mi, s);
  return date.getDate() === d ? date : null;
}

// Plain decimal integers of at most nine digits, with a minus sign when negative.
function integer(text) {
  let t = text;
  if (t.length > 10 || (t.length && (t.charCodeAt(0) <= 32 || t.charCodeAt(t.length - 1) <= 32))) t = t.trim();
  const n = t.length;
  const neg = n > 0 && t.charCodeAt(0) === 45;
  const from = neg ? 1 : 0;
  if (n - from < 1 || n - from > 9) return null;
  const v = digits(t, from, n);
  if (v < 0) return null;
  return neg ? -v : v;
}

// A header names at least the two first columns of a session's own.
function isHeader(row) {
  return row.includes("status") && row.includes("started_at");
}

// The result of reading nothing yet: see readRecords.
function emptyResult() {
  return {
    sessions: [],
    clockRows: [],
    skipped: 0,
    reasons: { unreadable: 0, impossible: 0, clock: 0, setBack: 0 },
    recognised: false,
  };
}

// Reads the session file row by row, as the CSV splitter hands the rows over:
// row(fields) for each, then finish(). The result (see readRecords) holds only
// what is kept: one small record per session, never the file's rows.
function createRowReader(now) {
  const result = emptyResult();
  const limit = now.getTime() + FUTURE_SLACK_MS;
  let index = null;
  let width = 0;
  let line = 0;
  const skip = (reason) => {
    result.skipped++;
    result.reasons[reason]++;
  };
  const keep = (list, session) => {
    // Usually the file is in time order; a session out of order marks the list for sorting.
    if (list.length && list[list.length - 1].t > session.t) list.unsorted = true;
    list.push(session);
  };
  const row = (raw) => {
    line++;
    if (raw.length === 0) return;
    trimFields(raw);
    if (raw.length === 1 && raw[0] === "") return;
    if (!raw.broken && isHeader(raw)) {
      // A header starts (or restarts) the column map; the file is ours only
      // when every column a session needs is there.
      const map = {};
      raw.forEach((name, i) => {
        if (!(name in map)) map[name] = i;
      });
      if (NEEDED.every((name) => name in map)) {
        index = columns(map);
        width = raw.length;
        result.recognised = true;
      } else {
        index = null;
      }
      return;
    }
    if (!index || raw.broken || raw.length !== width) {
      skip("unreadable");
      return;
    }
    const read = readRow(raw, index, limit);
    if (typeof read === "string") {
      skip(read);
      return;
    }
    read.line = line;
    if (read.clock) {
      skip(read.clock === "set-back" ? "setBack" : "clock");
      keep(result.clockRows, read);
    } else {
      keep(result.sessions, read);
    }
  };
  // The result, its lists still in the file's order (sortSessions puts them in time order).
  return { row, finish: () => result };
}

function trimFields(row) {
  for (let i = 0; i < row.length; i++) {
    const f = row[i];
    if (f.length && (f.charCodeAt(0) <= 32 || f.charCodeAt(f.length - 1) <= 32)) row[i] = f.trim();
  }
}

// Text handed over in pieces, without the byte-order mark a spreadsheet may put first.
function textFeeder(splitter) {
  let bom = true;
  return (text) => {
    if (typeof text !== "string" || text === "") return;
    if (bom) {
      bom = false;
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
    }
    splitter.push(text);
  };
}

// Reads the session file in pieces: push(text) as often as needed, then
// finish(), which returns the result (see readRecords).
export function createRecordReader(now = new Date()) {
  const rows = createRowReader(now);
  const splitter = new CsvSplitter(rows.row);
  return {
    push: textFeeder(splitter),
    finish() {
      splitter.end();
      return rows.finish();
    },
  };
}

// Stable: equal starts keep their order in the file.
const byStart = (a, b) => a.t - b.t;

// Puts both lists of a reader's result in time order, oldest first.
export function sortSessions(result) {
  for (const list of [result.sessions, result.clockRows]) {
    if (list.unsorted) list.sort(byStart);
    delete list.unsorted;
  }
  return result;
}

// The same in steps for a long list: runs sorted, then merged pass by pass,
// with `pause()` awaited whenever a step has taken `budgetMs`.
export async function sortSessionsInSteps(result, pause, budgetMs = 30) {
  for (const key of ["sessions", "clockRows"]) {
    let list = result[key];
    if (!list.unsorted) continue;
    delete list.unsorted;
    let started = performance.now();
    const due = async () => {
      if (performance.now() - started >= budgetMs) {
        await pause();
        started = performance.now();
      }
    };
    const RUN = 8192;
    const n = list.length;
    for (let i = 0; i < n; i += RUN) {
      const part = list.slice(i, i + RUN).sort(byStart);
      for (let k = 0; k < part.length; k++) list[i + k] = part[k];
      await due();
    }
    let out = new Array(n);
    for (let size = RUN; size < n; size *= 2) {
      for (let lo = 0; lo < n; lo += 2 * size) {
        const mid = Math.min(lo + size, n);
        const hi = Math.min(lo + 2 * size, n);
        let a = lo;
        let b = mid;
        let k = lo;
        while (a < mid && b < hi) out[k++] = list[b].t < list[a].t ? list[b++] : list[a++];
        while (a < mid) out[k++] = list[a++];
        while (b < hi) out[k++] = list[b++];
        await due();
      }
      [list, out] = [out, list];
    }
    result[key] = list;
  }
  return result;
}

// Reads the session file's text. Returns
//   { sessions, clockRows, skipped, reasons, recognised }
// sessions: the sessions to count, oldest first (ties keep the file's order), each
//   Session { t (ms), start: Date, status, durationSeconds, correct, wrong,
//     answers, accuracy (0..1, or null with no answer), levels, line, clock }
// clockRows: sessions whose times a wrong clock wrote (clock "past" or "future",
//   or "set-back" when the clock went back during the session),
//   oldest first: shown in the table, left out of the chart and the summary;
// skipped: the rows not counted, by reason in `reasons`: unreadable (not a row
//   of this game's file), impossible (numbers the game cannot write), clock,
//   setBack;
// recognised: false when no header of this game's file was found.
export function readRecords(text, now = new Date()) {
  const reader = createRecordReader(now);
  reader.push(typeof text === "string" ? text : "");
  return sortSessions(reader.finish());
}

const NUMBERS = ["duration_seconds", "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"];

// A header's column map as the positions readRow takes (-1: no such column).
function columns(map) {
  const at = (name) => (name in map ? map[name] : -1);
  return {
    game: at("game"),
    status: at("status"),
    started: at("started_at"),
    ended: at("ended_at"),
    duration: at("duration_seconds"),
    correct: at("correct_actions"),
    wrong: at("wrong_actions"),
    cleared: at("levels_cleared"),
    score: at("score"),
    numbers: NUMBERS.map(at).filter((i) => i >= 0),
  };
}

// A session, or the reason the row is skipped.
function readRow(row, index, limit) {
  const get = (i) => (i >= 0 ? row[i] : "");
  const game = get(index.game);
  if (index.game >= 0 && game !== "" && game !== GAME_KEY) return "unreadable";
  const start = parseStamp(get(index.started));
  if (!start) return "unreadable";
  const endText = get(index.ended);
  const end = endText === "" ? null : parseStamp(endText);
  if (endText !== "" && !end) return "unreadable";
  const duration = integer(get(index.duration));
  const correct = integer(get(index.correct));
  const wrong = integer(get(index.wrong));
  if (duration === null || correct === null || wrong === null) return "unreadable";
  // A clock set back during a session: the game writes both readings as they
  // were, so the end lies before the start and the duration is their (negative)
  // difference. A real session, whose times cannot be trusted.
  const setBack = end !== null && end < start && duration <= 0 &&
    Math.abs(duration - (end.getTime() - start.getTime()) / 1000) <= 1;
  // The game cannot write these: it counts up from 0, asks 100 questions at most,
  // and a session that ran past a day, or ended before it began with a duration
  // that does not say so, is a broken row.
  for (const i of index.numbers) {
    if (setBack && i === index.duration) continue;
    if (row[i] !== "" && row[i].charCodeAt(0) === 45 && (integer(row[i]) ?? 0) < 0) return "impossible";
  }
  const answers = correct + wrong;
  const score = index.score >= 0 ? integer(row[index.score]) : null;
  if (answers > MAX_ANSWERS || (score !== null && score > MAX_ANSWERS)) return "impossible";
  if (duration > MAX_DURATION_SECONDS) return "impossible";
  if (end && end < start && !setBack) return "impossible";
  const cleared = index.cleared >= 0 ? integer(row[index.cleared]) : null;
  // The game writes 0 in levels_cleared; a level is over after its fifth answer.
  const levels = Math.min(TOTAL_LEVELS, Math.max(cleared && cleared > 0 ? cleared : 0,
    Math.floor(answers / QUESTIONS_PER_LEVEL)));
  const status = get(index.status);
  let clock = null;
  if (start.getTime() < FIRST_DAY) clock = "past";
  else if (start.getTime() > limit) clock = "future";
  else if (setBack) clock = "set-back";
  return new Session(start.getTime(), status === "completed" || status === "stopped" ? status : "other",
    duration, correct, wrong, levels, clock);
}

// One session as kept: small, with no object inside, as a long file keeps
// hundreds of thousands of them.
export class Session {
  constructor(t, status, durationSeconds, correct, wrong, levels, clock) {
    this.t = t;
    this.status = status;
    this.durationSeconds = durationSeconds;
    this.correct = correct;
    this.wrong = wrong;
    this.levels = levels;
    this.clock = clock;
    this.line = 0;
  }

  get start() {
    return new Date(this.t);
  }

  get answers() {
    return this.correct + this.wrong;
  }

  // The share of right answers, 0..1; null without an answer.
  get accuracy() {
    const n = this.correct + this.wrong;
    return n > 0 ? this.correct / n : null;
  }
}

// [SECTION] Korean texts

export function percent(x) {
  return `${Math.round(x * 100)}%`;
}

export function formatDate(d) {
  return `${d.getFullYear()}년 ${d.getMonth() + 1}월 ${d.getDate()}일`;
}

export function formatTime(d) {
  const h = d.getHours();
  const half = h < 12 ? "오전" : "오후";
  const h12 = h % 12 === 0 ? 12 : h % 12;
  return `${half} ${h12}:${String(d.getMinutes()).padStart(2, "0")}`;
}

export function formatMinutes(seconds) {
  if (!(seconds >= 60)) return "1분 미만";
  return `${Math.round(seconds / 60)}분`;
}

// What a session came to, in the same calm words whether it was played to the
// end or not: "끝까지 마침", else what was done, "3단계까지 함" (levels finished),
// or "1단계 4문제" within the first level. Stopping after a few levels is the
// usual way to play a game of 100 questions, no failure.
export function resultText(s) {
  if (s.status === "completed") return "끝까지 마침";
  if (s.status === "other") return "알 수 없음";
  if (s.levels > 0) return `${s.levels}단계까지 함`;
  if (s.answers > 0) return `1단계 ${s.answers}문제`;
  return "답 없이 끝냄";
}

function average(values) {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
}

// How many sessions with answers "recent" means, and how many before them it is set against.
export const RECENT_SESSIONS = 7;

// The one measure of how well it goes, for the summary, the answers above the
// chart and the day-care overview alike: the mean share of right answers of the
// last 7 sessions with an answer (sessions without one have no share to count),
// and its change in whole percentage points against the up to 7 before them.
// Returns null when no session has an answer, else
//   { count, accuracy (0..1), levels (mean levels finished), beforeCount,
//     change (points, rounded as shown; null with nothing before) }.
export function recentAccuracy(sessions) {
  const lastAnswered = [];
  for (let i = sessions.length - 1; i >= 0 && lastAnswered.length < 2 * RECENT_SESSIONS; i--) {
    if (sessions[i].accuracy !== null) lastAnswered.unshift(sessions[i]);
  }
  const recent = lastAnswered.slice(-RECENT_SESSIONS);
  const before = lastAnswered.slice(0, -RECENT_SESSIONS);
  if (!recent.length) return null;
  const accuracy = average(recent.map((s) => s.accuracy));
  return {
    count: recent.length,
    accuracy,
    levels: average(recent.map((s) => s.levels)),
    beforeCount: before.length,
    change: before.length
      ? Math.round(accuracy * 100) - Math.round(average(before.map((s) => s.accuracy)) * 100)
      : null,
  };
}

// A few sentences a person (and a screen reader) reads above the chart, e.g.
// "모두 30회 기록, 그중 답을 한 것은 28회. 답을 한 최근 7회 평균 정답률 82%, 그 전 7회보다
// 5%p 올랐습니다. 그 7회에는 평균 14단계까지 마쳤습니다."
// Sessions without an answer are counted but not averaged: their share of
// right answers does not exist.
export function summaryText(sessions) {
  if (!sessions.length) return "아직 읽은 기록이 없습니다.";
  let answeredCount = 0;
  for (const s of sessions) if (s.accuracy !== null) answeredCount++;
  const parts = [answeredCount === sessions.length
    ? `모두 ${sessions.length}회 기록, 모두 답을 했습니다.`
    : `모두 ${sessions.length}회 기록, 그중 답을 한 것은 ${answeredCount}회.`];
  const recent = recentAccuracy(sessions);
  if (!recent) {
    parts.push("아직 답을 한 기록이 없어 정답률은 없습니다.");
    return parts.join(" ");
  }
  const { count: n, beforeCount, change } = recent;
  let text = `답을 한 최근 ${n}회 평균 정답률 ${percent(recent.accuracy)}`;
  if (change === null) text += ".";
  else if (change > 0) text += `, 그 전 ${beforeCount}회보다 ${change}%p 올랐습니다.`;
  else if (change < 0) text += `, 그 전 ${beforeCount}회보다 ${-change}%p 내렸습니다.`;
  else text += `, 그 전 ${beforeCount}회와 같습니다.`;
  parts.push(text);
  parts.push(`그 ${n}회에는 평균 ${Math.round(recent.levels)}단계까지 마쳤습니다.`);
  return parts.join(" ");
}

// The lines that say what was left out and why, or "" when nothing was.
export function skippedText(result) {
  if (!result.recognised && result.skipped > 0) {
    return `토리벨 기록 파일이 아니어서 ${result.skipped}줄을 읽지 못했습니다.`;
  }
  const reasons = result.reasons || { unreadable: result.skipped, impossible: 0, clock: 0, setBack: 0 };
  const lines = [];
  if (reasons.unreadable > 0) lines.push(`읽을 수 없는 줄 ${reasons.unreadable}개는 건너뛰었습니다.`);
  if (reasons.impossible > 0) {
    lines.push(`게임에서 나올 수 없는 숫자(음수, 100개가 넘는 답, 하루가 넘는 시간, 시작보다 이른 끝)가 적힌 줄 ${reasons.impossible}개는 건너뛰었습니다.`);
  }
  if (reasons.clock > 0) {
    lines.push(`컴퓨터 시계가 틀렸던 것으로 보이는 날짜(${FIRST_YEAR}년보다 앞이거나 내일보다 뒤)의 기록 ${reasons.clock}개는 그래프와 요약에서 뺐습니다. 표에는 "날짜 틀림"으로 표시했습니다.`);
  }
  if (reasons.setBack > 0) {
    lines.push(`하는 도중에 컴퓨터 시계가 뒤로 바뀐 기록 ${reasons.setBack}개는 그래프와 요약에서 뺐습니다. 표에는 "시계 바뀜"으로 표시했습니다.`);
  }
  return lines.join(" ");
}

// [SECTION] How often, when last, how well

// The answers above the chart and the overview look back this many days, today included.
export const RECENT_DAYS = 28;
const DAY_MS = 86400000;

function dayOf(t) {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

function addDays(day, n) {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + n);
}

// Whole days from one local midnight to another, a clock change between them included.
const daysBetween = (a, b) => Math.round((b.getTime() - a.getTime()) / DAY_MS);

// How often and when, counted in local calendar days up to today: only sessions
// with an answer count as played (a game begun and left at once is no game).
// `sessions` oldest first, as the reader gives them. Returns
//   { today, first (the first of the 28 days), days (28 counts, oldest first),
//     recent (sessions in those days), week (sessions since Monday), last (Date or null) }.
export function playFigures(sessions, now = new Date()) {
  const today = dayOf(now.getTime());
  const first = addDays(today, 1 - RECENT_DAYS);
  const monday = addDays(today, -((today.getDay() + 6) % 7)).getTime();
  const end = addDays(today, 1).getTime();
  const days = new Array(RECENT_DAYS).fill(0);
  let recent = 0;
  let week = 0;
  let last = null;
  for (let i = sessions.length - 1; i >= 0; i--) {
    const s = sessions[i];
    // A start later today than now is a clock a little ahead; one after today is not counted.
    if (s.accuracy === null || s.t >= end) continue;
    if (last === null) last = new Date(s.t);
    if (s.t < first.getTime()) break;
    recent++;
    if (s.t >= monday) week++;
    days[daysBetween(first, dayOf(s.t))]++;
  }
  return { today, first, days, recent, week, last };
}

const monthDay = (d) => `${d.getMonth() + 1}월 ${d.getDate()}일`;

// A day as a person says it: "1월 2일", with the year when it is not this one.
export function dayName(d, today) {
  return d.getFullYear() === today.getFullYear() ? monthDay(d) : `${d.getFullYear()}년 ${monthDay(d)}`;
}

// "1월 2일 (오늘)", "1월 1일 (어제)", "12월 23일 (10일 전)"; "" when never played.
export function lastDayText(f) {
  if (!f.last) return "";
  const day = dayOf(f.last.getTime());
  const n = daysBetween(day, f.today);
  return `${dayName(day, f.today)} (${n === 0 ? "오늘" : n === 1 ? "어제" : `${n}일 전`})`;
}

// The answers' lines: "최근 4주에 6번, 이번 주 2번" and "마지막으로 한 날: 1월 2일 (오늘)".
export function oftenText(f) {
  if (!f.recent) return "최근 4주에는 하지 않았습니다";
  return `최근 4주에 ${f.recent}번, ${f.week ? `이번 주 ${f.week}번` : "이번 주는 아직 안 함"}`;
}

export function lastText(f) {
  return `마지막으로 한 날: ${lastDayText(f) || "아직 없음"}`;
}

// The 28 days' squares in words, for a screen reader.
export function daysText(f) {
  const played = [];
  f.days.forEach((n, i) => {
    if (n) played.push(dayName(addDays(f.first, i), f.today));
  });
  const span = `최근 4주(${dayName(f.first, f.today)}부터 오늘까지)`;
  return played.length
    ? `${span} 가운데 한 날은 ${played.length}일입니다: ${played.join(", ")}.`
    : `${span} 가운데 한 날이 없습니다.`;
}

// A change of the recent share of right answers in words: "5%p 오름", "3%p 내림", "같음"; "" for none.
export function changeText(recent) {
  if (!recent || recent.change === null) return "";
  if (recent.change > 0) return `${recent.change}%p 오름`;
  if (recent.change < 0) return `${-recent.change}%p 내림`;
  return "같음";
}

// "정답률: 최근 7판 평균 82% (그 전 7판보다 5%p 오름)", from recentAccuracy.
export function wellText(recent) {
  if (!recent) return "정답률: 아직 답을 한 판이 없습니다";
  const text = `정답률: 최근 ${recent.count}판 평균 ${percent(recent.accuracy)}`;
  if (recent.change === null) return text;
  return recent.change === 0
    ? `${text} (그 전 ${recent.beforeCount}판과 같음)`
    : `${text} (그 전 ${recent.beforeCount}판보다 ${changeText(recent)})`;
}

// The line sent with a shared record: "토리벨 기록, 1월 2일까지", the day of
// its newest session (today when it has none).
export function shareLine(sessions, now = new Date()) {
  const newest = sessions.length ? sessions[sessions.length - 1].t : now.getTime();
  return `토리벨 기록, ${dayName(dayOf(newest), dayOf(now.getTime()))}까지`;
}

// [SECTION] Several people

// The person a record file is of, from its name: the text after the last "-"
// and before ".csv" ("brelix_27_picture_naming_sessions-김순자.csv": 김순자), a
// browser's copy mark (" (1)") left out. No "-" (the game's own name): null.
export function personName(fileName) {
  let base = String(fileName ?? "").split(/[\\/]/).pop().normalize("NFC");
  base = base.replace(/\.csv$/i, "").replace(/\s?\(\d+\)$/, "");
  const at = base.lastIndexOf("-");
  const name = at < 0 ? "" : base.slice(at + 1).trim();
  return name || null;
}

// The leading column of a file that holds several people's rows.
const NAME_COLUMN = "이름";

// Reads a record file that may hold several people: push(text), then finish()
// gives [{ name, fileName, result }], one per person in the order first met,
// each result as readRecords gives it (its lists still in the file's order).
// A file whose header starts with 이름 is split on that column (a row with an
// empty one is the file's own person); any other file is one person, named by
// the file's name.
export function createPeopleReader(fileName = "", now = new Date()) {
  const own = personName(fileName);
  const people = new Map();
  let header = null;
  let named = false;
  let last = own;
  const person = (name) => {
    let rows = people.get(name);
    if (!rows) {
      rows = createRowReader(now);
      if (header) rows.row(header.slice());
      people.set(name, rows);
    }
    return rows;
  };
  const splitter = new CsvSplitter((raw) => {
    trimFields(raw);
    if (raw.length && !raw.broken && isHeader(raw)) {
      header = raw;
      named = raw[0] === NAME_COLUMN;
      for (const rows of people.values()) rows.row(raw.slice());
      return;
    }
    // A row that is no row of the header's goes with the rows before it.
    if (named && raw.length && !raw.broken && raw.length === header.length) last = raw[0] ? raw[0].normalize("NFC") : own;
    person(last).row(raw);
  });
  return {
    push: textFeeder(splitter),
    finish() {
      splitter.end();
      const all = Array.from(people, ([name, rows]) => ({ name, fileName, combined: named, result: rows.finish() }));
      // Of several, one with nothing to show (a name on broken rows only) is left out.
      const shown = all.filter((p) => p.result.sessions.length || p.result.clockRows.length);
      if (all.length > 1 && shown.length) return shown;
      return all.length ? all : [{ name: own, fileName, result: emptyResult() }];
    },
  };
}

// The whole text at once, each person's lists in time order.
export function readPeople(text, fileName = "", now = new Date()) {
  const reader = createPeopleReader(fileName, now);
  reader.push(typeof text === "string" ? text : "");
  return reader.finish().map((p) => ({ ...p, result: sortSessions(p.result) }));
}

// One row of the day-care overview per person, by name (the unnamed last):
//   { index (in `people`), name, fileName, lastText ("" never), recent (sessions
//     in the last 4 weeks), accuracy (0..1 or null), change (points or null),
//     changeText }
// with the same measures as the one person's view (playFigures, recentAccuracy).
export function overviewRows(people, now = new Date()) {
  const rows = people.map(({ name, fileName, combined = false, result }, index) => {
    const f = playFigures(result.sessions, now);
    const recent = recentAccuracy(result.sessions);
    return {
      index,
      name,
      fileName,
      combined,
      lastText: lastDayText(f),
      recent: f.recent,
      accuracy: recent ? recent.accuracy : null,
      change: recent ? recent.change : null,
      changeText: changeText(recent),
    };
  });
  return rows.sort((a, b) => (a.name === null) - (b.name === null) ||
    (a.name !== null && a.name.localeCompare(b.name, "ko-KR")) || a.index - b.index);
}

// [SECTION] Where the file is

const FILE_NAME = `${GAME_KEY}_sessions.csv`;
const SYSTEMS = {
  windows: {
    name: "Windows",
    folder: "%LOCALAPPDATA%\\Programs\\Torivel",
    fallback: "%APPDATA%\\Torivel\\session_logs",
    sep: "\\",
  },
  mac: { name: "macOS", folder: null, fallback: "~/Library/Application Support/Torivel/session_logs", sep: "/" },
  linux: { name: "Linux", folder: null, fallback: "~/.local/share/Torivel/session_logs", sep: "/" },
};

export function detectSystem(userAgent = "", platform = "") {
  const text = `${platform} ${userAgent}`;
  if (/Win/i.test(text)) return "windows";
  if (/Mac|iPhone|iPad/i.test(text)) return "mac";
  return "linux";
}

// The folder of this page when it is opened from the disk (records.html lies
// beside the program), written as the system writes folders; null otherwise.
function pageFolder(href, system) {
  let url;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (url.protocol !== "file:") return null;
  let path;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
  path = path.slice(0, path.lastIndexOf("/"));
  if (system === "windows") {
    if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
    else if (url.host) path = `//${url.host}${path}`;
    else return null;
    return path.replace(/\//g, "\\");
  }
  return path || "/";
}

// Where the game keeps its record on each system, the one this browser runs on
// first: [{ system, name, main, fallback }], `main` the file beside the program,
// `fallback` the one in the user's folder for rows the program's folder refuses.
export function recordPlaces(userAgent = "", platform = "", href = "") {
  const mine = detectSystem(userAgent, platform);
  const order = [mine, ...Object.keys(SYSTEMS).filter((k) => k !== mine)];
  return order.map((system) => {
    const s = SYSTEMS[system];
    const here = system === mine ? pageFolder(href, system) : null;
    const folder = here || s.folder;
    return {
      system,
      name: s.name,
      main: folder ? [folder, "session_logs", FILE_NAME].join(s.sep) : null,
      fallback: [s.fallback, FILE_NAME].join(s.sep),
    };
  });
}

// [SECTION] The chart's time axis

const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
// Tick steps, smallest first: [unit, count, about how many seconds].
const STEPS = [
  ["minute", 10, 10 * MINUTE], ["minute", 15, 15 * MINUTE], ["minute", 30, 30 * MINUTE],
  ["hour", 1, HOUR], ["hour", 2, 2 * HOUR], ["hour", 3, 3 * HOUR], ["hour", 6, 6 * HOUR], ["hour", 12, 12 * HOUR],
  ["day", 1, DAY], ["day", 2, 2 * DAY], ["day", 7, 7 * DAY], ["day", 14, 14 * DAY],
  ["month", 1, 30 * DAY], ["month", 2, 61 * DAY], ["month", 3, 91 * DAY], ["month", 6, 182 * DAY],
  ["year", 1, 365 * DAY], ["year", 2, 730 * DAY], ["year", 5, 1826 * DAY], ["year", 10, 3652 * DAY],
];

// The first tick at or after `from` (a Date) for the step, in local time.
function firstTick(from, unit, count) {
  const d = new Date(from.getTime());
  d.setSeconds(0, 0);
  if (unit === "minute") d.setMinutes(Math.floor(d.getMinutes() / count) * count);
  else d.setMinutes(0);
  if (unit === "hour") d.setHours(Math.floor(d.getHours() / count) * count);
  if (unit === "day" || unit === "month" || unit === "year") d.setHours(0);
  if (unit === "month" || unit === "year") d.setDate(1);
  if (unit === "month") d.setMonth(Math.floor(d.getMonth() / count) * count);
  if (unit === "year") {
    d.setMonth(0);
    d.setFullYear(Math.floor(d.getFullYear() / count) * count);
  }
  // A week's ticks fall on Mondays.
  if (unit === "day" && count >= 7) d.setDate(d.getDate() - ((d.getDay() + 6) % 7));
  while (d < from) nextTick(d, unit, count);
  return d;
}

function nextTick(d, unit, count) {
  if (unit === "minute") d.setMinutes(d.getMinutes() + count);
  else if (unit === "hour") d.setHours(d.getHours() + count);
  else if (unit === "day") d.setDate(d.getDate() + count);
  else if (unit === "month") d.setMonth(d.getMonth() + count);
  else d.setFullYear(d.getFullYear() + count);
}

const dayText = (d) => `${d.getMonth() + 1}월 ${d.getDate()}일`;
const sameDay = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

function clockText(d) {
  const h = d.getHours();
  const half = h < 12 ? "오전" : "오후";
  const h12 = h % 12 === 0 ? 12 : h % 12;
  const m = d.getMinutes();
  return m === 0 ? `${half} ${h12}시` : `${half} ${h12}:${String(m).padStart(2, "0")}`;
}

// The ticks of a time axis from `min` to `max` (seconds since 1970) with room
// for about `maxTicks` labels. Returns { splits (seconds), labels }, where no two
// labels read the same: times of day within a day (the date below the first, or
// below each when the ticks span days), dates across days, months across months,
// and the year below each when the range crosses into another year. A label's
// second line follows a line break.
export function timeTicks(min, max, maxTicks) {
  const from = new Date(min * 1000);
  const to = new Date(max * 1000);
  const room = Math.max(1, maxTicks);
  let step = STEPS[STEPS.length - 1];
  for (const s of STEPS) {
    if ((max - min) / s[2] <= room) {
      step = s;
      break;
    }
  }
  const [unit, count] = step;
  const ticks = [];
  for (const d = firstTick(from, unit, count); d <= to && ticks.length < 1000; nextTick(d, unit, count)) {
    ticks.push(new Date(d.getTime()));
  }
  if (!ticks.length) ticks.push(from);
  const crossesYear = from.getFullYear() !== to.getFullYear();
  const manyDays = !sameDay(ticks[0], ticks[ticks.length - 1]);
  const labels = ticks.map((d, i) => {
    if (unit === "year") return `${d.getFullYear()}년`;
    const year = `${d.getFullYear()}년`;
    if (unit === "month") return crossesYear ? `${d.getMonth() + 1}월\n${year}` : `${d.getMonth() + 1}월`;
    if (unit === "day") return crossesYear ? `${dayText(d)}\n${year}` : dayText(d);
    const date = crossesYear ? `${year} ${dayText(d)}` : dayText(d);
    return manyDays || i === 0 ? `${clockText(d)}\n${date}` : clockText(d);
  });
  return { splits: ticks.map((d) => d.getTime() / 1000), labels };
}

// The points the chart draws: one per session, or for a long record the
// sessions of each of `maxPoints` equal stretches of time taken together (the
// mean share of right answers of those with answers, the mean levels).
// Returns { xs (seconds), levels, accuracy (percent, null without answers) }.
export function chartPoints(sessions, maxPoints = 600) {
  const xs = [];
  const levels = [];
  const accuracy = [];
  if (sessions.length <= maxPoints) {
    for (const s of sessions) {
      xs.push(s.t / 1000);
      levels.push(s.levels);
      accuracy.push(s.accuracy === null ? null : Math.round(s.accuracy * 1000) / 10);
    }
    return { xs, levels, accuracy };
  }
  const first = sessions[0].t / 1000;
  const last = sessions[sessions.length - 1].t / 1000;
  const width = Math.max(1, (last - first) / maxPoints);
  let i = 0;
  for (let b = 0; b < maxPoints && i < sessions.length; b++) {
    const end = b === maxPoints - 1 ? Infinity : first + (b + 1) * width;
    let n = 0;
    let lv = 0;
    let answered = 0;
    let acc = 0;
    let t = 0;
    for (; i < sessions.length && sessions[i].t / 1000 < end; i++) {
      const s = sessions[i];
      n++;
      lv += s.levels;
      t += s.t / 1000;
      if (s.accuracy !== null) {
        answered++;
        acc += s.accuracy;
      }
    }
    if (!n) continue;
    xs.push(t / n);
    levels.push(lv / n);
    accuracy.push(answered ? Math.round((acc / answered) * 1000) / 10 : null);
  }
  return { xs, levels, accuracy };
}
