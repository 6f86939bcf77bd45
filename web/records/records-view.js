// The progress view: first the answers a family asks (how often, when last,
// how well), then a summary in words, a chart of the share of right answers
// (and the levels finished) per session over the dates, and a table of the
// sessions, newest first. Several people at once (files chosen together, or a
// file of several) get an overview first, one row per person. The game's page
// loads this module only when "기록 보기" is pressed (openRecordsDialog);
// records.html shows it for the files the user picks (renderRecords).
import uplotCss from "uplot/dist/uPlot.min.css";

import viewCss from "./records-view.css";
import {
  chartPoints, createPeopleReader, dayName, daysText, lastText, oftenText, overviewRows, playFigures, recentAccuracy,
  skippedText, sortSessionsInSteps, summaryText, wellText,
} from "./records-core.js";
import { drawChart } from "./records-chart.js";
import { listenForFiles } from "./records-open.js";
import { notedSend, showKeeping } from "./records-keeping.js";
import { sendRecord } from "./records-share.js";
import { el, overviewTable, personLabel, sessionTable } from "./records-tables.js";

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

// Reads texts and files (Blobs) in steps, each through a people reader (a
// text is named `fileName`, a file by its own name); `progress(share)` is
// told how far it got in all of them (0..1), `alive()` false stops it.
// Resolves to the people read, [{ name, fileName, source, result, stopped }],
// each result's lists in time order, `stopped` set when its file could not be
// read to its end.
async function readInSteps(win, sources, { now, fileName }, progress, alive, pause) {
  const sizeOf = (s) => (typeof s === "string" ? s.length : (s && s.size) || 0);
  const total = sources.reduce((n, s) => n + sizeOf(s), 0) || 1;
  let done = 0;
  let started = win.performance.now();
  const due = async () => {
    if (win.performance.now() - started < STEP_MS) return;
    await pause();
    started = win.performance.now();
  };
  const people = [];
  for (const source of sources) {
    if (!alive()) break;
    const reader = createPeopleReader(typeof source === "string" ? fileName : (source && source.name) || "", now);
    let stopped = false;
    if (typeof source === "string") {
      for (let i = 0; i < source.length && alive(); i += TEXT_PIECE) {
        reader.push(source.slice(i, i + TEXT_PIECE));
        progress(Math.min(1, (done + Math.min(source.length, i + TEXT_PIECE)) / total));
        await due();
      }
    } else if (source && typeof source.stream === "function") {
      const decoder = new TextDecoder("utf-8");
      let bytes = 0;
      try {
        const stream = source.stream().getReader();
        for (;;) {
          if (!alive()) {
            stream.cancel().catch(() => {});
            break;
          }
          const { done: end, value } = await stream.read();
          if (end) break;
          // A browser hands a file over in pieces of a megabyte or more: fed on in
          // smaller ones, so that no step runs long.
          for (let at = 0; at < value.length && alive(); at += BYTE_PIECE) {
            const piece = value.subarray(at, at + BYTE_PIECE);
            bytes += piece.length;
            reader.push(decoder.decode(piece, { stream: true }));
            progress(Math.min(1, (done + bytes) / total));
            await due();
          }
        }
        reader.push(decoder.decode());
      } catch {
        stopped = true;
      }
    }
    done += sizeOf(source);
    for (const person of reader.finish()) {
      await sortSessionsInSteps(person.result, pause, STEP_MS);
      people.push({ ...person, source, stopped });
    }
  }
  return people;
}

// [SECTION] One person's view

// The answers first: how often, when last, the last 28 days as squares, how well.
function answers(doc, sessions, now) {
  const f = playFigures(sessions, now);
  const box = el(doc, "section", "rv-answers");
  box.setAttribute("aria-label", "한눈에 보기");
  box.appendChild(el(doc, "p", "rv-answer rv-often", oftenText(f)));
  box.appendChild(el(doc, "p", "rv-answer rv-last", lastText(f)));
  const strip = el(doc, "div", "rv-days");
  strip.setAttribute("role", "img");
  strip.setAttribute("aria-label", daysText(f));
  f.days.forEach((n, i) => {
    const square = el(doc, "span", n ? "rv-day is-played" : "rv-day");
    if (i === f.days.length - 1) square.classList.add("is-today");
    strip.appendChild(square);
  });
  box.appendChild(strip);
  const ends = el(doc, "div", "rv-days-ends");
  ends.setAttribute("aria-hidden", "true");
  ends.append(el(doc, "span", "", dayName(f.first, f.today)), el(doc, "span", "", "오늘"));
  box.appendChild(ends);
  box.appendChild(el(doc, "p", "rv-answer rv-well", wellText(recentAccuracy(sessions))));
  return box;
}

// The sums a long record takes a while for, each in a step of its own.
async function prepare(result, pause) {
  await pause();
  const summary = summaryText(result.sessions);
  await pause();
  const points = result.sessions.length ? chartPoints(result.sessions) : null;
  await pause();
  return { summary, points };
}

// Fills `container` with one person's view. `heading` (optional) is put first.
// Returns the function that takes it down.
function fillView(doc, container, person, { summary, points }, { now, heading }) {
  const { result, source } = person;
  const { sessions, clockRows } = result;
  const view = el(doc, "div", "rv-view");
  if (heading) view.appendChild(heading);
  if (sessions.length) {
    view.appendChild(answers(doc, sessions, now));
    view.appendChild(el(doc, "p", "rv-summary", summary));
  }
  let skipped = skippedText(result);
  if (person.stopped) skipped = `파일을 끝까지 읽지 못해, 읽은 데까지 보여 줍니다. ${skipped}`.trim();
  const note = el(doc, "p", "rv-skipped", skipped);
  note.setAttribute("role", "status");
  note.hidden = !skipped;
  view.appendChild(note);

  let takeDown = () => {};
  let box = null;
  if (sessions.length) {
    const figure = el(doc, "figure", "rv-figure");
    box = el(doc, "div", "rv-chart");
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
  if (sessions.length || clockRows.length) view.appendChild(sessionTable(doc, sessions, clockRows));
  if (!sessions.length) {
    const empty = result.recognised || !source || (typeof source !== "string" && source.size === 0);
    view.appendChild(el(doc, "p", "rv-empty", empty
      ? "아직 남은 기록이 없습니다. 한 판을 하고 나면 여기에 나옵니다."
      : "이 파일에서 읽을 수 있는 기록을 찾지 못했습니다."));
  }
  container.replaceChildren(view);
  if (box) {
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

// [SECTION] Several people

// The overview of several people; pressing one shows that person's view, with
// a button back to the overview. Returns the function that takes it down.
function fillOverview(doc, container, people, now) {
  const win = doc.defaultView;
  const view = el(doc, "div", "rv-view rv-people-view");
  let takeDown = () => {};
  let alive = true;
  const back = (index) => {
    takeDown();
    takeDown = () => {};
    container.replaceChildren(view);
    list.focus(index);
  };
  const open = async (row) => {
    const person = people[row.index];
    const pause = pauser(win);
    const prepared = await prepare(person.result, pause);
    pause.stop();
    if (!alive) return;
    takeDown();
    const heading = el(doc, "div", "rv-person");
    heading.appendChild(el(doc, "h2", "rv-person-name", `${personLabel(row)}의 기록`));
    const toList = el(doc, "button", "rv-button rv-back", "모두 보기");
    toList.type = "button";
    toList.addEventListener("click", () => back(row.index));
    heading.appendChild(toList);
    takeDown = fillView(doc, container, person, prepared, { now, heading });
    heading.scrollIntoView({ block: "start" });
    toList.focus({ preventScroll: true });
  };
  const list = overviewTable(doc, overviewRows(people, now), open);
  view.appendChild(list.element);
  container.replaceChildren(view);
  return () => {
    alive = false;
    takeDown();
  };
}

// [SECTION] The view

// Fills `container` with the view of the session file: its text (named
// `fileName`), a file (a File or Blob), or several files, read in steps with a
// progress line. One person gets that person's view; several, the overview.
// Returns a function that takes the view down again (and stops the reading).
// Never throws for any input.
export function renderRecords(container, source, { now = new Date(), fileName = "" } = {}) {
  const doc = container.ownerDocument;
  const win = doc.defaultView;
  addStyles(doc);
  const progress = el(doc, "p", "rv-progress", "기록을 읽는 중입니다…");
  progress.setAttribute("role", "status");
  container.replaceChildren(progress);
  let alive = true;
  let takeDown = () => {};
  const pause = pauser(win);
  const sources = Array.isArray(source) ? source : [source];
  readInSteps(win, sources, { now, fileName }, (share) => {
    progress.textContent = `기록을 읽는 중입니다… ${Math.floor(share * 100)}%`;
  }, () => alive, pause).then(async (people) => {
    if (people.length !== 1) return { people };
    return { people, prepared: await prepare(people[0].result, pause) };
  }).catch(() => ({ people: [] })).finally(() => pause.stop()).then(({ people, prepared }) => {
    if (!alive) return;
    if (people.length > 1) {
      takeDown = fillOverview(doc, container, people, now);
    } else {
      const person = people[0] || {
        source: null,
        result: { sessions: [], clockRows: [], skipped: 0, reasons: { unreadable: 0, impossible: 0, clock: 0, setBack: 0 } },
      };
      const heading = person.name ? el(doc, "h2", "rv-person-name", `${person.name}의 기록`) : null;
      takeDown = fillView(doc, container, person, prepared || { summary: "", points: null }, { now, heading });
    }
  });
  return () => {
    alive = false;
    takeDown();
    container.replaceChildren();
  };
}

// [SECTION] The page's dialog

const OWN_RECORD = "이 브라우저에서 한 게임 기록입니다.";

// The page's dialog over the menu. `text` is the session file as read from
// the browser's storage, `fileName` its name; `opener` gets the keyboard back
// when it closes. Files chosen or dropped here are shown instead, until
// "이 브라우저의 기록" brings the browser's own back.
export function openRecordsDialog({ text, fileName = "", opener, now } = {}) {
  const doc = (opener && opener.ownerDocument) || document;
  const win = doc.defaultView;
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

  const intro = el(doc, "p", "rv-intro", OWN_RECORD);
  const actions = el(doc, "div", "rv-actions");
  const send = el(doc, "button", "rv-button", "기록 보내기");
  send.type = "button";
  send.id = "rv-send";
  const input = el(doc, "input", "rv-file-input");
  input.type = "file";
  input.id = "rv-dialog-file";
  const pick = el(doc, "label", "rv-button rv-secondary", "기록 파일 고르기");
  pick.htmlFor = input.id;
  const own = el(doc, "button", "rv-button rv-secondary", "이 브라우저의 기록");
  own.type = "button";
  own.hidden = true;
  actions.append(send, input, pick, own);
  const said = el(doc, "p", "rv-said");
  said.setAttribute("role", "status");
  const hint = el(doc, "p", "rv-hint", "메신저로 받은 기록 파일은 ‘기록 파일 고르기’로 열거나 이 화면에 끌어다 놓으면 봅니다. 여러 사람의 파일은 한꺼번에 고르세요.");
  // Where this browser's record lives: whether it is kept, when it last left.
  const keeping = el(doc, "div", "rv-keeping");
  keeping.id = "rv-keeping";
  const tellKeeping = () => showKeeping(keeping, { win, now: now || new Date() });
  tellKeeping();
  inner.append(intro, actions, said, keeping, hint);
  const body = el(doc, "div", "rv-body");
  inner.appendChild(body);
  layer.appendChild(inner);

  // Nothing behind the dialog takes the keyboard or presses while it is up.
  const behind = Array.from(doc.body.children).filter((c) => c !== layer && !c.inert);
  behind.forEach((c) => { c.inert = true; });
  doc.body.appendChild(layer);
  let takeDown = renderRecords(body, text, { now, fileName });

  const show = (files) => {
    takeDown();
    intro.textContent = `고른 파일: ${files.map((f) => f.name).join(", ")}`;
    own.hidden = false;
    takeDown = renderRecords(body, files, { now });
  };
  listenForFiles({ input, zone: layer, onFiles: show });
  own.addEventListener("click", () => {
    takeDown();
    intro.textContent = OWN_RECORD;
    own.hidden = true;
    takeDown = renderRecords(body, text, { now, fileName });
    send.focus({ preventScroll: true });
  });
  send.addEventListener("click", () => {
    sendRecord({ name: fileName || "brelix_27_picture_naming_sessions.csv", data: text, win, now: now || new Date() })
      .then((r) => notedSend(win, r))
      .then((r) => {
        said.textContent = r.text;
        tellKeeping();
      });
  });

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
