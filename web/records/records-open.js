// Opening record files: the file chooser (one file or several), files dropped
// on the page, and, where the browser can keep a chosen file (the File System
// Access API, with the file's handle kept in IndexedDB), the files chosen last
// time, read again as they are now.

// What the chooser offers: the game's CSV by its name and by the types phones
// give it. A phone that gives a received file no type still shows it among
// all files, and the reader never looks at the type.
export const ACCEPT = ".csv,text/csv,text/comma-separated-values,application/csv,application/vnd.ms-excel,text/plain";

// Calls onFiles(files, handles) for the files chosen with `input` or dropped on
// `zone` (`handles` resolves to their handles where the browser gives them, or null).
export function listenForFiles({ input, zone, onFiles }) {
  input.multiple = true;
  input.accept = ACCEPT;
  input.addEventListener("change", () => {
    const files = Array.from(input.files || []);
    // The same file chosen again (after the game added a row) is read again.
    input.value = "";
    if (files.length) onFiles(files, Promise.resolve(null));
  });
  zone.addEventListener("dragover", (e) => {
    e.preventDefault();
    zone.classList.add("is-over");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("is-over"));
  zone.addEventListener("drop", (e) => {
    e.preventDefault();
    zone.classList.remove("is-over");
    const data = e.dataTransfer;
    const files = Array.from((data && data.files) || []);
    if (!files.length) return;
    // A dropped file's handle can only be asked for during the drop itself.
    const items = Array.from((data && data.items) || []).filter((i) => i.kind === "file");
    const handles = items.length && items.every((i) => typeof i.getAsFileSystemHandle === "function")
      ? Promise.all(items.map((i) => i.getAsFileSystemHandle()))
        .then((list) => (list.every((h) => h && h.kind === "file") ? list : null), () => null)
      : Promise.resolve(null);
    onFiles(files, handles);
  });
}

// [SECTION] The files chosen last time

// A database of its own: the game's record store, served from the same address,
// keeps its rows in "torivel-records", and whichever of the two opened a shared
// one first would leave the other without its store.
const DB_NAME = "torivel-records-view";
const STORE = "chosen";
const KEY = "last";

// Whether this browser can keep a chosen file for the next visit.
export function canKeepFiles(win) {
  return typeof win.showOpenFilePicker === "function" && !!win.indexedDB;
}

// One step on the store: `use(store)` makes a request, whose result comes back.
function onStore(win, mode, use) {
  return new Promise((ok, fail) => {
    const open = win.indexedDB.open(DB_NAME, 1);
    open.onupgradeneeded = () => open.result.createObjectStore(STORE);
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const db = open.result;
      try {
        const tx = db.transaction(STORE, mode);
        const request = use(tx.objectStore(STORE));
        tx.oncomplete = () => {
          db.close();
          ok(request.result);
        };
        tx.onerror = tx.onabort = () => {
          db.close();
          fail(tx.error);
        };
      } catch (e) {
        db.close();
        fail(e);
      }
    };
  });
}

// Keeps the handles of the files just opened; never fails.
export function keepFiles(win, handles) {
  if (!handles || !handles.length || !win.indexedDB) return Promise.resolve(false);
  return onStore(win, "readwrite", (s) => s.put(handles, KEY)).then(() => true, () => false);
}

// The handles kept at the last visit, or null.
export function keptFiles(win) {
  if (!canKeepFiles(win)) return Promise.resolve(null);
  return onStore(win, "readonly", (s) => s.get(KEY))
    .then((list) => (Array.isArray(list) && list.length ? list : null), () => null);
}

// The browser's own chooser, whose files can be kept. Resolves to their handles,
// or null when the person closed it without choosing.
export async function chooseFiles(win) {
  try {
    return await win.showOpenFilePicker({
      multiple: true,
      types: [{ description: "토리벨 기록 파일 (CSV)", accept: { "text/csv": [".csv"] } }],
    });
  } catch (e) {
    if (e && e.name === "AbortError") return null;
    throw e;
  }
}

// The files behind kept handles as they are now (the game may have added rows
// since). Asks for leave to read them when the browser wants it asked; called
// from a press. Resolves to { files } or { problem } in words.
export async function filesOf(handles) {
  try {
    for (const h of handles) {
      let leave = await h.queryPermission({ mode: "read" });
      if (leave !== "granted") leave = await h.requestPermission({ mode: "read" });
      if (leave !== "granted") {
        return { problem: "파일을 읽어도 된다고 허락하지 않아서 열지 못했습니다. 다시 누르거나 파일을 새로 골라 주세요." };
      }
    }
    return { files: await Promise.all(handles.map((h) => h.getFile())) };
  } catch (e) {
    return {
      problem: e && e.name === "NotFoundError"
        ? "지난번 파일을 찾지 못했습니다. 옮기거나 지운 것 같으니, ‘기록 파일 고르기’로 다시 골라 주세요."
        : "지난번 파일을 열지 못했습니다. ‘기록 파일 고르기’로 다시 골라 주세요.",
    };
  }
}
