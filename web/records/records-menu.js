// The menu's records buttons, loaded with the page: "기록 보기" loads the
// progress view (and its chart code) only when pressed and shows it the session
// file this browser keeps; "기록 보내기" sends that file (records-share.js).
// What they say goes to the menu's line under them.
import { homeScreenNotice, notedSend, noteSavedOutside } from "./records-keeping.js";
import { sendRecord } from "./records-share.js";

const VIEW_URL = new URL("records-view.js", (document.currentScript && document.currentScript.src) || window.location.href).href;

// The record as the game keeps it in this browser: { name, data (bytes) }.
function record() {
  const M = window.Module;
  const path = M && M.torivelSessionFile;
  let data = null;
  try {
    if (path && M.FS) data = M.FS.readFile(path);
  } catch {
    // No file yet: nothing to show or send.
  }
  return { name: path ? String(path).split("/").pop() : "brelix_27_picture_naming_sessions.csv", data };
}

function say(text) {
  const status = document.getElementById("download-status");
  if (status) status.textContent = text;
}

// Why the view did not open, in words: only a file that did not come speaks of
// the connection; a server without it, or code this browser cannot run, is named.
function failure(error) {
  const cause = error && error.name ? `${error.name}: ${error.message}` : String(error);
  const broken = `기록 보기를 열지 못했습니다. 이 브라우저에서 기록 보기 프로그램을 실행하다 멈췄습니다(${cause}). 다른 브라우저로 열어 보세요.`;
  if (!(error instanceof TypeError)) return Promise.resolve(broken);
  return fetch(VIEW_URL, { cache: "no-store" }).then(
    (r) => (r.ok ? broken : `기록 보기를 열지 못했습니다. 게임을 올린 곳에 기록 보기 파일이 없습니다(서버 응답 ${r.status}).`),
    () => "기록 보기를 열지 못했습니다. 인터넷 연결을 확인하고 다시 눌러 주세요.",
  );
}

const openButton = document.getElementById("records-open");
let loading = null;
if (openButton) {
  openButton.addEventListener("click", () => {
    if (document.getElementById("records-view")) return;
    if (!loading) loading = import(VIEW_URL);
    loading.then((view) => {
      if (document.getElementById("records-view")) return;
      const { name, data } = record();
      view.openRecordsDialog({ text: data ? new TextDecoder().decode(data) : "", fileName: name, opener: openButton });
    }).catch((error) => {
      loading = null;
      return failure(error).then(say);
    });
  });
}

const sendButton = document.getElementById("records-send");
if (sendButton) {
  sendButton.addEventListener("click", () => {
    const { name, data } = record();
    sendRecord({ name, data }).then((r) => say(notedSend(window, r).text));
  });
}

// The game's own download saved the record outside the browser.
window.addEventListener("torivel-record-saved", () => noteSavedOutside(window, "download"));
homeScreenNotice(document);
