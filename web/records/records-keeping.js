// Where this browser's record lives, told in plain words: whether the browser has
// agreed to keep it (navigator.storage.persisted) or may clear it, and when it
// was last saved outside the browser (the last download or send). On an iPhone or
// iPad, Safari clears a site's storage after seven days without a visit unless
// the game was added to the home screen; the menu then says so, with the two
// steps, until it is added. Used by the menu (records-menu.js) and the view's
// dialog (records-view.js).

// What was saved outside last: { at (ISO time), how ("send" or "download") }.
const SAVED_OUTSIDE = "torivel-saved-outside";
// The home-screen notice folded for this visit (a later visit shows it again).
const FOLDED = "torivel-home-notice-folded";

// The page says a record file left the browser: the game's own download fires
// "torivel-record-saved" on the window, the sender calls this.
export function noteSavedOutside(win, how, now = new Date()) {
  try {
    win.localStorage.setItem(SAVED_OUTSIDE, JSON.stringify({ at: now.toISOString(), how }));
  } catch {
    // No storage: there is nothing to tell next time.
  }
}

// This browser's record was sent (sendRecord's result): a share or its download
// saved it outside.
export function notedSend(win, result, now = new Date()) {
  if (result && result.how === "shared") noteSavedOutside(win, "send", now);
  else if (result && result.how === "downloaded") noteSavedOutside(win, "download", now);
  return result;
}

export function savedOutside(win) {
  try {
    const v = JSON.parse(win.localStorage.getItem(SAVED_OUTSIDE) || "null");
    const at = v && typeof v.at === "string" ? new Date(v.at) : null;
    if (!at || Number.isNaN(at.getTime())) return null;
    return { at, how: v.how === "send" ? "send" : "download" };
  } catch {
    return null;
  }
}

// Safari on an iPhone or iPad (iPadOS says it is a Mac, with a touch screen),
// opened as a page rather than from the home screen.
export function safariOutsideHomeScreen(nav) {
  try {
    const ua = String(nav.userAgent || "");
    const apple = /iPhone|iPad|iPod/.test(ua) || (/Macintosh/.test(ua) && nav.maxTouchPoints > 1);
    return apple && nav.standalone === false;
  } catch {
    return false;
  }
}

// true, false, or null where the browser cannot tell. Never rejects.
export function persisted(win) {
  let sm = null;
  try {
    sm = win.navigator.storage;
  } catch {
    sm = null;
  }
  if (!sm || typeof sm.persisted !== "function") return Promise.resolve(null);
  return Promise.resolve()
    .then(() => sm.persisted())
    .then((v) => v === true, () => null);
}

function dayText(at, now) {
  const day = `${at.getMonth() + 1}월 ${at.getDate()}일`;
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const then = new Date(at.getFullYear(), at.getMonth(), at.getDate());
  const days = Math.round((today - then) / 86400000);
  if (days === 0) return `${day} (오늘)`;
  if (days === 1) return `${day} (어제)`;
  return at.getFullYear() === now.getFullYear() ? day : `${at.getFullYear()}년 ${day}`;
}

// The lines 기록 보기 shows about this browser's record.
export function keepingLines({ kept, apple, saved, now = new Date() }) {
  const lines = [];
  if (apple) {
    lines.push("아이폰·아이패드의 사파리는 7일 동안 게임을 열지 않으면 기록을 지울 수 있습니다. " +
      "게임을 홈 화면에 추가하면 지우지 않습니다(공유 단추 → 홈 화면에 추가).");
  } else if (kept === true) {
    lines.push("이 브라우저는 기록을 지우지 않고 간직하기로 했습니다.");
  } else if (kept === false) {
    lines.push("이 브라우저는 저장 공간이 모자라면 기록을 지울 수도 있습니다. 가끔 ‘기록 보내기’로 기록을 밖에 남겨 두세요.");
  } else {
    lines.push("이 브라우저가 기록을 계속 간직할지는 알 수 없습니다. 가끔 ‘기록 보내기’로 기록을 밖에 남겨 두세요.");
  }
  lines.push(saved
    ? `마지막으로 밖에 남긴 날: ${dayText(saved.at, now)}, ${saved.how === "send" ? "기록 보내기" : "기록 내려받기"}`
    : "아직 기록을 브라우저 밖에 남긴 적이 없습니다.");
  return lines;
}

// Fills `box` with the lines for this browser, once the browser has said whether
// it keeps the record.
export function showKeeping(box, { win = window, now = new Date() } = {}) {
  const doc = box.ownerDocument;
  return persisted(win).then((kept) => {
    const lines = keepingLines({ kept, apple: safariOutsideHomeScreen(win.navigator), saved: savedOutside(win), now });
    box.replaceChildren(...lines.map((line) => {
      const p = doc.createElement("p");
      p.textContent = line;
      return p;
    }));
  });
}

// The menu's notice for Safari outside the home screen: shown until the game is
// added, folded away for this visit by its button, shown again on a later one.
export function homeScreenNotice(doc, win = window) {
  const box = doc.getElementById("home-notice");
  if (!box || !safariOutsideHomeScreen(win.navigator)) return;
  const fold = doc.getElementById("home-notice-fold");
  const unfold = doc.getElementById("home-notice-unfold");
  const folded = () => {
    try {
      return win.sessionStorage.getItem(FOLDED) === "1";
    } catch {
      return false;
    }
  };
  const show = () => {
    const f = folded();
    box.hidden = f;
    if (unfold) unfold.hidden = !f;
  };
  if (fold) {
    fold.addEventListener("click", () => {
      try {
        win.sessionStorage.setItem(FOLDED, "1");
      } catch {
        // Folded for as long as the page stays.
      }
      box.hidden = true;
      if (unfold) {
        unfold.hidden = false;
        unfold.focus({ preventScroll: true });
      }
    });
  }
  if (unfold) {
    unfold.addEventListener("click", () => {
      try {
        win.sessionStorage.removeItem(FOLDED);
      } catch {
        // Nothing was kept.
      }
      show();
      if (fold) fold.focus({ preventScroll: true });
    });
  }
  show();
}
