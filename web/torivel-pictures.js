// Torivel's hosting page: the pictures. The program fetches them after its first
// frame and holds the menu's start until they are in (Module.torivelPictures, and
// a "torivel-pictures" event on every change). A start pressed before then waits;
// this script says so under the start button, and when the pictures could not be
// fetched it says that too and offers "다시 시도".
// contract: see web/torivel-contract.js
(function () {
  "use strict";

  var start = document.getElementById("start");
  if (!start) return;

  var note = document.createElement("p");
  note.id = "pictures-status";
  note.setAttribute("role", "status");
  note.setAttribute("aria-live", "polite");
  note.hidden = true;
  var retry = document.createElement("button");
  retry.type = "button";
  retry.id = "pictures-retry";
  retry.className = "button secondary";
  retry.textContent = "다시 시도";
  retry.hidden = true;
  // Under the start button, or under the row of buttons it stands in.
  var anchor = (start.parentElement && start.parentElement.classList.contains("menu-actions")) ? start.parentElement : start;
  anchor.insertAdjacentElement("afterend", note);
  note.insertAdjacentElement("afterend", retry);

  var asked = false;  // a start is waiting for the pictures

  function state() {
    var M = window.Module;
    return M ? M.torivelPictures : undefined;
  }

  function show() {
    var s = state();
    if (s === "ready") {
      asked = false;
      note.hidden = true;
      retry.hidden = true;
      start.removeAttribute("aria-busy");
      return;
    }
    if (s === "failed") {
      note.textContent = "그림을 불러오지 못했습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.";
      note.hidden = false;
      var hadFocus = document.activeElement === start || document.activeElement === retry;
      retry.hidden = false;
      start.removeAttribute("aria-busy");
      if (asked || hadFocus) retry.focus({ preventScroll: true });
      return;
    }
    retry.hidden = true;
    if (asked) {
      note.textContent = "그림을 불러오는 중입니다. 잠시만 기다려 주세요.";
      note.hidden = false;
      start.setAttribute("aria-busy", "true");
    } else {
      note.hidden = true;
    }
  }

  start.addEventListener("click", function () {
    if (state() === "ready") return;
    asked = true;
    show();
  });
  retry.addEventListener("click", function () {
    var M = window.Module;
    asked = true;
    if (M && typeof M.torivelRetryPictures === "function") M.torivelRetryPictures();
    show();
    start.focus({ preventScroll: true });
  });
  window.addEventListener("torivel-pictures", show);
})();
