// The browser build's session record (linked with --pre-js, so it shares the
// program's scope and its FS). The game appends rows to its CSV file in memory;
// this keeps them in the browser.
//
// Every row is stored under a key of its own (time, tab, count), so a tab only
// ever adds rows and never writes another tab's: two tabs cannot overwrite each
// other, and putting the same row twice under its key keeps it once. A new row
// goes at once to localStorage (a journal that survives a tab closed mid-write),
// then to IndexedDB; a load moves whatever the journal still holds into
// IndexedDB. Without IndexedDB the rows stay in localStorage, and without either
// they live in memory for this visit. Rows already stored are read whichever
// way this visit keeps its own. Module.torivelStorage tells the page how new
// rows are kept: "indexeddb", "local", or "memory", which it also becomes as
// soon as a row could not be stored (a "torivel-storage" event on the window
// says so). Each stored row is told to the other tabs, so a tab that stays in
// view offers every stored row.
//
// A session still open is kept too, as the row it would leave if it stopped now
// ("torivel-open:" entries in localStorage, renewed at its start, after each answer
// and whenever the page is hidden, frozen or put in the back/forward cache). That
// is a journal entry, not a row: the session's own finish takes its key, and the
// entry goes. A page ended without warning (a phone ending a background tab, a
// crash) never finishes its session; a later visit finds the entry, and when no
// open tab answers for it, keeps it as that session's row, under the same key, so
// that the session's real finish, should its tab come back after all, replaces it.
// Leaving the page is not the end of a session: only a page unloaded for good
// (pagehide that does not persist) finishes it. Once a row is stored the browser is
// asked to keep the site's storage (navigator.storage.persist), once a visit.
//
// Whose a row is: the page names the person who plays in Module.torivelPerson
// (an id from torivel-people.js, or nothing) before it starts a session. The
// session takes that person when it opens, as the suffix of its key ("-p" and
// eight hex digits), and its row keeps it however it ends (finished, adopted
// after a crash); a later rename or another tab's choice cannot move it. Keys
// without the suffix are the unnamed record, and everything earlier builds kept.
// Module.torivelRecordRows() gives the page every known row with its person,
// and Module.torivelDropRows(person, done) deletes one person's rows everywhere.
// contract: see web/torivel-contract.js
// torivelRecords is called by platform_web.cpp's EM_JS functions (load, saved, openRow).
/* exported torivelRecords */
var torivelRecords = (function () {
  "use strict";
  var DB_NAME = "torivel-records";
  var STORE = "rows";
  var JOURNAL = "torivel-row:";
  var OPEN = "torivel-open:";
  // How long a loading tab waits for the open tabs to claim their sessions.
  var CLAIM_MS = 400;
  // What the earlier builds kept: the whole file in IDBFS, and a copy of it in
  // localStorage made while the page closed.
  var LEGACY_DB = "/session_logs";
  var LEGACY_COPY = "torivel-session-rows";
  var OPEN_TIMEOUT_MS = 4000;
  var CRLF = "\r\n";
  var CHANNEL = "torivel-records";
  var KEY = /^[0-9]{15}-[0-9a-f]{8}-[0-9]{6}(-p[0-9a-f]{8})?$/;
  var PERSON = /^p[0-9a-f]{8}$/;

  var st = {
    mode: "memory",
    db: null,
    file: "",
    header: "",
    ready: false,
    rows: {},     // key -> row, every row this tab knows
    heard: {},    // rows other tabs stored while this one was loading
    unsaved: [],  // keys not yet in IndexedDB
    bare: {},     // keys of unsaved rows that are not in the journal either
    lost: {},     // keys of rows that could not be stored anywhere
    known: 0,     // characters of the file already taken into rows
    busy: false,
    again: false,
    open: null,   // this tab's open session: { key, row }
    asked: false, // navigator.storage.persist() asked this visit
    seq: 0,
    tab: Math.floor(Math.random() * 0x100000000).toString(16).padStart(8, "0"),
  };

  // localStorage when it takes a write, else null; tried once a visit.
  var probed;
  function storage() {
    if (probed !== undefined) return probed;
    try {
      var ls = window.localStorage;
      var probe = JOURNAL + "probe";
      ls.setItem(probe, "1");
      ls.removeItem(probe);
      probed = ls;
    } catch (e) {
      probed = null;
    }
    return probed;
  }

  // localStorage for reading and removing, which still work when it takes no write.
  function readable() {
    try {
      return window.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  function journal(prefix) {
    prefix = prefix || JOURNAL;
    var ls = readable();
    var out = {};
    if (!ls) return out;
    try {
      for (var i = 0; i < ls.length; i++) {
        var k = ls.key(i);
        if (k && k.indexOf(prefix) === 0 && k !== JOURNAL + "probe") out[k.slice(prefix.length)] = ls.getItem(k);
      }
    } catch (e) {
    }
    return out;
  }

  function forget(name) {
    var ls = readable();
    if (!ls) return;
    try {
      ls.removeItem(name);
    } catch (e) {
    }
  }

  function dropJournal(keys) {
    var ls = readable();
    if (!ls) return;
    keys.forEach(function (k) {
      try {
        ls.removeItem(JOURNAL + k);
      } catch (e) {
      }
    });
  }

  function lines(text) {
    return String(text || "").split(CRLF).filter(function (l) { return l && l !== st.header; });
  }

  // The person the page says plays now, or "" for the unnamed record.
  function player() {
    var id = Module["torivelPerson"];
    return typeof id === "string" && PERSON.test(id) ? id : "";
  }

  // The person a row's key names, or "".
  function personOf(k) {
    var m = /-(p[0-9a-f]{8})$/.exec(k);
    return m ? m[1] : "";
  }

  function newKey(person) {
    st.seq += 1;
    var k = String(Date.now()).padStart(15, "0") + "-" + st.tab + "-" + String(st.seq).padStart(6, "0");
    return person ? k + "-" + person : k;
  }

  // The file in memory: the header and every known row, oldest first.
  function writeFile() {
    var keys = Object.keys(st.rows).sort();
    var text = keys.length ? st.header + CRLF + keys.map(function (k) { return st.rows[k]; }).join(CRLF) + CRLF : "";
    try {
      if (text) {
        FS.writeFile(st.file, text);
      } else if (FS.analyzePath(st.file).exists) {
        FS.unlink(st.file);
      }
    } catch (e) {
    }
    st.known = text.length;
  }

  function counted() {
    Module["torivelLogSyncs"] = (Module["torivelLogSyncs"] || 0) + 1;
  }

  // What the page tells of the record: a row that could not be stored puts this
  // visit in memory mode.
  function tell() {
    var mode = Object.keys(st.lost).length ? "memory" : st.mode;
    if (Module["torivelStorage"] === mode) return;
    Module["torivelStorage"] = mode;
    try {
      window.dispatchEvent(new CustomEvent("torivel-storage", { detail: mode }));
    } catch (e) {
    }
  }

  // [SECTION] The other tabs
  // A stored row is posted to the other tabs of this origin under its key; a row
  // heard and one read from the store are the same row under the same key.
  var channel = null;
  try {
    if (typeof BroadcastChannel === "function") channel = new BroadcastChannel(CHANNEL);
  } catch (e) {
    channel = null;
  }

  function tellTabs(keys) {
    if (!channel || !keys.length) return;
    var rows = {};
    keys.forEach(function (k) { rows[k] = st.rows[k]; });
    try {
      channel.postMessage({ rows: rows });
    } catch (e) {
    }
  }

  function isRow(k, row) {
    return KEY.test(k) && typeof row === "string" && row !== "" && row !== st.header && !/[\r\n]/.test(row);
  }

  function heard(rows) {
    if (!rows || typeof rows !== "object") return;
    var fresh = false;
    Object.keys(rows).forEach(function (k) {
      var row = rows[k];
      if (!isRow(k, row)) return;
      if (st.ready) {
        if (st.rows[k] !== row) fresh = true;
        st.rows[k] = row;
      } else {
        st.heard[k] = row;
      }
    });
    if (fresh) writeFile();
  }

  if (channel) {
    channel.onmessage = function (e) {
      var d = e && e.data;
      if (!d || typeof d !== "object") return;
      // A loading tab asks which open sessions are still played; this one's is.
      if (typeof d.ask === "string" && d.ask !== st.tab && st.open) {
        try {
          channel.postMessage({ claim: st.tab });
        } catch (err) {
        }
      }
      if (typeof d.claim === "string" && st.claims) st.claims[d.claim] = true;
      if (typeof d.drop === "string" && PERSON.test(d.drop)) dropHere(d.drop);
      heard(d.rows);
    };
  }
  // Browsers without BroadcastChannel still see the other tabs' journal writes.
  if (typeof window !== "undefined" && window.addEventListener) {
    window.addEventListener("storage", function (e) {
      var k = e && typeof e.key === "string" ? e.key : "";
      if (k.indexOf(JOURNAL) !== 0 || e.newValue === null) return;
      var one = {};
      one[k.slice(JOURNAL.length)] = e.newValue;
      heard(one);
    });
  }

  // The rows of the earlier builds' file, in their order, under fixed keys
  // that sort before every newer row; loading them again keeps them once.
  function legacyRows(then) {
    var rows = [];
    var add = function (text) {
      var have = {};
      rows.forEach(function (r) { have[r] = (have[r] || 0) + 1; });
      lines(text).forEach(function (r) {
        if (have[r]) have[r] -= 1;
        else rows.push(r);
      });
    };
    var finish = function () {
      try {
        add(window.localStorage.getItem(LEGACY_COPY));
      } catch (e) {
      }
      var out = {};
      rows.forEach(function (r, i) { out["000000000000000-legacy-" + String(i).padStart(6, "0")] = r; });
      then(out);
    };
    var idb = window.indexedDB;
    var list = early.list;
    if (!list) return finish();
    list.then(function (dbs) {
      if (!dbs.some(function (d) { return d.name === LEGACY_DB; })) return finish();
      var req = idb.open(LEGACY_DB);
      req.onerror = finish;
      req.onsuccess = function () {
        var db = req.result;
        try {
          var get = db.transaction("FILE_DATA", "readonly").objectStore("FILE_DATA").get(st.file);
          get.onsuccess = function () {
            var v = get.result;
            if (v && v.contents) add(new TextDecoder().decode(v.contents));
            db.close();
            finish();
          };
          get.onerror = function () {
            db.close();
            finish();
          };
        } catch (e) {
          db.close();
          finish();
        }
      };
    }, finish);
  }

  function openDb(then) {
    var done = false;
    var once = function (db) {
      if (done) {
        if (db) db.close();
        return;
      }
      done = true;
      then(db);
    };
    var req;
    try {
      req = window.indexedDB.open(DB_NAME, 1);
    } catch (e) {
      return once(null);
    }
    req.onupgradeneeded = function () { req.result.createObjectStore(STORE); };
    req.onsuccess = function () { once(req.result); };
    req.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
      once(null);
    };
    req.onblocked = function () { once(null); };
    setTimeout(function () { once(null); }, OPEN_TIMEOUT_MS);
  }

  // The program's first frame waits for the record (load below), and the record
  // waits for IndexedDB: the database is opened, and the list of databases asked
  // for, as soon as this script runs, while the wasm still downloads; the load
  // takes what they bring (an open that hangs still ends at OPEN_TIMEOUT_MS).
  var early = { list: null, db: null };
  function settleOnce(fn) {
    var settled = false;
    var value;
    var waiting = null;
    fn(function (v) {
      settled = true;
      value = v;
      if (waiting) waiting(v);
    });
    return function (then) {
      if (settled) then(value);
      else waiting = then;
    };
  }
  function startEarly() {
    var idb;
    try {
      idb = window.indexedDB;
    } catch (e) {
      idb = null;
    }
    if (!idb) return;
    try {
      early.list = typeof idb.databases === "function" ? idb.databases() : null;
      if (early.list) early.list.catch(function () {});
    } catch (e) {
      early.list = null;
    }
    early.db = settleOnce(openDb);
  }

  // Puts rows into IndexedDB and reads every row back, in one transaction.
  function store(db, rows, then) {
    var all = {};
    var tx;
    try {
      tx = db.transaction(STORE, "readwrite");
      var os = tx.objectStore(STORE);
      Object.keys(rows).forEach(function (k) { os.put(rows[k], k); });
      var cur = os.openCursor();
      cur.onsuccess = function () {
        var c = cur.result;
        if (!c) return;
        if (typeof c.value === "string") all[String(c.key)] = c.value;
        c.continue();
      };
    } catch (e) {
      return then(null);
    }
    tx.oncomplete = function () { then(all); };
    tx.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
    };
    tx.onabort = function () { then(null); };
  }

  function load(dir, file, header, begin) {
    st.file = file;
    st.header = header;
    Module["torivelSessionFile"] = file;
    Module["torivelLogSyncs"] = 0;
    try {
      FS.mkdirTree(dir);
    } catch (e) {
    }
    var start = function (mode) {
      st.mode = mode;
      st.ready = true;
      Object.keys(st.heard).forEach(function (k) { st.rows[k] = st.heard[k]; });
      st.heard = {};
      tell();
      writeFile();
      begin();
      adopt();
      askToKeep();
    };
    var fallback = function (legacy) {
      var rows = journal();
      Object.keys(legacy).forEach(function (k) { rows[k] = legacy[k]; });
      st.rows = rows;
      start(storage() ? "local" : "memory");
    };
    var idb;
    try {
      idb = window.indexedDB;
    } catch (e) {
      idb = null;
    }
    if (!idb) return legacyRows(fallback);
    var opened = early.db || settleOnce(openDb);
    early.db = null;
    legacyRows(function (legacy) {
      opened(function (db) {
        if (!db) return fallback(legacy);
        var kept = journal();
        var put = {};
        Object.keys(legacy).forEach(function (k) { put[k] = legacy[k]; });
        Object.keys(kept).forEach(function (k) { put[k] = kept[k]; });
        store(db, put, function (all) {
          if (!all) {
            db.close();
            return fallback(legacy);
          }
          dropJournal(Object.keys(kept));
          st.db = db;
          st.rows = all;
          start("indexeddb");
        });
      });
    });
  }

  function flush() {
    if (st.mode !== "indexeddb" || !st.unsaved.length) return;
    if (st.busy) {
      st.again = true;
      return;
    }
    st.busy = true;
    st.again = false;
    var keys = st.unsaved.slice();
    var rows = {};
    keys.forEach(function (k) { rows[k] = st.rows[k]; });
    store(st.db, rows, function (all) {
      st.busy = false;
      if (all) {
        st.unsaved = st.unsaved.filter(function (k) { return keys.indexOf(k) < 0; });
        dropJournal(keys);
        // A session's entry goes once its row is stored (saved() lets it go
        // earlier when the journal took the row).
        keys.forEach(function (k) { forget(OPEN + k); });
        var first = keys.filter(function (k) { return st.bare[k]; });
        keys.forEach(function (k) {
          delete st.bare[k];
          delete st.lost[k];
        });
        tellTabs(first);
        // Rows other tabs stored meanwhile join this tab's file too.
        Object.keys(all).forEach(function (k) { st.rows[k] = all[k]; });
        writeFile();
        counted();
      } else {
        // A failed write keeps its rows in the journal and for the next try; a row
        // that is in neither store is lost until then, and the page says so.
        keys.forEach(function (k) {
          if (st.bare[k]) st.lost[k] = true;
        });
      }
      tell();
      if (st.again) flush();
    });
  }

  // A row under its key: in the journal at once, then in the store. True when
  // the journal took it.
  function keep(k, row, ls) {
    st.rows[k] = row;
    var journaled = false;
    if (ls) {
      try {
        ls.setItem(JOURNAL + k, row);
        journaled = true;
      } catch (e) {
      }
    }
    if (st.mode === "indexeddb") {
      st.unsaved.push(k);
      if (!journaled) st.bare[k] = true;
    } else if (st.mode === "local" && !journaled) {
      st.lost[k] = true;
    }
    return journaled;
  }

  // The game appended rows to its file: each gets its key, the journal and the
  // store. The row of the session that was open takes the key of its entry.
  function saved() {
    var text;
    try {
      text = FS.readFile(st.file, { encoding: "utf8" });
    } catch (e) {
      return;
    }
    var fresh = text.length >= st.known ? lines(text.slice(st.known)) : lines(text);
    st.known = text.length;
    var ls = st.mode === "memory" ? null : storage();
    var kept = [];
    fresh.forEach(function (row) {
      var k;
      var entry = st.open;
      if (entry) {
        k = entry.key;
        st.open = null;
      } else {
        k = newKey(player());
      }
      var journaled = keep(k, row, ls);
      if (journaled) kept.push(k);
      // The row is kept before its entry goes: a tab closed in between leaves
      // both under one key, and the row is what stays.
      if (entry && journaled) forget(OPEN + k);
    });
    if (fresh.length) {
      rowsKept(kept);
    } else {
      tell();
      if (st.mode === "indexeddb") flush();
    }
  }

  // New rows are kept (saved() and adopt()): the other tabs hear of those in the
  // journal, the page of how they are kept, the store gets them, the browser is asked.
  function rowsKept(journaled) {
    tellTabs(journaled);
    tell();
    if (st.mode === "indexeddb") flush();
    else counted();
    askToKeep();
  }

  // The open session, as the row it would leave if it stopped now.
  function openRow(row) {
    if (!row || /[\r\n]/.test(row)) return;
    if (!st.open) st.open = { key: newKey(player()), row: "" };
    st.open.row = row;
    if (st.mode === "memory") return;
    var ls = storage();
    if (!ls) return;
    try {
      ls.setItem(OPEN + st.open.key, row);
    } catch (e) {
    }
  }

  // Renews the open session's entry (its end time and duration) from the game.
  function keepOpen() {
    if (!st.open || typeof _torivel_session_keep !== "function") return;
    try {
      _torivel_session_keep();
    } catch (e) {
    }
  }

  // Sessions that other tabs left open: those no open tab claims within CLAIM_MS
  // belong to pages that were ended without warning, and each stays as its row.
  function adopt() {
    var open = journal(OPEN);
    var keys = Object.keys(open).filter(function (k) {
      return isRow(k, open[k]) && k.split("-")[1] !== st.tab;
    });
    if (!keys.length) return;
    var claimed = {};
    var settle = function () {
      var ls = st.mode === "memory" ? null : storage();
      var kept = [];
      var taken = keys.filter(function (k) { return !claimed[k.split("-")[1]]; });
      taken.forEach(function (k) {
        // A row stored under the key already is the session's own finish.
        if (st.rows[k] === undefined && keep(k, open[k], ls)) kept.push(k);
        forget(OPEN + k);
      });
      if (!taken.length) return;
      writeFile();
      rowsKept(kept);
    };
    if (!channel) return settle();
    st.claims = claimed;
    try {
      channel.postMessage({ ask: st.tab });
    } catch (e) {
      return settle();
    }
    setTimeout(function () {
      st.claims = null;
      settle();
    }, CLAIM_MS);
  }

  // Asks the browser to keep the site's storage rather than clear it under
  // pressure or after a week without a visit; once a visit, and only while it is
  // not granted. Module.torivelPersisted tells the page: true, false, or absent
  // where the browser cannot be asked.
  function askToKeep() {
    if (st.asked || !Object.keys(st.rows).length) return;
    st.asked = true;
    var sm;
    try {
      sm = navigator.storage;
    } catch (e) {
      sm = null;
    }
    if (!sm || typeof sm.persist !== "function") return;
    var told = function (granted) {
      Module["torivelPersisted"] = granted === true;
      try {
        window.dispatchEvent(new CustomEvent("torivel-persisted", { detail: granted === true }));
      } catch (e) {
      }
    };
    var ask = function () {
      return Promise.resolve().then(function () { return sm.persist(); });
    };
    Promise.resolve()
      .then(function () { return typeof sm.persisted === "function" ? sm.persisted() : false; })
      .then(function (already) { return already === true ? true : ask(); })
      .then(told, function () { told(false); });
  }

  // Another tab may have finished sessions while this one was hidden.
  function refresh() {
    if (!st.ready) return;
    if (st.mode === "indexeddb") {
      if (st.busy) return;
      store(st.db, {}, function (all) {
        if (!all) return;
        Object.keys(all).forEach(function (k) { st.rows[k] = all[k]; });
        writeFile();
      });
    } else {
      var kept = journal();
      Object.keys(kept).forEach(function (k) { st.rows[k] = kept[k]; });
      writeFile();
    }
  }
  if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "visible") refresh();
      else keepOpen();
    });
    // Chromium freezes background pages and may discard them without a word.
    document.addEventListener("freeze", keepOpen);
  }
  if (typeof window !== "undefined" && window.addEventListener) {
    // A page that may come back from the back/forward cache keeps its session open;
    // one unloaded for good finishes it.
    window.addEventListener("pagehide", function (e) {
      if (e && e.persisted) {
        keepOpen();
        return;
      }
      if (typeof _torivel_page_ending === "function") {
        try {
          _torivel_page_ending();
        } catch (err) {
        }
      }
    });
  }

  // [SECTION] Each person's rows, for the page

  // Every row this tab knows, oldest first: { key, person, row }.
  function rowsOf() {
    return Object.keys(st.rows).sort().map(function (k) {
      return { key: k, person: personOf(k), row: st.rows[k] };
    });
  }

  // Forgets one person's rows in this tab's memory and file.
  function dropHere(person) {
    var keys = Object.keys(st.rows).filter(function (k) { return personOf(k) === person; });
    var heardKeys = Object.keys(st.heard).filter(function (k) { return personOf(k) === person; });
    heardKeys.forEach(function (k) { delete st.heard[k]; });
    if (!keys.length) return keys;
    keys.forEach(function (k) {
      delete st.rows[k];
      delete st.bare[k];
      delete st.lost[k];
    });
    st.unsaved = st.unsaved.filter(function (k) { return personOf(k) !== person; });
    if (st.ready) writeFile();
    tell();
    return keys;
  }

  // Deletes one person's rows: from this tab, the journal, the sessions left open
  // as that person, the store and the other tabs. done(true) once the store holds
  // none of them; done(false) when it could not be told, and the rows come back
  // on the next visit.
  function dropRows(person, done) {
    done = typeof done === "function" ? done : function () {};
    if (typeof person !== "string" || !PERSON.test(person)) return done(false);
    var keys = dropHere(person);
    var suffix = "-" + person;
    [JOURNAL, OPEN].forEach(function (prefix) {
      Object.keys(journal(prefix)).forEach(function (k) {
        if (k.slice(-suffix.length) === suffix) forget(prefix + k);
      });
    });
    if (channel) {
      try {
        channel.postMessage({ drop: person });
      } catch (e) {
      }
    }
    if (st.mode !== "indexeddb" || !st.db) return done(true);
    var tx;
    try {
      tx = st.db.transaction(STORE, "readwrite");
      var os = tx.objectStore(STORE);
      var cur = os.openCursor();
      cur.onsuccess = function () {
        var c = cur.result;
        if (!c) return;
        if (personOf(String(c.key)) === person) c.delete();
        c.continue();
      };
    } catch (e) {
      return done(false);
    }
    tx.oncomplete = function () { done(true, keys.length); };
    tx.onerror = function (e) {
      if (e && e.preventDefault) e.preventDefault();
    };
    tx.onabort = function () { done(false); };
  }

  Module["torivelRecordRows"] = function () { return { header: st.header, ready: st.ready, rows: rowsOf() }; };
  Module["torivelDropRows"] = dropRows;

  if (typeof window !== "undefined") startEarly();

  return { load: load, saved: saved, refresh: refresh, openRow: openRow };
})();
