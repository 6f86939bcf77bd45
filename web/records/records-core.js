// Reading the game's session file and summing it up, without any page: the
// progress view and its tests both use this module.
//
// The file is the session logger's CSV: UTF-8, a header row, then one row per
// session with twelve columns (game, status, started_at, ended_at,
// duration_seconds, language, levels_cleared, correct_actions, wrong_actions,
// hints_used, restarts, score). Fields are quoted only when they hold a comma,
// a quote or a line break, and a quote inside is doubled. Rows end with CR LF.
//
// readRecords never throws: whatever it cannot use it counts as skipped.

export const GAME_KEY = "brelix_27_picture_naming";
export const QUESTIONS_PER_LEVEL = 5;
export const TOTAL_LEVELS = 20;
// A start later than this after "now" is a clock gone wrong, not a session.
export const FUTURE_SLACK_MS = 24 * 3600 * 1000;

// The columns a row cannot do without.
const NEEDED = ["status", "started_at", "duration_seconds", "correct_actions", "wrong_actions"];

// Splits CSV text into rows of fields (RFC 4180: quotes, doubled quotes, line
// breaks inside quotes; CR LF, LF or CR between rows). A quote that opens in the
// middle of a field is kept as a plain character. An unterminated quoted field
// runs to the end of the text.
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  let fieldStarted = false;
  const n = text.length;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (quoted) {
      if (c === 34) {
        if (i + 1 < n && text.charCodeAt(i + 1) === 34) {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        // Runs of ordinary characters in one slice: large files stay fast.
        let j = text.indexOf('"', i);
        if (j < 0) j = n;
        field += text.slice(i, j);
        i = j - 1;
      }
      continue;
    }
    if (c === 44) {
      row.push(field);
      field = "";
      fieldStarted = true;
    } else if (c === 13 || c === 10) {
      if (c === 13 && i + 1 < n && text.charCodeAt(i + 1) === 10) i++;
      if (fieldStarted || field !== "" || row.length) {
        row.push(field);
        rows.push(row);
      } else {
        rows.push([]);
      }
      row = [];
      field = "";
      fieldStarted = false;
    } else if (c === 34 && field === "") {
      quoted = true;
      fieldStarted = true;
    } else {
      let j = i + 1;
      while (j < n) {
        const d = text.charCodeAt(j);
        if (d === 44 || d === 13 || d === 10) break;
        j++;
      }
      field += text.slice(i, j);
      fieldStarted = true;
      i = j - 1;
    }
  }
  if (fieldStarted || field !== "" || row.length) {
    row.push(field);
    rows.push(row);
  }
  return rows;
}

const STAMP = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?$/;

// A local date and time "YYYY-MM-DDTHH:MM:SS" (a space for the T, or no seconds,
// as a spreadsheet may save it) as a Date in local time; null when it is no real time.
export function parseStamp(text) {
  const m = STAMP.exec(String(text).trim());
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map((v) => (v === undefined ? 0 : Number(v)));
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59) return null;
  const date = new Date(y, mo - 1, d, h, mi, s);
  // Day 31 of a 30-day month rolls over; a real day does not.
  if (date.getFullYear() !== y || date.getMonth() !== mo - 1 || date.getDate() !== d) return null;
  return date;
}

const INTEGER = /^-?\d{1,9}$/;

function integer(text) {
  const t = String(text).trim();
  return INTEGER.test(t) ? Number(t) : null;
}

// A header names at least the two first columns of a session's own.
function isHeader(row) {
  return row.includes("status") && row.includes("started_at");
}

// Reads the session file's text. Returns
//   { sessions, skipped, recognised }
// sessions: oldest first (ties keep the file's order), each
//   { start: Date, end: Date|null, status, durationSeconds, correct, wrong,
//     answers, accuracy (0..1, or null with no answer), levels, line }
// skipped: the number of rows that held something but could not be used;
// recognised: false when no header of this game's file was found.
export function readRecords(text, now = new Date()) {
  const result = { sessions: [], skipped: 0, recognised: false };
  if (typeof text !== "string" || text === "") return result;
  let rows;
  try {
    rows = parseCsv(text.replace(/^\uFEFF/, ""));
  } catch {
    return result;
  }
  const limit = now.getTime() + FUTURE_SLACK_MS;
  let index = null;
  let width = 0;
  let line = 0;
  for (const raw of rows) {
    line++;
    const row = raw.map((f) => f.trim());
    if (row.length === 0 || (row.length === 1 && row[0] === "")) continue;
    if (isHeader(row)) {
      // A header starts (or restarts) the column map; the file is ours only
      // when every column a session needs is there.
      const map = {};
      row.forEach((name, i) => {
        if (!(name in map)) map[name] = i;
      });
      if (NEEDED.every((name) => name in map)) {
        index = map;
        width = row.length;
        result.recognised = true;
      } else {
        index = null;
      }
      continue;
    }
    if (!index) {
      result.skipped++;
      continue;
    }
    const session = row.length === width ? readRow(row, index, limit) : null;
    if (session) {
      session.line = line;
      result.sessions.push(session);
    } else {
      result.skipped++;
    }
  }
  // Stable: equal starts keep their order in the file.
  result.sessions.sort((a, b) => a.start - b.start);
  return result;
}

function readRow(row, index, limit) {
  const get = (name) => (name in index && index[name] < row.length ? row[index[name]] : "");
  const game = get("game");
  if ("game" in index && game !== "" && game !== GAME_KEY) return null;
  const start = parseStamp(get("started_at"));
  if (!start || start.getTime() > limit) return null;
  const endText = get("ended_at");
  const end = endText === "" ? null : parseStamp(endText);
  if (endText !== "" && !end) return null;
  const duration = integer(get("duration_seconds"));
  const correct = integer(get("correct_actions"));
  const wrong = integer(get("wrong_actions"));
  if (duration === null || correct === null || wrong === null || correct < 0 || wrong < 0) return null;
  const answers = correct + wrong;
  const cleared = integer(get("levels_cleared"));
  // The game writes 0 in levels_cleared; a level is over after its fifth answer.
  const levels = Math.min(TOTAL_LEVELS, Math.max(cleared && cleared > 0 ? cleared : 0,
    Math.floor(answers / QUESTIONS_PER_LEVEL)));
  const status = get("status");
  return {
    start,
    end,
    status: status === "completed" || status === "stopped" ? status : "other",
    durationSeconds: duration,
    correct,
    wrong,
    answers,
    accuracy: answers > 0 ? correct / answers : null,
    levels,
  };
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

export const STATUS_TEXT = { completed: "끝까지 마침", stopped: "중간에 멈춤", other: "알 수 없음" };

function average(values) {
  return values.length ? values.reduce((a, b) => a + b, 0) / values.length : null;
}

// One or two sentences a screen reader reads for the chart, e.g.
// "모두 30회 기록. 최근 7회 평균 정답률 82%, 그 전 7회보다 5%p 올랐습니다. 최근 7회 평균 14단계까지 마쳤습니다."
export function summaryText(sessions) {
  if (!sessions.length) return "아직 읽은 기록이 없습니다.";
  const recent = sessions.slice(-7);
  const before = sessions.slice(-14, -7);
  const acc = (list) => average(list.filter((s) => s.accuracy !== null).map((s) => s.accuracy));
  const recentAcc = acc(recent);
  const beforeAcc = acc(before);
  const parts = [`모두 ${sessions.length}회 기록.`];
  const n = recent.length;
  if (recentAcc === null) {
    parts.push(`최근 ${n}회에는 답한 문제가 없습니다.`);
  } else {
    let text = `최근 ${n}회 평균 정답률 ${percent(recentAcc)}`;
    if (beforeAcc !== null) {
      const diff = Math.round(recentAcc * 100) - Math.round(beforeAcc * 100);
      if (diff > 0) text += `, 그 전 ${before.length}회보다 ${diff}%p 올랐습니다.`;
      else if (diff < 0) text += `, 그 전 ${before.length}회보다 ${-diff}%p 내렸습니다.`;
      else text += `, 그 전 ${before.length}회와 같습니다.`;
    } else {
      text += ".";
    }
    parts.push(text);
  }
  const levels = average(recent.map((s) => s.levels));
  parts.push(`최근 ${n}회 평균 ${Math.round(levels)}단계까지 마쳤습니다.`);
  return parts.join(" ");
}

// The line that says what was left out, or "" when nothing was.
export function skippedText(result) {
  if (!result.recognised && result.skipped > 0) {
    return `토리벨 기록 파일이 아니어서 ${result.skipped}줄을 읽지 못했습니다.`;
  }
  if (result.skipped > 0) return `읽을 수 없는 줄 ${result.skipped}개는 건너뛰었습니다.`;
  return "";
}
