// "기록 보내기": a record file goes to someone elsewhere (a daughter on her own
// phone). Where the browser can share files, its share sheet opens with the file
// and one line ("토리벨 기록, 1월 2일까지"); elsewhere the file is downloaded and
// the page says where it went. Used by the menu (records-menu.js) and the view's
// dialog (records-view.js).
import { readRecords, shareLine } from "./records-core.js";

const NO_RECORD = "아직 저장된 기록이 없습니다. 한 판을 마치거나 메인으로 나가면 기록이 남습니다.";

function download(win, name, data, before = "") {
  const doc = win.document;
  const url = win.URL.createObjectURL(new win.Blob([data], { type: "text/csv;charset=utf-8" }));
  const a = doc.createElement("a");
  a.href = url;
  a.download = name;
  doc.body.appendChild(a);
  a.click();
  a.remove();
  win.setTimeout(() => win.URL.revokeObjectURL(url), 10000);
  return {
    how: "downloaded",
    text: `${before}기록 파일(${name})을 내려받았습니다. 이 기기의 ‘다운로드’ 폴더에 있으니, ` +
      "메신저나 메일에 그 파일을 붙여 보내세요.",
  };
}

// Sends the record file `name` holding `data` (its text, or its bytes). Call it
// straight from the press, before anything is awaited: a share sheet opens only
// for a press. Resolves to { how, text }: how "shared", "cancelled" (the person
// closed the share sheet: nothing is wrong), "downloaded" or "empty"; text, what
// the page says about it. Never rejects.
export function sendRecord({ name, data, win = window, now = new Date() }) {
  if (!data || !data.length) return Promise.resolve({ how: "empty", text: NO_RECORD });
  const nav = win.navigator;
  let file = null;
  let canShare = false;
  try {
    file = new win.File([data], name, { type: "text/csv" });
    canShare = typeof nav.share === "function" && typeof nav.canShare === "function" && nav.canShare({ files: [file] });
  } catch {
    canShare = false;
  }
  if (!canShare) return Promise.resolve(download(win, name, data));
  const text = typeof data === "string" ? data : new win.TextDecoder().decode(data);
  const line = shareLine(readRecords(text, now).sessions, now);
  let shared;
  try {
    shared = Promise.resolve(nav.share({ files: [file], text: line }));
  } catch (e) {
    shared = Promise.reject(e);
  }
  return shared.then(
    () => ({ how: "shared", text: "기록 파일을 보냈습니다." }),
    (e) => (e && e.name === "AbortError"
      ? { how: "cancelled", text: "보내지 않았습니다. 보내려면 ‘기록 보내기’를 다시 누르세요." }
      : download(win, name, data, "보내기 창을 열지 못해 ")),
  );
}
