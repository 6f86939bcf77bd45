// records.html: the progress view for the session files the user picks or
// drops, one or several (an overview then, one row per person). Browsers read a
// local file only when the user hands it over, so the page asks for it, and says
// where the game keeps it on this computer; where the browser can keep a chosen
// file, it offers the same file again at the next visit. Nothing leaves the
// computer. Served with the game (the bundle), it works without a network too.
import { recordPlaces } from "./records-core.js";
import { canKeepFiles, chooseFiles, filesOf, keepFiles, keptFiles, listenForFiles } from "./records-open.js";
import { addStyles, renderRecords } from "./records-view.js";

// Many times any real record (a row is about 90 bytes): refused, not read.
export const MAX_BYTES = 100 * 1024 * 1024;

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function path(text) {
  const p = el("p", "rv-path");
  p.appendChild(el("code", "", text));
  return p;
}

// Where the file is: this computer's system first, the others folded away.
function showPlaces(box) {
  const nav = window.navigator || {};
  const platform = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || "";
  const places = recordPlaces(nav.userAgent || "", platform, window.location.href);
  const place = (p, first) => {
    const part = el("div", "rv-place");
    part.appendChild(el(first ? "h2" : "h3", "rv-place-title", first
      ? `이 컴퓨터(${p.name})에서 기록 파일이 있는 곳`
      : `${p.name} 컴퓨터라면`));
    if (p.main) {
      part.appendChild(el("p", "", "게임 프로그램이 있는 폴더의 session_logs 폴더 안에 있습니다:"));
      part.appendChild(path(p.main));
    } else {
      part.appendChild(el("p", "", "게임 프로그램이 있는 폴더(이 기록 보기 파일이 있는 폴더)의 session_logs 폴더 안에 있습니다:"));
      part.appendChild(path(["session_logs", "brelix_27_picture_naming_sessions.csv"].join(p.system === "windows" ? "\\" : "/")));
    }
    part.appendChild(el("p", "", "그 폴더에 쓸 수 없었던 기록은 사용자 폴더의 여기에 있습니다:"));
    part.appendChild(path(p.fallback));
    return part;
  };
  const [mine, ...others] = places;
  // Served from a web address, the page is most often open on a phone, for a
  // file that came by messenger; the computers' folders are folded away.
  if (window.location.protocol !== "file:") {
    box.replaceChildren(el("p", "rv-received", "메신저나 메일로 받은 기록 파일은 먼저 이 기기에 저장해 두세요" +
      "(보통 ‘다운로드’ 폴더에 들어갑니다). 그다음 아래 ‘기록 파일 고르기’로 고르면 됩니다."));
    const computers = el("details", "rv-others");
    computers.appendChild(el("summary", "", "컴퓨터에서 한 게임의 기록 파일이 있는 곳"));
    places.forEach((p) => computers.appendChild(place(p, false)));
    box.appendChild(computers);
    return;
  }
  box.replaceChildren(place(mine, true));
  const more = el("details", "rv-others");
  more.appendChild(el("summary", "", "다른 컴퓨터에서 보고 있다면"));
  others.forEach((p) => more.appendChild(place(p, false)));
  box.appendChild(more);
}

// The files chosen last time, offered again where the browser can keep them.
function offerKept(again, line) {
  keptFiles(window).then((handles) => {
    again.hidden = !handles;
    line.hidden = !handles;
    again.kept = handles;
    if (handles) line.textContent = `지난번 파일: ${handles.map((h) => h.name).join(", ")}`;
  });
}

function start() {
  const input = document.getElementById("rv-file");
  const pick = document.getElementById("rv-pick");
  const name = document.getElementById("rv-file-name");
  const body = document.getElementById("rv-body");
  const where = document.getElementById("rv-where");
  const again = document.getElementById("rv-again");
  const keptLine = document.getElementById("rv-again-name");
  if (!input || !pick || !body) return;
  addStyles(document);
  if (where) showPlaces(where);
  let takeDown = () => {};

  const show = (files) => {
    const big = files.filter((f) => f.size > MAX_BYTES);
    const read = files.filter((f) => f.size <= MAX_BYTES);
    name.textContent = `고른 파일: ${files.map((f) => f.name).join(", ")}` +
      (big.length && read.length ? ` (100MB보다 커서 열지 않은 파일: ${big.map((f) => f.name).join(", ")})` : "");
    takeDown();
    if (!read.length) {
      takeDown = () => body.replaceChildren();
      const p = el("p", "rv-skipped", "파일이 100MB보다 커서 열지 않았습니다. 게임의 기록 파일" +
        "(brelix_27_picture_naming_sessions.csv)을 골라 주세요.");
      p.setAttribute("role", "status");
      body.replaceChildren(p);
      return;
    }
    takeDown = renderRecords(body, read.length === 1 ? read[0] : read);
  };

  const keep = (handles) => {
    if (handles && again) keepFiles(window, handles).then((kept) => kept && offerKept(again, keptLine));
  };
  listenForFiles({ input, zone: pick, onFiles: (files, handles) => {
    show(files);
    handles.then(keep);
  } });
  if (again && canKeepFiles(window)) {
    // The browser's own chooser instead of the input's: its files can be kept.
    let useInput = false;
    input.addEventListener("click", (e) => {
      if (useInput) return;
      e.preventDefault();
      chooseFiles(window).then(async (handles) => {
        if (!handles) return;
        show(await Promise.all(handles.map((h) => h.getFile())));
        keep(handles);
      }).catch(() => {
        useInput = true;
        name.textContent = "파일 고르는 창을 열지 못했습니다. ‘기록 파일 고르기’를 한 번 더 눌러 주세요.";
      });
    });
    again.addEventListener("click", async () => {
      if (!again.kept) return;
      const { files, problem } = await filesOf(again.kept);
      if (files) show(files);
      else name.textContent = problem;
    });
    offerKept(again, keptLine);
  }
  // A file dropped anywhere else would make the browser leave the page.
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => e.preventDefault());
  // Served from the game's bundle, the page is kept for use without a network, as the game is.
  if (/^https?:$/.test(window.location.protocol) && window.isSecureContext && navigator.serviceWorker) {
    window.addEventListener("load", () => navigator.serviceWorker.register("sw.js").catch(() => {}));
  }
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
