// The progress view: a summary in words, a chart of the share of right answers
// (and the levels finished) per session over the dates, and a table of the
// sessions, newest first. The game's page loads this module only when "기록 보기"
// is pressed (openRecordsDialog); records.html shows it for a file the user picks
// (renderRecords).
import uPlot from "uplot";
import uplotCss from "uplot/dist/uPlot.min.css";

import viewCss from "./records-view.css";
import {
  chartPoints, createRecordReader, formatDate, formatMinutes, formatTime, percent, skippedText, sortSessionsInSteps,
  STATUS_TEXT, summaryText, timeTicks,
} from "./records-core.js";

const FONT_FAMILY = '"Torivel Noto Sans KR", "Noto Sans KR", "Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", sans-serif';
const AXIS_FONT = `20px "Torivel Records", ${FONT_FAMILY}`;
// A time label is about this wide (two lines at most: a time above a date).
const TICK_SPACE = 120;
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

// [SECTION] Chart

function drawChart(box, points) {
  const { xs, levels, accuracy } = points;
  let min = xs[0];
  let max = xs[xs.length - 1];
  // Room either side of the first and last session, never more than the
  // sessions' own span asks for: sessions of one day stay apart.
  const pad = Math.max((max - min) * 0.04, 20 * 60);
  min -= pad;
  max += pad;
  const width = () => Math.max(200, Math.floor(box.clientWidth || 800));
  const height = () => Math.max(280, Math.min(400, Math.floor(width() * 0.4)));
  let ticks = { splits: [], labels: [] };
  const yAxis = (extra) => ({
    stroke: INK,
    font: AXIS_FONT,
    ticks: { stroke: GRID, width: 1 },
    ...extra,
  });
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
        // Room for a second line (a date below a time, a year below a date) only when a label has one.
        size: (u, values) => (values && values.some((v) => String(v).includes("\n")) ? 86 : 56),
        grid: { stroke: GRID, width: 1 },
        ticks: { stroke: GRID, width: 1 },
        splits: (u) => {
          ticks = timeTicks(min, max, Math.max(1, u.bbox.width / devicePixelRatio / TICK_SPACE));
          return ticks.splits;
        },
        values: () => ticks.labels,
      },
      yAxis({
        scale: "pct",
        size: 66,
        grid: { stroke: GRID, width: 1 },
        splits: () => [0, 25, 50, 75, 100],
        values: (u, splits) => splits.map((v) => `${v}%`),
      }),
      yAxis({
        scale: "lv",
        side: 1,
        size: 44,
        grid: { show: false },
        splits: () => [0, 5, 10, 15, 20],
        values: (u, splits) => splits.map(String),
      }),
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
        points: { show: xs.length <= 400, size: 11, width: 2, fill: "#ffffff", stroke: GREEN },
      },
    ],
    hooks: {
      // What the canvas shows, in words on the element: the tick labels, and
      // where each point sits (for a person's devtools, and the tests).
      draw: [(u) => {
        box.dataset.ticks = ticks.labels.map((l) => l.replace("\n", " ")).join(" | ");
        box.dataset.points = xs.length <= 400 ? xs.map((x) => Math.round(u.valToPos(x, "x"))).join(",") : "";
      }],
    },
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

// The columns; on a narrow screen each session is a card, its cells labelled by these.
const COLUMNS = ["날짜", "시작 시각", "걸린 시간", "마친 단계", "맞힌 문제", "틀린 문제", "정답률", "결과"];

function sessionRow(doc, s) {
  const tr = doc.createElement("tr");
  tr.setAttribute("role", "row");
  const cells = [
    formatDate(s.start),
    formatTime(s.start),
    s.clock === "set-back" ? "알 수 없음" : formatMinutes(s.durationSeconds),
    `${s.levels}단계`,
    `${s.correct}개`,
    `${s.wrong}개`,
    s.accuracy === null ? "답 없음" : percent(s.accuracy),
    STATUS_TEXT[s.status],
  ];
  cells.forEach((text, i) => {
    const td = el(doc, i === 0 ? "th" : "td", i >= 2 && i <= 6 ? "rv-num" : "", text);
    td.dataset.label = COLUMNS[i];
    if (i === 0) {
      td.scope = "row";
      td.setAttribute("role", "rowheader");
      if (s.clock) td.appendChild(el(doc, "span", "rv-mark", s.clock === "set-back" ? "시계 바뀜" : "날짜 틀림"));
    } else {
      td.setAttribute("role", "cell");
    }
    tr.appendChild(td);
  });
  const classes = [];
  if (s.status !== "completed") classes.push(`rv-${s.status}`);
  if (s.clock) classes.push("rv-clock");
  tr.className = classes.join(" ");
  return tr;
}

// Both lists newest first, merged as they are taken: a long record is never copied.
function newestFirst(a, b) {
  let i = a.length - 1;
  let j = b.length - 1;
  return () => {
    if (i < 0 && j < 0) return null;
    if (j < 0 || (i >= 0 && a[i].t >= b[j].t)) return a[i--];
    return b[j--];
  };
}

function buildTable(doc, sessions, clockRows) {
  const wrap = el(doc, "div", "rv-table-wrap");
  const table = el(doc, "table", "rv-table");
  table.setAttribute("role", "table");
  table.appendChild(el(doc, "caption", "", "한 판에 한 줄씩, 최근 것부터 보여 줍니다."));
  const head = doc.createElement("thead");
  const hr = doc.createElement("tr");
  hr.setAttribute("role", "row");
  COLUMNS.forEach((name) => {
    const th = el(doc, "th", "", name);
    th.scope = "col";
    th.setAttribute("role", "columnheader");
    hr.appendChild(th);
  });
  head.appendChild(hr);
  table.appendChild(head);
  const body = doc.createElement("tbody");
  table.appendChild(body);
  wrap.appendChild(table);

  const take = newestFirst(sessions, clockRows);
  const total = sessions.length + clockRows.length;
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

// [SECTION] Reading

// A text is handed to the reader in pieces of this many characters.
const TEXT_PIECE = 64 * 1024;
const BYTE_PIECE = 64 * 1024;
// Work between two frames: the page keeps answering while a big file is read.
const STEP_MS = 30;

// Gives the page back to the browser for a moment, so that it answers the user
// and draws: a message when a frame was drawn lately (timers in a row are held
// back to 4 ms each), else the next frame itself (or a little while, as frames
// are not drawn in a hidden tab).
function pauser(win) {
  let lastFrame = win.performance.now();
  let watching = false;
  const watch = () => {
    lastFrame = win.performance.now();
    if (watching) win.requestAnimationFrame(watch);
  };
  const pause = () => new Promise((ok) => {
    if (!watching && win.requestAnimationFrame) {
      watching = true;
      win.requestAnimationFrame(watch);
    }
    if (win.performance.now() - lastFrame > 40) {
      let done = false;
      const go = () => {
        if (!done) {
          done = true;
          ok();
        }
      };
      win.requestAnimationFrame(() => win.setTimeout(go, 0));
      win.setTimeout(go, 100);
      return;
    }
    try {
      const channel = new win.MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        ok();
      };
      channel.port2.postMessage(0);
    } catch {
      win.setTimeout(ok, 0);
    }
  });
  pause.stop = () => { watching = false; };
  return pause;
}

// Reads a text or a file (Blob) in steps; `progress(share)` is told how far it
// got (0..1), `alive()` false stops it. Resolves to the reader's result with
// its lists in time order, and `stopped` set when the file could not be read
// to its end.
async function readInSteps(win, source, now, progress, alive, pause) {
  const reader = createRecordReader(now);
  let started = win.performance.now();
  const due = async () => {
    if (win.performance.now() - started < STEP_MS) return;
    await pause();
    started = win.performance.now();
  };
  let stopped = false;
  if (typeof source === "string") {
    for (let i = 0; i < source.length && alive(); i += TEXT_PIECE) {
      reader.push(source.slice(i, i + TEXT_PIECE));
      progress(Math.min(1, (i + TEXT_PIECE) / source.length));
      await due();
    }
  } else if (source && typeof source.stream === "function") {
    const size = source.size || 1;
    const decoder = new TextDecoder("utf-8");
    let bytes = 0;
    try {
      const stream = source.stream().getReader();
      for (;;) {
        if (!alive()) {
          stream.cancel().catch(() => {});
          break;
        }
        const { done, value } = await stream.read();
        if (done) break;
        // A browser hands a file over in pieces of a megabyte or more: fed on in
        // smaller ones, so that no step runs long.
        for (let at = 0; at < value.length && alive(); at += BYTE_PIECE) {
          const piece = value.subarray(at, at + BYTE_PIECE);
          bytes += piece.length;
          reader.push(decoder.decode(piece, { stream: true }));
          progress(Math.min(1, bytes / size));
          await due();
        }
      }
      reader.push(decoder.decode());
    } catch {
      stopped = true;
    }
  }
  const result = reader.finish();
  result.stopped = stopped;
  await sortSessionsInSteps(result, pause, STEP_MS);
  return result;
}

// [SECTION] The view

function fillView(doc, container, result, source, { summary, points }) {
  const { sessions, clockRows } = result;
  const view = el(doc, "div", "rv-view");
  if (sessions.length) view.appendChild(el(doc, "p", "rv-summary", summary));
  let skipped = skippedText(result);
  if (result.stopped) skipped = `파일을 끝까지 읽지 못해, 읽은 데까지 보여 줍니다. ${skipped}`.trim();
  const note = el(doc, "p", "rv-skipped", skipped);
  note.setAttribute("role", "status");
  note.hidden = !skipped;
  view.appendChild(note);

  let takeDown = () => {};
  if (sessions.length) {
    const figure = el(doc, "figure", "rv-figure");
    const box = el(doc, "div", "rv-chart");
    box.setAttribute("role", "img");
    box.setAttribute("aria-label", `한 판마다의 정답률과 마친 단계 그래프. ${summary}`);
    figure.appendChild(box);
    const legend = el(doc, "figcaption", "rv-legend");
    const line = el(doc, "span", "rv-key rv-key-line", "정답률 (왼쪽 눈금)");
    const bar = el(doc, "span", "rv-key rv-key-bar", "마친 단계 (오른쪽 눈금)");
    legend.append(line, bar);
    figure.appendChild(legend);
    view.appendChild(figure);
  }
  if (sessions.length || clockRows.length) view.appendChild(buildTable(doc, sessions, clockRows));
  if (!sessions.length) {
    const empty = result.recognised || !source || (typeof source !== "string" && source.size === 0);
    view.appendChild(el(doc, "p", "rv-empty", empty
      ? "아직 남은 기록이 없습니다. 한 판을 하고 나면 여기에 나옵니다."
      : "이 파일에서 읽을 수 있는 기록을 찾지 못했습니다."));
  }
  container.replaceChildren(view);
  if (sessions.length) {
    const box = view.querySelector(".rv-chart");
    let gone = false;
    takeDown = () => { gone = true; };
    // The view is laid out in one frame, the chart drawn in the next.
    const nextFrame = () => new Promise((ok) => {
      doc.defaultView.requestAnimationFrame(() => doc.defaultView.setTimeout(ok, 0));
      doc.defaultView.setTimeout(ok, 100);
    });
    fontReady(doc).then(nextFrame).then(() => {
      if (gone) return;
      try {
        takeDown = drawChart(box, points);
      } catch {
        box.remove();
      }
    });
  }
  return () => takeDown();
}

// Fills `container` with the view of the session file: its text, or the file
// itself (a File or Blob), read in steps with a progress line. Returns a
// function that takes the view down again (and stops the reading). Never
// throws for any input.
export function renderRecords(container, source, { now = new Date() } = {}) {
  const doc = container.ownerDocument;
  const win = doc.defaultView;
  addStyles(doc);
  const progress = el(doc, "p", "rv-progress", "기록을 읽는 중입니다…");
  progress.setAttribute("role", "status");
  container.replaceChildren(progress);
  let alive = true;
  let takeDown = () => {};
  const pause = pauser(win);
  readInSteps(win, source, now, (share) => {
    progress.textContent = `기록을 읽는 중입니다… ${Math.floor(share * 100)}%`;
  }, () => alive, pause).then(async (result) => {
    // A long record's sums take a while: each in a step of its own.
    await pause();
    const summary = summaryText(result.sessions);
    await pause();
    const points = result.sessions.length ? chartPoints(result.sessions) : null;
    await pause();
    pause.stop();
    return { result, summary, points };
  }).catch(() => ({
    result: { sessions: [], clockRows: [], skipped: 0, reasons: { unreadable: 0, impossible: 0, clock: 0 }, recognised: false },
    summary: "",
    points: null,
  })).finally(() => pause.stop()).then(({ result, ...prepared }) => {
    if (alive) takeDown = fillView(doc, container, result, source, prepared);
  });
  return () => {
    alive = false;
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
