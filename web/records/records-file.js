// records.html: the progress view for a session file the user picks or drops.
// Browsers read a local file only when the user hands it over, so the page asks
// for it, and says where the game keeps it on this computer; nothing leaves the
// computer.
import { recordPlaces } from "./records-core.js";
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
  box.replaceChildren(place(mine, true));
  const more = el("details", "rv-others");
  more.appendChild(el("summary", "", "다른 컴퓨터에서 보고 있다면"));
  others.forEach((p) => more.appendChild(place(p, false)));
  box.appendChild(more);
}

function start() {
  const input = document.getElementById("rv-file");
  const pick = document.getElementById("rv-pick");
  const name = document.getElementById("rv-file-name");
  const body = document.getElementById("rv-body");
  const where = document.getElementById("rv-where");
  if (!input || !pick || !body) return;
  addStyles(document);
  if (where) showPlaces(where);
  let takeDown = () => {};

  const show = (file) => {
    if (!file) return;
    name.textContent = `고른 파일: ${file.name}`;
    takeDown();
    if (file.size > MAX_BYTES) {
      takeDown = () => body.replaceChildren();
      const p = el("p", "rv-skipped", "파일이 100MB보다 커서 열지 않았습니다. 게임의 기록 파일" +
        "(brelix_27_picture_naming_sessions.csv)을 골라 주세요.");
      p.setAttribute("role", "status");
      body.replaceChildren(p);
      return;
    }
    takeDown = renderRecords(body, file);
  };

  input.addEventListener("change", () => show(input.files && input.files[0]));
  pick.addEventListener("dragover", (e) => {
    e.preventDefault();
    pick.classList.add("is-over");
  });
  pick.addEventListener("dragleave", () => pick.classList.remove("is-over"));
  pick.addEventListener("drop", (e) => {
    e.preventDefault();
    pick.classList.remove("is-over");
    const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    show(file);
  });
  // A file dropped anywhere else would make the browser leave the page.
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => e.preventDefault());
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
