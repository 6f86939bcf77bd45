// Torivel's hosting page: the people who share one browser (a day-care centre's
// tablet), each with a record of their own.
// contract: see web/torivel-contract.js
//
// A care worker adds names under 사람 관리 (a small button below the menu's own,
// opening its own dialog). With no name, nothing changes: 시작하기 starts at once
// and every row goes to the unnamed record. Once a name exists, 시작하기 first asks
// "누가 하시나요?" and starts as the person pressed: the page names that person in
// Module.torivelPerson before it sends `start`, and platform_web_records.js fixes
// the session's person as the session opens (the suffix of its row's key).
//
// The list lives in localStorage ("torivel-people": each person's stable id, name,
// and whether they were removed; who played last), read afresh before every change
// so that two tabs never undo each other's edits; without localStorage it lives in
// memory for this visit. Names are shown as text only, and in file names with the
// characters a file system refuses replaced. A removed person keeps their rows
// (listed under "지운 사람") until the worker deletes those too.
//
// What the page uses of it (window.torivelPeople):
//   beforeStart(go)  true when it took the start over (it calls go() once a
//                    person is chosen); false when there is no name to ask for
//   download()       true when it offered the per-person files
//   records()        each person's rows: [{ id, name, removed, rows }], the
//                    unnamed record first (id ""), then the list's order
//   combined()       with names, { name, data } of everyone's file (a 이름
//                    column in front), which 기록 보기 shows as its overview
(function () {
  "use strict";

  var LIST_KEY = "torivel-people";
  var MAX_NAME = 20;
  var ID = /^p[0-9a-f]{8}$/;
  var FILE_BASE = "brelix_27_picture_naming_sessions";
  // The stray-press guard of torivel-input.js.
  var input = window.torivelInput || { arm: function () {} };
  var byId = function (id) { return document.getElementById(id); };
  var menu = byId("menu");

  // [SECTION] The list

  var held = null; // the list, when localStorage cannot keep it

  function emptyList() { return { people: [], last: "" }; }

  function cleanName(v) {
    // Control characters read as spaces; runs of spaces as one.
    // eslint-disable-next-line no-control-regex -- they are what it replaces
    return String(v == null ? "" : v).replace(/[\u0000-\u001f\u007f]/g, " ").replace(/\s+/g, " ").trim().normalize("NFC");
  }

  function parseList(text) {
    var out = emptyList();
    var data;
    try {
      data = JSON.parse(text);
    } catch (e) {
      return out;
    }
    if (!data || typeof data !== "object" || !Array.isArray(data.people)) return out;
    var seen = {};
    data.people.forEach(function (p) {
      if (!p || typeof p !== "object" || typeof p.id !== "string" || !ID.test(p.id) || seen[p.id]) return;
      var name = cleanName(p.name);
      if (!name) return;
      seen[p.id] = true;
      out.people.push({ id: p.id, name: Array.from(name).slice(0, MAX_NAME).join(""), removed: p.removed === true });
    });
    if (typeof data.last === "string" && seen[data.last]) out.last = data.last;
    return out;
  }

  function localStore() {
    try {
      return window.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  function readList() {
    if (held) return parseList(JSON.stringify(held));
    var ls = localStore();
    if (!ls) return emptyList();
    try {
      return parseList(ls.getItem(LIST_KEY) || "null");
    } catch (e) {
      return emptyList();
    }
  }

  // True when the list is kept for the next visit too.
  function writeList(list) {
    var ls = localStore();
    if (ls) {
      try {
        ls.setItem(LIST_KEY, JSON.stringify(list));
        held = null;
        return true;
      } catch (e) {
      }
    }
    held = list;
    return false;
  }

  // Changes the list as it stands now (another tab may have changed it).
  function edit(change) {
    var list = readList();
    var result = change(list);
    if (result === false) return { done: false, kept: true };
    var kept = writeList(list);
    renderAll();
    return { done: true, kept: kept, result: result };
  }

  function newId(list) {
    for (;;) {
      var id = "p" + Math.floor(Math.random() * 0x100000000).toString(16).padStart(8, "0");
      if (!list.people.some(function (p) { return p.id === id; })) return id;
    }
  }

  function sameName(a, b) { return a.toLocaleLowerCase() === b.toLocaleLowerCase(); }

  // Why a name cannot be used, or "".
  function refusal(name, list, self) {
    if (!name) return "이름을 적어 주세요.";
    if (Array.from(name).length > MAX_NAME) return "이름은 " + MAX_NAME + "자까지 쓸 수 있습니다.";
    var other = list.people.filter(function (p) { return p.id !== self && sameName(p.name, name); })[0];
    if (other) return other.removed ? "지운 사람 중에 같은 이름이 있습니다." : "이미 있는 이름입니다.";
    return "";
  }

  var active = function (list) { return list.people.filter(function (p) { return !p.removed; }); };

  function person(list, id) { return list.people.filter(function (p) { return p.id === id; })[0] || null; }

  // [SECTION] The rows of each person

  function allRows() {
    var M = window.Module;
    var got = M && typeof M.torivelRecordRows === "function" ? M.torivelRecordRows() : null;
    return got && Array.isArray(got.rows) ? got : { header: "", rows: [] };
  }

  function records() {
    var list = readList();
    var got = allRows();
    var byPerson = {};
    got.rows.forEach(function (r) { (byPerson[r.person] = byPerson[r.person] || []).push(r.row); });
    var out = [{ id: "", name: "", removed: false, rows: byPerson[""] || [] }];
    list.people.forEach(function (p) {
      out.push({ id: p.id, name: p.name, removed: p.removed, rows: byPerson[p.id] || [] });
    });
    // Rows of a person no longer in the list (it was lost, or deleted while a
    // session played): kept and shown with the removed.
    var n = 0;
    Object.keys(byPerson).forEach(function (id) {
      if (id && !person(list, id)) {
        n += 1;
        out.push({ id: id, name: "이름 모름 " + n, removed: true, rows: byPerson[id] });
      }
    });
    return out;
  }

  function countOf(id) {
    return allRows().rows.filter(function (r) { return r.person === id; }).length;
  }

  // A name as part of a file name: what a file system refuses, and the marks
  // that turn text around, become "_".
  function fileSafe(name) {
    // eslint-disable-next-line no-control-regex -- they are what it replaces
    var s = name.replace(/[\u0000-\u001f\u007f"*/:<>?\\|\u200b-\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g, "_")
      .replace(/^[\s.]+|[\s.]+$/g, "");
    if (!s || /^(con|prn|aux|nul|com[0-9]|lpt[0-9])$/i.test(s)) s = "_" + s;
    return s;
  }

  function fileName(name) { return FILE_BASE + (name ? "-" + fileSafe(name) : "") + ".csv"; }
  var COMBINED_FILE = FILE_BASE + "_모든사람.csv";

  // A name as a CSV field of the combined file: quoted where it needs it, and
  // never read as a formula.
  function csvName(name) {
    var v = /^[=+\-@]/.test(name) ? "'" + name : name;
    return /[",\r\n]/.test(v) ? "\"" + v.replace(/"/g, "\"\"") + "\"" : v;
  }

  function offer(name, text) {
    var blob = new Blob([text], { type: "text/csv;charset=utf-8" });
    var url = URL.createObjectURL(blob);
    var a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
    try {
      window.dispatchEvent(new CustomEvent("torivel-record-saved", { detail: "download" }));
    } catch (e) {
    }
  }

  // One person's file ({ name, data }), or null when they have no rows.
  function personFile(rec) {
    var got = allRows();
    if (!rec.rows.length || !got.header) return null;
    return { name: fileName(rec.name), data: got.header + "\r\n" + rec.rows.join("\r\n") + "\r\n" };
  }

  function offerFile(file) {
    if (!file) return false;
    offer(file.name, file.data);
    return true;
  }

  function offerPerson(rec) { return offerFile(personFile(rec)); }

  // Everyone's rows in one file, a 이름 column in front ("" for the unnamed).
  function combinedText() {
    var list = records();
    var names = {};
    list.forEach(function (r) { names[r.id] = r.name; });
    var got = allRows();
    if (!got.rows.length || !got.header) return "";
    var body = got.rows.map(function (r) { return csvName(names[r.person] || "") + "," + r.row; });
    return "이름," + got.header + "\r\n" + body.join("\r\n") + "\r\n";
  }

  function combinedFile() {
    var text = combinedText();
    return text ? { name: COMBINED_FILE, data: text } : null;
  }

  // Whether this browser's record is one of several people: names exist, or rows of a person.
  function named() {
    return readList().people.length > 0 || allRows().rows.some(function (r) { return r.person; });
  }

  // With names (or rows of a person), the record as 기록 보기 and 기록 보내기
  // take it: { name, data } of the combined file (data null without rows); else null.
  function combined() {
    if (!named()) return null;
    var text = combinedText();
    // The people taken off the list whose rows are kept: the overview lists them
    // under "지운 사람".
    var removed = records().filter(function (r) { return r.id && r.removed && r.rows.length; })
      .map(function (r) { return r.name; });
    return { name: COMBINED_FILE, data: text ? new TextEncoder().encode(text) : null, removed: removed };
  }

  // [SECTION] Dialogs of the page's own

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  }

  function button(cls, text, onClick) {
    var b = el("button", "button " + cls, text);
    b.type = "button";
    b.addEventListener("click", onClick);
    return b;
  }

  var openLayers = [];

  function layer(id, title) {
    var section = el("section", "layer people-layer");
    section.id = id;
    section.hidden = true;
    section.setAttribute("role", "dialog");
    section.setAttribute("aria-modal", "true");
    section.setAttribute("aria-labelledby", id + "-title");
    var inner = el("div", "people-inner");
    var h = el("h2", "", title);
    h.id = id + "-title";
    inner.appendChild(h);
    section.appendChild(inner);
    // A press on the blank part keeps the keyboard where it was.
    section.addEventListener("mousedown", function (e) {
      if (!(e.target instanceof Element) || !e.target.closest("button, input, label")) e.preventDefault();
    });
    document.body.appendChild(section);
    return { section: section, inner: inner };
  }

  function show(l, focus) {
    // The gesture that opened it must not press what now lies under the finger.
    input.arm();
    if (openLayers.indexOf(l) < 0) openLayers.push(l);
    l.section.hidden = false;
    menu.inert = true;
    openLayers.forEach(function (o) { o.section.inert = o !== l; });
    if (focus) focus.focus({ preventScroll: true });
  }

  function hide(l) {
    if (l.section.hidden) return;
    l.section.hidden = true;
    openLayers = openLayers.filter(function (o) { return o !== l; });
    var top = openLayers[openLayers.length - 1];
    if (top) {
      top.section.inert = false;
    } else {
      menu.inert = false;
    }
    var back = l.opener && l.opener.isConnected && !l.opener.closest("[hidden]") ? l.opener
      : top ? top.inner.querySelector("input, button:not([disabled])") : null;
    if (back) back.focus({ preventScroll: true });
  }

  // Esc closes the dialog on top (its question first, where one is asked).
  document.addEventListener("keydown", function (e) {
    var top = openLayers[openLayers.length - 1];
    if (!top || e.key !== "Escape") return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.repeat) return;
    if (top.escape) top.escape();
    else hide(top);
  }, true);

  // [SECTION] 누가 하시나요?

  var chooser = layer("chooser", "누가 하시나요?");
  var chooserNames = el("div", "chooser-names");
  chooserNames.setAttribute("role", "group");
  chooserNames.setAttribute("aria-labelledby", "chooser-title");
  var chooserBack = button("secondary chooser-back", "돌아가기", function () { hide(chooser); });
  chooser.inner.appendChild(chooserNames);
  chooser.inner.appendChild(chooserBack);
  var chooserGo = null;

  function choose(id) {
    if (chooser.section.hidden || !chooserGo) return;
    var go = chooserGo;
    chooserGo = null;
    var M = window.Module;
    if (M) M.torivelPerson = id;
    edit(function (list) {
      if (!person(list, id)) return false;
      list.last = id;
    });
    chooser.opener = null;
    hide(chooser);
    go();
  }

  function renderChooser() {
    var list = readList();
    chooserNames.textContent = "";
    active(list).forEach(function (p) {
      var b = button("secondary name", p.name, function () { choose(p.id); });
      b.dataset.person = p.id;
      chooserNames.appendChild(b);
    });
  }

  function beforeStart(go) {
    var list = readList();
    var M = window.Module;
    if (!active(list).length) {
      if (M) M.torivelPerson = "";
      return false;
    }
    chooserGo = go;
    chooser.opener = byId("start");
    renderChooser();
    show(chooser, chooserNames.firstElementChild);
    chooserNames.scrollTop = 0;
    return true;
  }

  // [SECTION] 사람 관리

  var people = layer("people", "사람 관리");
  people.inner.appendChild(el("p", "people-help", "이름을 넣으면 시작할 때 누가 하시는지 묻고, 기록을 사람마다 따로 남깁니다."));
  var addForm = el("form", "people-add");
  var addLabel = el("label", "", "새 이름");
  addLabel.htmlFor = "people-name";
  var addField = el("input", "people-field");
  addField.id = "people-name";
  addField.type = "text";
  addField.autocomplete = "off";
  addField.setAttribute("aria-describedby", "people-message");
  var addButton = el("button", "button primary", "넣기");
  addButton.type = "submit";
  var addMessage = el("p", "people-message");
  addMessage.id = "people-message";
  addMessage.setAttribute("role", "status");
  addMessage.setAttribute("aria-live", "polite");
  addForm.appendChild(addLabel);
  addForm.appendChild(addField);
  addForm.appendChild(addButton);
  addForm.appendChild(addMessage);
  people.inner.appendChild(addForm);
  var peopleList = el("ul", "people-list");
  people.inner.appendChild(peopleList);
  var removedTitle = el("h3", "people-removed-title", "지운 사람");
  var removedList = el("ul", "people-list removed");
  people.inner.appendChild(removedTitle);
  people.inner.appendChild(removedList);
  var peopleClose = button("secondary people-close", "닫기", function () { hide(people); });
  people.inner.appendChild(peopleClose);

  // A question inside 사람 관리 (remove, delete the rows): its own small layer.
  var ask = layer("people-ask", "");
  var askTitle = ask.inner.querySelector("h2");
  var askBody = el("p", "people-ask-body");
  var askButtons = el("div", "people-ask-buttons");
  ask.inner.appendChild(askBody);
  ask.inner.appendChild(askButtons);
  ask.section.setAttribute("role", "alertdialog");

  function question(title, body, choices, opener) {
    askTitle.textContent = title;
    askBody.textContent = body;
    askButtons.textContent = "";
    var first = null;
    choices.forEach(function (c) {
      var b = button(c.cls, c.text, function () {
        // (A download's own click must not meet the guard: it would be swallowed.)
        if (c.keep) {
          c.act(b);
          return;
        }
        input.arm();
        hide(ask);
        c.act();
      });
      if (c.disabled) b.disabled = true;
      askButtons.appendChild(b);
      if (!first && c.focus) first = b;
    });
    ask.opener = opener;
    show(ask, first || askButtons.lastElementChild);
  }

  function say(text) { addMessage.textContent = text; }

  addForm.addEventListener("submit", function (e) {
    e.preventDefault();
    var name = cleanName(addField.value);
    var done = edit(function (list) {
      var back = list.people.filter(function (p) { return p.removed && sameName(p.name, name); })[0];
      if (back) {
        back.removed = false;
        return "back";
      }
      var why = refusal(name, list, "");
      if (why) {
        say(why);
        return false;
      }
      list.people.push({ id: newId(list), name: name, removed: false });
      return "new";
    });
    if (!done.done) {
      addField.focus({ preventScroll: true });
      return;
    }
    addField.value = "";
    say((done.result === "back" ? "지운 사람을 기록과 함께 다시 넣었습니다: " : "넣었습니다: ") + name +
      (done.kept ? "" : " (이 브라우저에 이름을 저장하지 못해, 창을 닫으면 이름이 사라집니다)"));
    addField.focus({ preventScroll: true });
  });

  function sessions(n) { return n + "회"; }

  function renameRow(li, p) {
    li.textContent = "";
    var field = el("input", "people-field");
    field.type = "text";
    field.value = p.name;
    field.autocomplete = "off";
    field.setAttribute("aria-label", "바꿀 이름");
    var msg = el("p", "people-message");
    msg.setAttribute("role", "status");
    var form = el("form", "people-rename");
    var save = el("button", "button primary small", "저장");
    save.type = "submit";
    form.appendChild(field);
    form.appendChild(save);
    form.appendChild(button("secondary small", "취소", function () { renderPeople(); }));
    form.appendChild(msg);
    form.addEventListener("submit", function (e) {
      e.preventDefault();
      var name = cleanName(field.value);
      var done = edit(function (list) {
        var me = person(list, p.id);
        if (!me) return false;
        var why = refusal(name, list, p.id);
        if (why) {
          msg.textContent = why;
          return false;
        }
        me.name = name;
      });
      if (!done.done) {
        field.focus({ preventScroll: true });
        return;
      }
      renderPeople();
      var row = peopleList.querySelector("[data-person=\"" + p.id + "\"] button");
      if (row) row.focus({ preventScroll: true });
    });
    li.appendChild(form);
    field.focus({ preventScroll: true });
    field.select();
  }

  function askRemove(p, opener) {
    var n = countOf(p.id);
    question(p.name + " 님을 목록에서 지울까요?",
      "기록이 " + sessions(n) + " 있습니다. 기록은 지우지 않고 ‘지운 사람’에 남겨 둡니다. 먼저 기록을 내려받아 둘 수도 있습니다.",
      [
        { cls: "secondary", text: "기록 내려받기", keep: true, disabled: n === 0,
          act: function () { offerPerson(recordOf(p.id)); } },
        { cls: "primary", text: "지우기", act: function () {
          edit(function (list) {
            var me = person(list, p.id);
            if (!me) return false;
            me.removed = true;
          });
        } },
        { cls: "secondary", text: "취소", focus: true, act: function () {} },
      ], opener);
  }

  function askDelete(p, opener) {
    var n = countOf(p.id);
    question(p.name + " 님의 기록까지 지울까요?",
      "기록 " + sessions(n) + "을 이 브라우저에서 모두 지웁니다. 되돌릴 수 없습니다.",
      [
        { cls: "secondary", text: "기록 내려받기", keep: true, disabled: n === 0,
          act: function () { offerPerson(recordOf(p.id)); } },
        { cls: "primary danger", text: "기록까지 지우기", act: function () {
          var M = window.Module;
          var drop = M && typeof M.torivelDropRows === "function" ? M.torivelDropRows : function (id, done) { done(true); };
          drop(p.id, function (ok) {
            if (!ok) {
              say("기록을 지우지 못했습니다. 다시 해 보세요.");
              return;
            }
            edit(function (list) {
              list.people = list.people.filter(function (q) { return q.id !== p.id; });
              if (list.last === p.id) list.last = "";
            });
            say("기록을 지웠습니다.");
          });
        } },
        { cls: "secondary", text: "취소", focus: true, act: function () {} },
      ], opener);
  }

  function recordOf(id) { return records().filter(function (r) { return r.id === id; })[0] || { name: "", rows: [] }; }

  function personRow(rec) {
    var li = el("li", "people-row");
    li.dataset.person = rec.id;
    li.appendChild(el("span", "people-name", rec.name));
    li.appendChild(el("span", "people-count", sessions(rec.rows.length)));
    var tools = el("span", "people-tools");
    if (!rec.removed) {
      tools.appendChild(button("secondary small", "이름 바꾸기", function () { renameRow(li, rec); }));
      tools.appendChild(button("secondary small", "지우기", function (e) { askRemove(rec, e.currentTarget); }));
    } else {
      var dl = button("secondary small", "내려받기", function () { offerPerson(recordOf(rec.id)); });
      dl.disabled = !rec.rows.length;
      tools.appendChild(dl);
      tools.appendChild(button("secondary small", "기록까지 지우기", function (e) { askDelete(rec, e.currentTarget); }));
    }
    li.appendChild(tools);
    return li;
  }

  function renderPeople() {
    var all = records().slice(1);
    peopleList.textContent = "";
    removedList.textContent = "";
    all.forEach(function (rec) { (rec.removed ? removedList : peopleList).appendChild(personRow(rec)); });
    var none = !peopleList.children.length;
    if (none) peopleList.appendChild(el("li", "people-empty", "아직 넣은 이름이 없습니다. 이름이 없으면 지금처럼 바로 시작합니다."));
    removedTitle.hidden = !removedList.children.length;
    removedList.hidden = !removedList.children.length;
  }

  // [SECTION] 기록 내려받기

  var downloads = layer("downloads", "기록 내려받기");
  downloads.inner.appendChild(el("p", "people-help downloads-note",
    "한 사람에 한 파일씩 받습니다. ‘모든 사람 한 파일’에는 모두의 기록이 맨 앞의 이름 열과 함께 들어 있습니다."));
  var downloadList = el("ul", "people-list downloads-list");
  downloads.inner.appendChild(downloadList);
  var downloadStatus = el("p", "people-message");
  downloadStatus.setAttribute("role", "status");
  downloads.inner.appendChild(downloadStatus);
  downloads.inner.appendChild(button("secondary people-close", "닫기", function () { hide(downloads); }));

  // The files the download and the send offer, in their order: each person on the
  // list (who played last first when `lastFirst`), the removed with rows, the rows
  // before any name, and everyone's in one file.
  function fileEntries(lastFirst) {
    var all = records();
    var last = readList().last;
    var shown = all.slice(1).filter(function (r) { return !r.removed; });
    if (lastFirst) shown.sort(function (a, b) { return (b.id === last) - (a.id === last); });
    var entries = shown.map(function (r) {
      var first = lastFirst && r.id === last;
      return { label: r.name + (first ? " (지난번)" : ""), count: r.rows.length, file: function () { return personFile(r); },
        cls: first ? "last" : "", id: r.id };
    });
    all.filter(function (r) { return r.removed && r.rows.length; }).forEach(function (r) {
      entries.push({ label: r.name + " (지운 사람)", count: r.rows.length, file: function () { return personFile(r); },
        cls: "removed", id: r.id });
    });
    if (all[0].rows.length) {
      entries.push({ label: "이름 없이 한 기록", count: all[0].rows.length, file: function () { return personFile(all[0]); },
        cls: "unnamed" });
    }
    var total = all.reduce(function (n, r) { return n + r.rows.length; }, 0);
    entries.push({ label: "모든 사람 한 파일", count: total, file: combinedFile, cls: "combined" });
    return entries;
  }

  // Fills `list` with a row per file, each with one button that hands its file to `act`.
  function fillFiles(list, status, lastFirst, look, word, act) {
    list.textContent = "";
    status.textContent = "";
    fileEntries(lastFirst).forEach(function (e) {
      var li = el("li", "people-row" + (e.cls ? " " + e.cls : ""));
      if (e.id) li.dataset.person = e.id;
      li.appendChild(el("span", "people-name", e.label));
      li.appendChild(el("span", "people-count", sessions(e.count)));
      var b = button(look + " small", word, function () {
        var f = e.file();
        if (f) act(f, e.label);
      });
      b.disabled = !e.count;
      var tools = el("span", "people-tools");
      tools.appendChild(b);
      li.appendChild(tools);
      list.appendChild(li);
    });
  }

  // Opens `l` on its list of files when the record is one of several people.
  function offerFiles(l, openerId, fill) {
    if (!named()) return false;
    l.opener = byId(openerId);
    fill();
    var list = l.inner.querySelector(".people-list");
    show(l, list.querySelector("button:not([disabled])") || l.inner.querySelector(".people-close"));
    return true;
  }

  // With names (or rows of a person), the download offers a file per person.
  function download() {
    return offerFiles(downloads, "download", function () {
      fillFiles(downloadList, downloadStatus, false, "secondary", "내려받기", function (f, label) {
        offerFile(f);
        downloadStatus.textContent = "내려받았습니다: " + label;
      });
    });
  }

  // [SECTION] 기록 보내기
  // With names, the record goes one person's file at a time: the one who played
  // last comes first, the others below, each sent by its own press (a share
  // sheet opens only for a press).

  var sends = layer("sends", "누구의 기록을 보낼까요?");
  sends.inner.appendChild(el("p", "people-help sends-note", "지난번에 한 사람이 맨 위에 있습니다."));
  var sendList = el("ul", "people-list sends-list");
  sends.inner.appendChild(sendList);
  var sendStatus = el("p", "people-message");
  sendStatus.setAttribute("role", "status");
  sends.inner.appendChild(sendStatus);
  sends.inner.appendChild(button("secondary people-close", "닫기", function () { hide(sends); }));

  // With names (or rows of a person), 기록 보내기 asks whose file to send.
  function send() {
    return offerFiles(sends, "records-send", function () {
      fillFiles(sendList, sendStatus, true, "primary", "보내기", function (f) {
        var sender = window.torivelSendRecord;
        if (typeof sender !== "function") return;
        Promise.resolve(sender(f.name, f.data)).then(function (r) {
          sendStatus.textContent = (r && r.text) || "";
        }, function () {
          sendStatus.textContent = "";
        });
      });
    });
  }

  // [SECTION] On the menu

  var lastLine = el("p", "people-last");
  lastLine.id = "people-last";
  var actions = menu.querySelector(".menu-actions");
  actions.parentNode.insertBefore(lastLine, actions.nextSibling);
  var peopleOpen = button("secondary people-open", "사람 관리", function () {
    renderPeople();
    say("");
    addField.value = "";
    show(people, addField);
  });
  peopleOpen.id = "people-open";
  peopleOpen.setAttribute("aria-haspopup", "dialog");
  var recordsBlock = menu.querySelector(".records");
  recordsBlock.parentNode.insertBefore(peopleOpen, recordsBlock.nextSibling);
  people.opener = peopleOpen;

  function renderLast() {
    var list = readList();
    var p = list.last && person(list, list.last);
    var text = p && !p.removed ? "지난번: " + p.name : "";
    if (lastLine.textContent !== text) lastLine.textContent = text;
    lastLine.hidden = !text;
  }

  function renderAll() {
    renderLast();
    if (!people.section.hidden && ask.section.hidden && !people.inner.querySelector(".people-rename")) renderPeople();
    if (!chooser.section.hidden) renderChooser();
  }

  // Another tab changed the list.
  window.addEventListener("storage", function (e) {
    if (e && e.key === LIST_KEY) renderAll();
  });
  renderLast();

  /** @type {import("./torivel-contract.js").People} */
  window.torivelPeople = { beforeStart: beforeStart, download: download, send: send, records: records, combined: combined };
})();
