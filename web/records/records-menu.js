// The menu's "기록 보기" button: loads the progress view (and its chart code)
// only when pressed, and shows it the session file this browser keeps.
(function () {
  "use strict";
  var button = document.getElementById("records-open");
  if (!button) return;
  var loading = null;

  function sessionText() {
    var M = window.Module;
    try {
      var path = M && M.torivelSessionFile;
      if (path && M.FS) return M.FS.readFile(path, { encoding: "utf8" });
    } catch (e) {
      // No file yet: the view says there is no record.
    }
    return "";
  }

  function say(text) {
    var status = document.getElementById("download-status");
    if (status) status.textContent = text;
  }

  button.addEventListener("click", function () {
    if (document.getElementById("records-view")) return;
    if (!loading) loading = import("./records-view.js");
    loading.then(function (view) {
      if (!document.getElementById("records-view")) view.openRecordsDialog({ text: sessionText(), opener: button });
    }, function () {
      loading = null;
      say("기록 보기를 열지 못했습니다. 인터넷 연결을 확인하고 다시 눌러 주세요.");
    });
  });
})();
