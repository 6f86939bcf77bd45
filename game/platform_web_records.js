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
// they live in memory for this visit. Module.torivelStorage tells which:
// "indexeddb", "local" or "memory".
var torivelRecords = (function () {
  "use strict";
  var DB_NAME = "torivel-records";
  var STORE = "rows";
  var JOURNAL = "torivel-row:";
  // What the earlier builds kept: the whole file in IDBFS, and a copy of it in
  // localStorage made while the page closed.
  var LEGACY_DB = "/session_logs";
  var LEGACY_COPY = "torivel-session-rows";
  var OPEN_TIMEOUT_MS = 4000;
  var CRLF = "\r\n";

  var st = {
    mode: "memory",
    db: null,
    file: "",
    header: "",
    rows: {},     // key -> row, every row this tab knows
    unsaved: [],  // keys not yet in IndexedDB
    known: 0,     // characters of the file already taken into rows
    busy: false,
    again: false,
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

  function journal() {
    var ls = storage();
    var out = {};
    if (!ls) return out;
    try {
      for (var i = 0; i < ls.length; i++) {
        var k = ls.key(i);
        if (k && k.indexOf(JOURNAL) === 0 && k !== JOURNAL + "probe") out[k.slice(JOURNAL.length)] = ls.getItem(k);
      }
    } catch (e) {
    }
    return out;
  }

  function dropJournal(keys) {
    var ls = storage();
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

  function newKey() {
    st.seq += 1;
    return String(Date.now()).padStart(15, "0") + "-" + st.tab + "-" + String(st.seq).padStart(6, "0");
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
    var list = idb && typeof idb.databases === "function" ? idb.databases() : null;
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
      Module["torivelStorage"] = mode;
      writeFile();
      begin();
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
    legacyRows(function (legacy) {
      openDb(function (db) {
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
        // Rows other tabs stored meanwhile join this tab's file too.
        Object.keys(all).forEach(function (k) { st.rows[k] = all[k]; });
        writeFile();
        counted();
      }
      // A failed write keeps its rows in the journal and for the next try.
      if (st.again) flush();
    });
  }

  // The game appended rows to its file: each gets its key, the journal and the store.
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
    fresh.forEach(function (row) {
      var k = newKey();
      st.rows[k] = row;
      if (ls) {
        try {
          ls.setItem(JOURNAL + k, row);
        } catch (e) {
        }
      }
      if (st.mode === "indexeddb") st.unsaved.push(k);
    });
    if (st.mode === "indexeddb") flush();
    else if (fresh.length) counted();
  }

  // Another tab may have finished sessions while this one was hidden.
  function refresh() {
    if (st.mode === "indexeddb" && !st.busy) {
      store(st.db, {}, function (all) {
        if (!all) return;
        Object.keys(all).forEach(function (k) { st.rows[k] = all[k]; });
        writeFile();
      });
    } else if (st.mode === "local") {
      var kept = journal();
      Object.keys(kept).forEach(function (k) { st.rows[k] = kept[k]; });
      writeFile();
    }
  }
  if (typeof document !== "undefined") {
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "visible") refresh();
    });
  }

  return { load: load, saved: saved, refresh: refresh };
})();
