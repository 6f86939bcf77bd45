// What the hosting page and the program share, in one place: the objects each
// side puts on window or Module for the other, the window events and the
// channel between tabs, and the state payload. No behaviour: the page does not
// load this file (it is not in the bundle); the sources name it in a comment
// line "contract: see web/torivel-contract.js", their JSDoc refers to its types
// (`import("./torivel-contract.js").GameUi`), and the tests import its lists.
// A name changed here changes on both sides, and tests/web/contract.test.mjs
// checks the lists against the sources.

// [SECTION] The page's objects for the program

/**
 * window.__vantleGameUi, set by torivel-page.js. The program looks it up anew
 * for every call (platform_web.cpp) and takes a throw as the page failing.
 * @typedef {object} GameUi
 * @property {() => (GameAction | null)} consumeAction The oldest queued press of
 *   the page's buttons, or null; at most a few wait.
 * @property {(json: string) => void} setState This frame's StatePayload as JSON text.
 * @property {() => void} focusCanvas The game acted on an action: the keyboard
 *   goes to the canvas (now, or once the payload lifts the layer over it).
 * @property {(wake: (() => void) | null) => void} setWake Before the program
 *   sleeps it hands over Module.torivelWake; the page calls it on every press and
 *   on a visibility change.
 */

/** @typedef {"start" | "next" | "menu"} GameAction */

/** The only actions the page queues, and what the program acts on. */
export const GAME_ACTIONS = Object.freeze(["start", "next", "menu"]);

/** The methods of window.__vantleGameUi. */
export const GAME_UI_METHODS = Object.freeze(["consumeAction", "setState", "focusCanvas", "setWake"]);

/**
 * window.__vantleCanvasMetrics, kept current by torivel-page.js; all in client
 * pixels. The program reads each field as a finite number or not at all.
 * @typedef {object} CanvasMetrics
 * @property {number} left The canvas's displayed box.
 * @property {number} top
 * @property {number} width
 * @property {number} height
 * @property {number} [clientX] The last pointer position (absent before the first).
 * @property {number} [clientY]
 * @property {number} viewportWidth window.innerWidth
 * @property {number} viewportHeight window.innerHeight
 */

/** The fields of window.__vantleCanvasMetrics, in the order the program reads them. */
export const CANVAS_METRICS_FIELDS = Object.freeze(["left", "top", "width", "height", "clientX", "clientY", "viewportWidth", "viewportHeight"]);

// [SECTION] Module: the program's object

/**
 * window.Module: made by torivel-page.js as { canvas }, given instantiateWasm and
 * onAbort by torivel-loader.js, then filled by the program. FS is the program's
 * file system (the page reads the session file from it).
 * @typedef {object} TorivelModule
 * @property {HTMLCanvasElement} canvas The game's canvas (the program finds it as "#canvas").
 * @property {{ readFile(path: string): Uint8Array }} [FS]
 * @property {string} [torivelSessionFile] The session CSV's path in FS (platform_web_records.js).
 * @property {StorageMode} [torivelStorage] How new rows are kept; a "torivel-storage" event on every change.
 * @property {boolean} [torivelPersisted] Whether the browser keeps the site's storage;
 *   absent where it cannot be asked. A "torivel-persisted" event tells it.
 * @property {string} [torivelPerson] Set by the page (torivel-people.js): the id of
 *   whoever plays ("p" and eight hex digits), or "" or absent for nobody named; a
 *   session takes it as it opens.
 * @property {() => RecordRows} [torivelRecordRows] Every known row with its person.
 * @property {(person: string, done?: (ok: boolean, count?: number) => void) => void} [torivelDropRows]
 *   Deletes one person's rows here, in the store and in the other tabs.
 * @property {number} [torivelLogSyncs] How many times rows reached the store (tests wait on it).
 * @property {PicturesState} [torivelPictures] The pictures' fetch; a "torivel-pictures" event on every change.
 * @property {() => void} [torivelRetryPictures] Starts the pictures' fetch again after "failed".
 * @property {() => void} [torivelWake] Wakes the sleeping main loop (handed to GameUi.setWake).
 */

/** @typedef {"indexeddb" | "local" | "memory"} StorageMode */
/** @typedef {"loading" | "ready" | "failed"} PicturesState */

/**
 * What Module.torivelRecordRows() gives: the CSV header, whether the stored rows
 * are loaded, and every row oldest first under its key.
 * @typedef {{ header: string, ready: boolean, rows: { key: string, person: string, row: string }[] }} RecordRows
 */

// Module.__torivelPictures, __torivelPresent and __torivelPoll are the program's
// own state between its EM_JS calls, not for the page.

/** The Module properties the page and the program share (besides canvas and FS). */
export const MODULE_PROPERTIES = Object.freeze([
  "torivelSessionFile", "torivelStorage", "torivelPersisted", "torivelPerson", "torivelRecordRows",
  "torivelDropRows", "torivelLogSyncs", "torivelPictures", "torivelRetryPictures", "torivelWake",
]);

// [SECTION] Page functions the program and the page's scripts use

/**
 * window.torivelPeople (torivel-people.js), for the page and the records menu.
 * Each of beforeStart, download and send returns false when the page has no
 * names, and the caller goes on as without them.
 * @typedef {object} People
 * @property {(go: () => void) => boolean} beforeStart Asks who plays, then calls go.
 * @property {() => boolean} download Offers a file per person.
 * @property {() => boolean} send Asks whose file to send.
 * @property {() => { id: string, name: string, removed: boolean, rows: string[] }[]} records
 *   Everyone's rows, the unnamed first.
 * @property {() => ({ name: string, data: (string | null) } | null)} combined
 *   Everyone's rows in one file with its 이름 column; null without names.
 */

/**
 * window.torivelSendRecord (records-menu.js): sends one record file; never rejects.
 * @typedef {(name: string, data: (string | Uint8Array)) => Promise<SendResult>} SendRecord
 */

/** @typedef {{ how: "shared" | "cancelled" | "downloaded" | "empty", text: string }} SendResult */

/**
 * window.__torivelLoadStallMs (tests only): how long a request may bring no byte
 * before the bounded fetch (torivel-fetch.js, in the loader and in the program's
 * pictures fetch) gives it up (15000 without).
 * @typedef {number} LoadStallMs
 */

// [SECTION] Window events

/**
 * The CustomEvents on window; `detail` as noted.
 *   "torivel-storage"       StorageMode  the program: Module.torivelStorage changed
 *   "torivel-persisted"     boolean      the program: Module.torivelPersisted is known
 *   "torivel-pictures"      PicturesState the program: Module.torivelPictures changed
 *   "torivel-record-saved"  "download"   the page: a record file was downloaded
 */
export const EVENTS = Object.freeze({
  storage: "torivel-storage",
  persisted: "torivel-persisted",
  pictures: "torivel-pictures",
  recordSaved: "torivel-record-saved",
});

// [SECTION] Between tabs

/**
 * The BroadcastChannel of the program's record store (platform_web_records.js),
 * open in every tab of the origin. Every message is one object with one of
 * these members.
 * @typedef {object} RecordsMessage
 * @property {Object<string, string>} [rows] Rows just stored, under their keys.
 * @property {string} [ask] A loading tab's id: which open sessions are still played?
 * @property {string} [claim] The answer: the id of a tab whose session is open.
 * @property {string} [drop] A person's id whose rows were deleted.
 */
export const RECORDS_CHANNEL = "torivel-records";

// [SECTION] The state payload

/**
 * What the page is to show this frame (web_dom_overlay.h's StatePayload), sent
 * as JSON text to GameUi.setState; every field is always present.
 * @typedef {object} StatePayload
 * @property {boolean} menuVisible The page's menu is up.
 * @property {boolean} hudVisible The top bar is up.
 * @property {boolean} modalVisible A dialog (a summary, the guide) is up.
 * @property {boolean} blockPointer The canvas takes no press.
 * @property {string[]} leftLines The top bar's left lines (단계, 문항).
 * @property {string[]} rightLines The top bar's right lines.
 * @property {string} centerLine The top bar's middle line.
 * @property {ContentBlock[]} contentBlocks The texts drawn over the canvas (the options).
 * @property {string} toastText The feedback after an answer, or "".
 * @property {string} modalKicker
 * @property {string} modalTitle
 * @property {string} modalBody
 * @property {string[]} modalLines
 * @property {string} primaryAction The dialog's first button's GameAction, or "".
 * @property {string} primaryLabel
 * @property {string} secondaryAction
 * @property {string} secondaryLabel
 */

/**
 * One text over the canvas, in canvas pixels (1440 × 900), with the engine's
 * optional styling (fontSize, fontWeight, lineHeight, paddingX, paddingY, color,
 * bgColor, borderColor as CSS colours, and the like).
 * @typedef {{ x: number, y: number, w: number, h: number, text: string } & Object<string, (number | string)>} ContentBlock
 */

/** StatePayload's fields, in the order of the JSON text. */
export const PAYLOAD_FIELDS = Object.freeze([
  "menuVisible", "hudVisible", "modalVisible", "blockPointer",
  "leftLines", "rightLines", "centerLine", "contentBlocks", "toastText",
  "modalKicker", "modalTitle", "modalBody", "modalLines",
  "primaryAction", "primaryLabel", "secondaryAction", "secondaryLabel",
]);
