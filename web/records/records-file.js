// records.html: the progress view for a session file the user picks or drops.
// Browsers read a local file only when the user hands it over, so the page asks
// for it; nothing leaves the computer.
import { addStyles, renderRecords } from "./records-view.js";

// Larger than any real record (a row is about 90 bytes): refused, not read.
const MAX_BYTES = 64 * 1024 * 1024;

function start() {
  const input = document.getElementById("rv-file");
  const pick = document.getElementById("rv-pick");
  const name = document.getElementById("rv-file-name");
  const body = document.getElementById("rv-body");
  if (!input || !pick || !body) return;
  addStyles(document);
  let takeDown = () => {};

  const show = async (file) => {
    if (!file) return;
    name.textContent = `고른 파일: ${file.name}`;
    takeDown();
    if (file.size > MAX_BYTES) {
      takeDown = () => body.replaceChildren();
      body.replaceChildren();
      const p = document.createElement("p");
      p.className = "rv-skipped";
      p.setAttribute("role", "status");
      p.textContent = "파일이 너무 커서 열지 않았습니다. 게임의 기록 파일을 골라 주세요.";
      body.appendChild(p);
      return;
    }
    let text = "";
    try {
      text = await file.text();
    } catch {
      text = "";
    }
    takeDown = renderRecords(body, text);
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
