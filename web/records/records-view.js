// The progress view: a summary in words, a chart of the share of right answers
// (and the levels finished) per session over the dates, and a table of the
// sessions, newest first. The game's page loads this module only when "기록 보기"
// is pressed (openRecordsDialog); records.html shows it for a file the user picks
// (renderRecords).
import uPlot from "uplot";
import uplotCss from "uplot/dist/uPlot.min.css";

import viewCss from "./records-view.css";
import {
  formatDate, formatMinutes, formatTime, percent, readRecords, skippedText, STATUS_TEXT, summaryText,
} from "./records-core.js";

const FONT_FAMILY = '"Torivel Noto Sans KR", "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", sans-serif';
const AXIS_FONT = `20px "Torivel Records", ${FONT_FAMILY}`;
const LABEL_FONT = `bold 20px "Torivel Records", ${FONT_FAMILY}`;
const INK = "#333946";
const GRID = "#dbe5dc";
const GREEN = "#2f6b3a";
const BAR_FILL = "rgba(245, 180, 80, 0.5)";
const BAR_LINE = "#9a5a0c";
// The table shows this many sessions at first, and this many more per press.
export const TABLE_PAGE = 100;

let styled = false;

// Puts the view's styles (and the chart's) into the document once.
export function addStyles(doc) {
  if (styled) return;
  styled = true;
  const style = doc.createElement("style");
  style.textContent = `${uplotCss}\n${viewCss}`;
  doc.head.appendChild(style);
}

// The page's dialog brings its own font: the view's characters, beside this module.
let pageFont = false;

function addPageFont(doc) {
  if (pageFont) return;
  pageFont = true;
  const woff2 = new URL("records-font.woff2", import.meta.url);
  const ttf = new URL("records-font.ttf", import.meta.url);
  const style = doc.createElement("style");
  style.textContent = `@font-face{font-family:"Torivel Records";font-weight:100 900;font-display:swap;` +
    `src:url("${woff2}") format("woff2"),url("${ttf}") format("truetype")}`;
  doc.head.appendChild(style);
}

// The chart's labels are drawn once, so they wait (a little) for the font.
function fontReady(doc) {
  try {
    const load = doc.fonts.load('20px "Torivel Records"', "정답률 마친 단계 0123456789%월일");
    return Promise.race([load, new Promise((ok) => setTimeout(ok, 2000))]).catch(() => {});
  } catch {
    return Promise.resolve();
  }
}

function el(doc, tag, className, text) {
  const e = doc.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function dayLabel(seconds) {
  const d = new Date(seconds * 1000);
  return `${d.getMonth() + 1}월 ${d.getDate()}일`;
}

// [SECTION] Chart

function drawChart(box, sessions) {
  const xs = sessions.map((s) => s.start.getTime() / 1000);
  const levels = sessions.map((s) => s.levels);
  const accuracy = sessions.map((s) => (s.accuracy === null ? null : Math.round(s.accuracy * 1000) / 10));
  let min = xs[0];
  let max = xs[xs.length - 1];
  // One session, or all on one moment: a day either side.
  if (max - min < 3600) {
    min -= 86400;
    max += 86400;
  } else {
    const pad = (max - min) * 0.03;
    min -= pad;
    max += pad;
  }
  const width = () => Math.max(320, Math.floor(box.clientWidth || 800));
  const height = () => Math.max(260, Math.min(380, Math.floor(width() * 0.38)));
  const opts = {
    width: width(),
    height: height(),
    legend: { show: false },
    cursor: { show: false },
    scales: {
      x: { time: true, range: [min, max] },
      pct: { auto: false, range: [0, 100] },
      lv: { auto: false, range: [0, 20] },
    },
    axes: [
      {
        stroke: INK,
        font: AXIS_FONT,
        size: 52,
        space: 120,
        grid: { stroke: GRID, width: 1 },
        ticks: { stroke: GRID, width: 1 },
        values: (u, splits) => splits.map(dayLabel),
      },
      {
        scale: "pct",
        stroke: INK,
        font: AXIS_FONT,
        label: "정답률",
        labelFont: LABEL_FONT,
        labelSize: 34,
        size: 70,
        space: 50,
        grid: { stroke: GRID, width: 1 },
        ticks: { stroke: GRID, width: 1 },
        splits: () => [0, 25, 50, 75, 100],
        values: (u, splits) => splits.map((v) => `${v}%`),
      },
      {
        scale: "lv",
        side: 1,
        stroke: INK,
        font: AXIS_FONT,
        label: "마친 단계",
        labelFont: LABEL_FONT,
        labelSize: 34,
        size: 50,
        grid: { show: false },
        ticks: { stroke: GRID, width: 1 },
        splits: () => [0, 5, 10, 15, 20],
        values: (u, splits) => splits.map(String),
      },
    ],
    series: [
      {},
      {
        label: "마친 단계",
        scale: "lv",
        paths: uPlot.paths.bars({ size: [0.6, 18, 3] }),
        fill: BAR_FILL,
        stroke: BAR_LINE,
        width: 1,
        points: { show: false },
      },
      {
        label: "정답률",
        scale: "pct",
        stroke: GREEN,
        width: 3,
        spanGaps: true,
        points: { show: sessions.length <= 400, size: 11, width: 2, fill: "#ffffff", stroke: GREEN },
      },
    ],
  };
  const plot = new uPlot(opts, [xs, levels, accuracy], box);
  let pending = 0;
  const onResize = () => {
    cancelAnimationFrame(pending);
    pending = requestAnimationFrame(() => plot.setSize({ width: width(), height: height() }));
  };
  const win = box.ownerDocument.defaultView;
  win.addEventListener("resize", onResize);
  return () => {
    win.removeEventListener("resize", onResize);
    plot.destroy();
  };
}

// [SECTION] Table

function sessionRow(doc, s) {
  const tr = doc.createElement("tr");
  const cells = [
    formatDate(s.start),
    formatTime(s.start),
    formatMinutes(s.durationSeconds),
    `${s.levels}단계`,
    String(s.correct),
    String(s.wrong),
    s.accuracy === null ? "-" : percent(s.accuracy),
    STATUS_TEXT[s.status],
  ];
  cells.forEach((text, i) => {
    const td = el(doc, i === 0 ? "th" : "td", i >= 2 && i <= 6 ? "rv-num" : "", text);
    if (i === 0) td.scope = "row";
    tr.appendChild(td);
  });
  if (s.status !== "completed") tr.className = `rv-${s.status}`;
  return tr;
}

function buildTable(doc, sessions) {
  const wrap = el(doc, "div", "rv-table-wrap");
  const table = el(doc, "table", "rv-table");
  table.appendChild(el(doc, "caption", "", "한 번 할 때마다 한 줄씩, 최근 기록부터 보여 줍니다."));
  const head = doc.createElement("thead");
  const hr = doc.createElement("tr");
  ["날짜", "시작 시각", "한 시간", "마친 단계", "맞힘", "틀림", "정답률", "결과"].forEach((name) => {
    const th = el(doc, "th", "", name);
    th.scope = "col";
    hr.appendChild(th);
  });
  head.appendChild(hr);
  table.appendChild(head);
  const body = doc.createElement("tbody");
  table.appendChild(body);
  wrap.appendChild(table);

  const newestFirst = sessions.slice().reverse();
  let shown = 0;
  const more = el(doc, "button", "rv-button rv-more");
  more.type = "button";
  const showMore = () => {
    const next = newestFirst.slice(shown, shown + TABLE_PAGE);
    const frag = doc.createDocumentFragment();
    next.forEach((s) => frag.appendChild(sessionRow(doc, s)));
    body.appendChild(frag);
    shown += next.length;
    const left = newestFirst.length - shown;
    more.hidden = left <= 0;
    more.textContent = `이전 기록 더 보기 (남은 ${left}개)`;
  };
  more.addEventListener("click", showMore);
  showMore();
  wrap.appendChild(more);
  return wrap;
}

// [SECTION] The view

// Fills `container` with the view of the CSV text. Returns a function that
// takes the view down again. Never throws for any text.
export function renderRecords(container, text, { now = new Date() } = {}) {
  const doc = container.ownerDocument;
  addStyles(doc);
  container.replaceChildren();
  let result;
  try {
    result = readRecords(typeof text === "string" ? text : "", now);
  } catch {
    result = { sessions: [], skipped: 0, recognised: false };
  }
  const { sessions } = result;
  const view = el(doc, "div", "rv-view");
  const summary = summaryText(sessions);
  if (sessions.length) view.appendChild(el(doc, "p", "rv-summary", summary));
  const skipped = skippedText(result);
  const note = el(doc, "p", "rv-skipped", skipped);
  note.setAttribute("role", "status");
  note.hidden = !skipped;
  view.appendChild(note);

  let takeDown = () => {};
  if (sessions.length) {
    const figure = el(doc, "figure", "rv-figure");
    const box = el(doc, "div", "rv-chart");
    box.setAttribute("role", "img");
    box.setAttribute("aria-label", `세션별 정답률과 마친 단계 그래프. ${summary}`);
    figure.appendChild(box);
    const legend = el(doc, "figcaption", "rv-legend");
    const line = el(doc, "span", "rv-key rv-key-line", "정답률 (왼쪽 눈금)");
    const bar = el(doc, "span", "rv-key rv-key-bar", "마친 단계 (오른쪽 눈금)");
    legend.append(line, bar);
    figure.appendChild(legend);
    view.appendChild(figure);
    view.appendChild(buildTable(doc, sessions));
    container.appendChild(view);
    let gone = false;
    takeDown = () => { gone = true; };
    fontReady(doc).then(() => {
      if (gone) return;
      try {
        const destroy = drawChart(box, sessions);
        takeDown = destroy;
      } catch {
        box.remove();
      }
    });
  } else {
    view.appendChild(el(doc, "p", "rv-empty", result.recognised || !text
      ? "아직 남은 기록이 없습니다. 한 판을 하고 나면 여기에 나옵니다."
      : "이 파일에서 읽을 수 있는 기록을 찾지 못했습니다."));
    container.appendChild(view);
  }
  return () => {
    takeDown();
    container.replaceChildren();
  };
}

// The page's dialog over the menu. `text` is the session file as read from
// the browser's storage; `opener` gets the keyboard back when it closes.
export function openRecordsDialog({ text, opener, now } = {}) {
  const doc = (opener && opener.ownerDocument) || document;
  addStyles(doc);
  addPageFont(doc);
  const layer = el(doc, "div", "rv-layer");
  layer.setAttribute("role", "dialog");
  layer.setAttribute("aria-modal", "true");
  layer.setAttribute("aria-labelledby", "rv-title");
  layer.id = "records-view";
  const inner = el(doc, "div", "rv-inner");
  const header = el(doc, "div", "rv-header");
  const title = el(doc, "h2", "rv-title", "기록 보기");
  title.id = "rv-title";
  const close = el(doc, "button", "rv-button rv-close", "닫기");
  close.type = "button";
  header.append(title, close);
  inner.appendChild(header);
  inner.appendChild(el(doc, "p", "rv-intro", "이 브라우저에서 한 게임 기록입니다."));
  const body = el(doc, "div", "rv-body");
  inner.appendChild(body);
  layer.appendChild(inner);

  // Nothing behind the dialog takes the keyboard or presses while it is up.
  const behind = Array.from(doc.body.children).filter((c) => c !== layer && !c.inert);
  behind.forEach((c) => { c.inert = true; });
  doc.body.appendChild(layer);
  const takeDown = renderRecords(body, text, { now });

  const shut = () => {
    takeDown();
    layer.remove();
    behind.forEach((c) => { c.inert = false; });
    doc.removeEventListener("keydown", onKey, true);
    if (opener && opener.focus) opener.focus({ preventScroll: true });
  };
  const onKey = (e) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      shut();
    }
  };
  close.addEventListener("click", shut);
  doc.addEventListener("keydown", onKey, true);
  close.focus({ preventScroll: true });
  return shut;
}
