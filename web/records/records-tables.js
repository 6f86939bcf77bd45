// The progress view's tables: one person's sessions, newest first, and the
// day-care overview, one row per person. On a narrow screen each row is a card
// whose cells are named by their column (records-view.css). Every text goes in
// as text: a name from a file is never read as markup.
import { formatDate, formatMinutes, formatTime, percent, resultText } from "./records-core.js";

// The table shows this many sessions at first, and this many more per press.
export const TABLE_PAGE = 100;

export function el(doc, tag, className, text) {
  const e = doc.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A table with its caption and column heads (the first column heads the rows).
function tableOf(doc, className, caption, columns) {
  const table = el(doc, "table", `rv-table ${className}`);
  table.setAttribute("role", "table");
  table.appendChild(el(doc, "caption", "", caption));
  const head = doc.createElement("thead");
  const hr = doc.createElement("tr");
  hr.setAttribute("role", "row");
  columns.forEach((name) => {
    const th = el(doc, "th", "", name);
    th.scope = "col";
    th.setAttribute("role", "columnheader");
    hr.appendChild(th);
  });
  head.appendChild(hr);
  table.appendChild(head);
  const body = doc.createElement("tbody");
  table.appendChild(body);
  return { table, body };
}

// A row of cells, each named by its column; `numbers` says which are right-aligned.
function rowOf(doc, columns, cells, numbers) {
  const tr = doc.createElement("tr");
  tr.setAttribute("role", "row");
  cells.forEach((content, i) => {
    const td = el(doc, i === 0 ? "th" : "td", numbers(i) ? "rv-num" : "");
    if (typeof content === "string") td.textContent = content;
    else td.appendChild(content);
    td.dataset.label = columns[i];
    if (i === 0) {
      td.scope = "row";
      td.setAttribute("role", "rowheader");
    } else {
      td.setAttribute("role", "cell");
    }
    tr.appendChild(td);
  });
  return tr;
}

// [SECTION] One person's sessions

const COLUMNS = ["날짜", "시작 시각", "걸린 시간", "마친 단계", "맞힌 문제", "틀린 문제", "정답률", "결과"];

function sessionRow(doc, s) {
  const tr = rowOf(doc, COLUMNS, [
    formatDate(s.start),
    formatTime(s.start),
    s.clock === "set-back" ? "알 수 없음" : formatMinutes(s.durationSeconds),
    `${s.levels}단계`,
    `${s.correct}개`,
    `${s.wrong}개`,
    s.accuracy === null ? "답 없음" : percent(s.accuracy),
    resultText(s),
  ], (i) => i >= 2 && i <= 6);
  if (s.clock) {
    tr.firstChild.appendChild(el(doc, "span", "rv-mark", s.clock === "set-back" ? "시계 바뀜" : "날짜 틀림"));
    tr.className = "rv-clock";
  }
  return tr;
}

// A session without an answer is only counted, not listed; one of a wrong
// clock stays listed, with its mark, as the note above the chart says.
const listed = (s) => s.clock !== null || s.accuracy !== null;

// Both lists newest first, merged as they are taken: a long record is never copied.
function newestFirst(a, b) {
  let i = a.length - 1;
  let j = b.length - 1;
  return () => {
    for (;;) {
      if (i < 0 && j < 0) return null;
      const s = j < 0 || (i >= 0 && a[i].t >= b[j].t) ? a[i--] : b[j--];
      if (listed(s)) return s;
    }
  };
}

// The sessions' table, newest first, TABLE_PAGE rows at a time; the sessions
// ended without an answer are counted on one line above it.
export function sessionTable(doc, sessions, clockRows) {
  const wrap = el(doc, "div", "rv-table-wrap");
  let unanswered = 0;
  for (const s of sessions) if (!listed(s)) unanswered++;
  const total = sessions.length - unanswered + clockRows.length;
  if (unanswered) wrap.appendChild(el(doc, "p", "rv-unanswered", `답 없이 끝낸 판 ${unanswered}번`));
  if (!total) return wrap;
  const { table, body } = tableOf(doc, "rv-sessions", "한 판에 한 줄씩, 최근 것부터 보여 줍니다.", COLUMNS);
  wrap.appendChild(table);

  const take = newestFirst(sessions, clockRows);
  let shown = 0;
  const more = el(doc, "button", "rv-button rv-more");
  more.type = "button";
  const showMore = () => {
    const frag = doc.createDocumentFragment();
    for (let k = 0; k < TABLE_PAGE; k++) {
      const s = take();
      if (!s) break;
      frag.appendChild(sessionRow(doc, s));
      shown++;
    }
    body.appendChild(frag);
    const left = total - shown;
    more.hidden = left <= 0;
    more.textContent = `이전 기록 더 보기 (남은 ${left}개)`;
  };
  more.addEventListener("click", showMore);
  showMore();
  wrap.appendChild(more);
  return wrap;
}

// [SECTION] The overview: one row per person

const OVERVIEW = ["이름", "마지막으로 한 날", "최근 4주", "최근 정답률", "그 전보다"];

// How a person is named in the overview: the name, or the file's own name.
export function personLabel(row) {
  if (row.name !== null) return row.name;
  // The rows of a file of several people that have no name: those played before
  // anyone's name was added.
  return row.combined ? "이름 없이 한 기록" : `이름 없음 (${row.fileName || "파일"})`;
}

// The overview of `rows` (overviewRows); pressing a person's name calls
// open(row). People whose names are in `removed` (taken off the list, their rows
// kept) come last, under "지운 사람". Returns the element and focus(index),
// which puts the keyboard back on that person's button.
export function overviewTable(doc, rows, open, removed = []) {
  const gone = new Set(removed);
  const isGone = (row) => row.name !== null && gone.has(row.name);
  rows = [...rows.filter((r) => !isGone(r)), ...rows.filter(isGone)];
  const wrap = el(doc, "div", "rv-table-wrap rv-overview");
  const { table, body } = tableOf(doc, "rv-people",
    `${rows.length}명의 기록입니다. 이름을 누르면 그 사람의 그래프와 표를 봅니다.`, OVERVIEW);
  const buttons = new Map();
  for (const row of rows) {
    const name = el(doc, "button", "rv-person-open", personLabel(row));
    name.type = "button";
    name.addEventListener("click", () => open(row));
    buttons.set(row.index, name);
    const tr = rowOf(doc, OVERVIEW, [
      name,
      row.lastText || "아직 없음",
      `${row.recent}번`,
      row.accuracy === null ? "답 없음" : percent(row.accuracy),
      row.changeText || "비교할 기록 없음",
    ], (i) => i === 2 || i === 3);
    if (isGone(row) && !body.querySelector(".rv-removed-head")) {
      const head = doc.createElement("tr");
      head.className = "rv-removed-head";
      const th = el(doc, "th", "", "지운 사람");
      th.colSpan = OVERVIEW.length;
      th.scope = "colgroup";
      head.appendChild(th);
      body.appendChild(head);
    }
    if (isGone(row)) tr.classList.add("rv-removed");
    // The whole row answers a press, not only the name.
    tr.addEventListener("click", (e) => {
      if (e.target !== name) name.click();
    });
    body.appendChild(tr);
  }
  wrap.appendChild(table);
  return {
    element: wrap,
    focus: (index) => buttons.get(index)?.focus({ preventScroll: false }),
  };
}
