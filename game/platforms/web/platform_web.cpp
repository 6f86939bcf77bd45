// Browser platform, one of the three fillings of platform.h.
// Does: the browser's capabilities (web_capabilities.h), the pictures fetched after
// the first frame into "/assets/icons" (platform_web_pictures.js), the hosting page
// through EM_JS shims over platform_web_page.js, the session record kept in the
// browser's storage, the present of changed rows only, and the browser entry with
// its main loop.
// Does not: decide what the page shows (web_dom_overlay.cpp builds the payload), or
// handle signals, system fonts or a per-user folder (there are none).
#include <SDL.h>
#include <SDL_image.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game.h"
#include "page_host.h"
#include "picture_pack.h"
#include "platform.h"
#include "platform_utils.h"
#include "web_capabilities.h"
#include "web_dom_overlay.h"

// [SECTION] Page calls
// platform_web_page.js (linked as a pre-js) looks the page object up anew on every
// call and catches whatever the page throws; these are its thin shims.
// Results: 1 done, 0 no object, -1 the page threw or the member is not callable.

// The EM_JS bodies are JavaScript, which clang-format would mangle (=== to == =).
// clang-format off
EM_JS(int, torivel_page_has_ui, (), { return torivelPage.has(); });

// The value's kind: 0 undefined, 1 null, 2 boolean, 3 number, 4 string, 5 other;
// -1 when the page threw. Numbers and booleans go to *number, text forms to *text
// (malloc'd, freed by the caller).
EM_JS(int, torivel_page_consume_action, (double* number, char** text), {
    var got = {};
    var done = torivelPage.call("consumeAction", [], got);
    if (done !== 1) return done;
    var action = torivelPage.actionOf(got.value);
    if (action.number !== null) HEAPF64[number >> 3] = action.number;
    if (action.text !== null) HEAP32[text >> 2] = allocateUTF8(action.text);
    return action.kind;
});

EM_JS(int, torivel_page_focus_canvas, (), { return torivelPage.call("focusCanvas", []); });

EM_JS(int, torivel_page_set_state, (const char* json), {
    return torivelPage.call("setState", [UTF8ToString(json)]);
});

// Fills out[0..7] with left, top, width, height, clientX, clientY, viewportWidth,
// viewportHeight; bit i of the result tells that field i is a finite number.
// -1 when the page has no metrics object.
EM_JS(int, torivel_page_canvas_metrics, (double* out), {
    var m;
    try {
        m = window.__vantleCanvasMetrics;
    } catch (e) {
        return -1;
    }
    if (m === undefined || m === null) return -1;
    var names = ["left", "top", "width", "height", "clientX", "clientY", "viewportWidth", "viewportHeight"];
    var mask = 0;
    for (var i = 0; i < names.length; i++) {
        var v;
        try {
            v = m[names[i]];
        } catch (e) {
            v = undefined;
        }
        if (typeof v === "number" && isFinite(v)) {
            HEAPF64[(out >> 3) + i] = v;
            mask |= 1 << i;
        }
    }
    return mask;
});

// SDL and the browser's event calls find the canvas as "#canvas"; the page names
// it only as Module.canvas, whatever its id.
EM_JS(void, torivel_page_canvas_target, (), {
    try {
        var canvas = Module["canvas"];
        if (canvas && typeof specialHTMLTargets !== "undefined") specialHTMLTargets["#canvas"] = canvas;
    } catch (e) {
    }
});
// clang-format on

namespace {

class EmPageHost final : public PageHost {
public:
    bool has_game_ui() override { return torivel_page_has_ui() == 1; }

    PageValue consume_action() override {
        double number = 0.0;
        char* text = nullptr;
        const int kind = torivel_page_consume_action(&number, &text);
        PageValue value;
        if (text) {
            value.text = text;
            std::free(text);
        }
        if (kind < 0) throw PageError("consumeAction failed");
        value.kind = static_cast<PageValue::Kind>(kind);
        value.number = number;
        value.boolean = kind == 2 && number != 0.0;
        return value;
    }

    void focus_canvas() override {
        if (torivel_page_focus_canvas() < 0) throw PageError("focusCanvas failed");
    }

    void set_state(const std::string& json) override {
        if (torivel_page_set_state(json.c_str()) < 0) throw PageError("setState failed");
    }

    std::optional<CanvasMetrics> canvas_metrics() override {
        double v[8] = {};
        const int mask = torivel_page_canvas_metrics(v);
        if (mask < 0) return std::nullopt;
        CanvasMetrics m;
        std::optional<double>* fields[8] = {&m.left,    &m.top,     &m.width,         &m.height,
                                            &m.clientX, &m.clientY, &m.viewportWidth, &m.viewportHeight};
        for (int i = 0; i < 8; ++i)
            if (mask & (1 << i)) *fields[i] = v[i];
        return m;
    }
};

}  // namespace

// [SECTION] Session record in the browser's storage
// platform_web_records.js (linked as a pre-js) loads the stored rows into the
// session file before the first frame and stores every row the game appends.
// Module.torivelLogSyncs counts the rows' arrivals in the store (the tests wait on it).

// clang-format off
EM_JS(void, torivel_logs_mount_and_load, (const char* dir, const char* csv, const char* header), {
    torivelRecords.load(UTF8ToString(dir), UTF8ToString(csv), UTF8ToString(header), function() { _torivel_web_begin(); });
});

EM_JS(void, torivel_logs_save, (), { torivelRecords.saved(); });

EM_JS(void, torivel_logs_open_row, (const char* row), { torivelRecords.openRow(UTF8ToString(row)); });
// clang-format on

// [SECTION] The pictures
// The first frame needs no picture, so the pictures come after it, in one file
// (torivel-pictures.data, see picture_pack.h) that platform_web_pictures.js (linked
// as a pre-js) fetches, with its bound on a stalled request, its three tries and
// its states for the page (Module.torivelPictures, Module.torivelRetryPictures());
// torivel_pictures_arrived checks it and writes it into the file system. Until then
// the menu holds its start (BrowserOverlay).

// clang-format off
EM_JS(void, torivel_pictures_fetch, (), { torivelPictures.fetch(); });
// clang-format on

namespace platform {

std::string identifier() { return "emscripten"; }

const Capabilities& capabilities() { return WEB_CAPABILITIES; }

// The pictures (assets/icons) are written under the root of Emscripten's file system.
std::filesystem::path program_dir() { return "/"; }

std::optional<SystemFont> find_system_font(const std::string&) { return std::nullopt; }

PageHost* page() {
    static EmPageHost host;
    return &host;
}

void session_rows_written() { torivel_logs_save(); }

void session_open_row(const std::string& row) { torivel_logs_open_row(row.c_str()); }

// The page ends the program; there are no signals or display connection to watch.
void install_exit_handlers(void (*)()) {}
bool quit_requested() { return false; }
void window_opened(SDL_Window*) {}

// The browser's SDL_image decodes PNG itself and prints nothing.
SDL_Surface* load_png(SDL_RWops* source) { return IMG_LoadPNG_RW(source); }

// The session folder already lives in the browser's own storage.
std::filesystem::path user_data_dir() { return {}; }

void prepare_process() {}

}  // namespace platform

// [SECTION] Presenting the frame
// SDL's own present converts and copies the whole 1440 x 900 surface to the canvas
// every frame, most of a frame's time, while most frames show what the last one
// showed. The link wraps SDL_UpdateWindowSurface (-Wl,--wrap, cmake/Web.cmake): the
// rows that changed since the last present are found and only they are put on the
// canvas, straight from the surface's memory; an unchanged frame costs one compare.

// Puts rows [y0, y1) of the w x h RGBA pixels at `pixels` (pitch w * 4) on the
// canvas. 0 done, -1 no usable canvas.
// clang-format off
EM_JS(int, torivel_canvas_put, (const void* pixels, int w, int h, int y0, int y1), {
    var canvas = Module["canvas"];
    if (!canvas) return -1;
    var st = Module["__torivelPresent"];
    if (!st || st.canvas !== canvas || st.buffer !== HEAPU8.buffer || st.pixels !== pixels || st.w !== w || st.h !== h) {
        var ctx = canvas.getContext("2d", {alpha : false});
        if (!ctx) return -1;
        if (canvas.width !== w) canvas.width = w;
        if (canvas.height !== h) canvas.height = h;
        var view = new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4);
        st = Module["__torivelPresent"] = {
            canvas : canvas,
            ctx : ctx,
            buffer : HEAPU8.buffer,
            pixels : pixels,
            w : w,
            h : h,
            image : new ImageData(view, w, h)
        };
    }
    st.ctx.putImageData(st.image, 0, 0, 0, y0, w, y1 - y0);
    return 0;
});
// clang-format on

extern "C" int __real_SDL_UpdateWindowSurface(SDL_Window* window);

namespace {

std::vector<std::uint64_t> g_shown;  // the surface as last put on the canvas
bool g_shown_valid = false;

// Eight words per test: one branch per 64 bytes keeps the compare of an unchanged
// frame well under a millisecond.
bool row_equal(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
    std::size_t i = 0;
    for (; i + 8 <= words; i += 8) {
        const std::uint64_t d = (a[i] ^ b[i]) | (a[i + 1] ^ b[i + 1]) | (a[i + 2] ^ b[i + 2]) | (a[i + 3] ^ b[i + 3]) |
                                (a[i + 4] ^ b[i + 4]) | (a[i + 5] ^ b[i + 5]) | (a[i + 6] ^ b[i + 6]) |
                                (a[i + 7] ^ b[i + 7]);
        if (d != 0) return false;
    }
    for (; i < words; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

extern "C" int __wrap_SDL_UpdateWindowSurface(SDL_Window* window) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    // The canvas takes R, G, B, A bytes: the surface must lay its pixels out so.
    if (!s || !s->pixels || s->format->BytesPerPixel != 4 || s->format->Rmask != 0x000000ffu ||
        s->format->Gmask != 0x0000ff00u || s->format->Bmask != 0x00ff0000u || s->pitch != s->w * 4 ||
        (s->pitch % 8) != 0 || SDL_MUSTLOCK(s))
        return __real_SDL_UpdateWindowSurface(window);
    const std::size_t words = std::size_t(s->pitch) / 8;
    const std::size_t rows = std::size_t(s->h);
    const auto* now = static_cast<const std::uint64_t*>(s->pixels);
    if (g_shown.size() != words * rows) {
        g_shown.assign(words * rows, 0);
        g_shown_valid = false;
    }
    std::size_t y0 = 0, y1 = rows;
    if (g_shown_valid) {
        while (y0 < rows && row_equal(now + y0 * words, g_shown.data() + y0 * words, words)) ++y0;
        if (y0 == rows) return 0;  // nothing changed
        while (y1 > y0 && row_equal(now + (y1 - 1) * words, g_shown.data() + (y1 - 1) * words, words)) --y1;
    }
    // Kept as drawn, for the next compare; then the band's fourth byte (unused by the
    // window surface's format, 0 as drawn) is made opaque for the canvas.
    std::copy(now + y0 * words, now + y1 * words, g_shown.data() + y0 * words);
    auto* band = static_cast<std::uint64_t*>(s->pixels);
    for (std::size_t i = y0 * words; i < y1 * words; ++i) band[i] |= 0xff000000ff000000ull;
    if (torivel_canvas_put(s->pixels, s->w, s->h, int(y0), int(y1)) != 0) {
        g_shown_valid = false;
        return __real_SDL_UpdateWindowSurface(window);
    }
    g_shown_valid = true;
    return 0;
}

// [SECTION] Sleeping while nothing changes
// A frame that changed nothing while no timer runs (the menu, the guide, a summary,
// a question waiting for its answer) would be followed by frames just like it: the
// main loop is paused, and no animation frame is asked for, until something that
// matters arrives. SDL's event handlers keep running meanwhile and every event they
// queue wakes the loop (the event watch below); so do the pictures arriving and
// Module.torivelWake(). Before sleeping the program hands that wake call to the page
// (the UI object's optional setWake(fn)), which calls it when it queues an action or
// its view changes. A page whose UI object has no setWake is looked at a few times a
// second instead, so that its actions are still taken.

// 1 when the page took the wake call, 0 when it has no setWake (or it threw).
// clang-format off
EM_JS(int, torivel_page_offer_wake, (), {
    return torivelPage.call("setWake", [Module["torivelWake"]]) === 1 ? 1 : 0;
});

EM_JS(void, torivel_wake_export, (), {
    Module["torivelWake"] = function() { _torivel_wake(); };
});

EM_JS(void, torivel_poll_arm, (int ms), {
    clearTimeout(Module["__torivelPoll"]);
    Module["__torivelPoll"] = setTimeout(function() { _torivel_wake(); }, ms);
});

EM_JS(void, torivel_poll_disarm, (), { clearTimeout(Module["__torivelPoll"]); });
// clang-format on

namespace {

// How often a page that cannot wake the program is looked at while it sleeps.
constexpr int SLEEP_POLL_MS = 250;
bool g_sleeping = false;

void sleep_loop() {
    emscripten_pause_main_loop();
    g_sleeping = true;
    if (torivel_page_offer_wake() != 1) torivel_poll_arm(SLEEP_POLL_MS);
}

void wake_loop() {
    if (!g_sleeping) return;
    g_sleeping = false;
    torivel_poll_disarm();
    emscripten_resume_main_loop();
}

}  // namespace

// [SECTION] Browser entry
// emscripten_set_main_loop calls one frame per animation frame; frames run at most
// FPS times a second, so a faster display skips the calls in between.

namespace {

std::unique_ptr<Game> g_game;
bool g_pictures_asked = false;
double g_next_due = 0.0;
double g_frame_count = 0.0, g_frame_ms_total = 0.0, g_frame_ms_max = 0.0, g_sleeps = 0.0;

void end_run() {
    g_sleeping = false;
    torivel_poll_disarm();
    emscripten_cancel_main_loop();
    web_dom_overlay::finish_web_run(g_game);
}

void frame() {
    const double frame_ms = 1000.0 / FPS;
    const double now = emscripten_get_now();
    // 2 ms of slack keeps a 60 Hz display's jitter from dropping frames.
    if (g_next_due != 0.0 && now < g_next_due - 2.0) return;
    g_next_due = (g_next_due == 0.0 || now - g_next_due > frame_ms) ? now + frame_ms : g_next_due + frame_ms;
    if (!g_game) return;
    bool running = false;
    try {
        running = web_dom_overlay::web_frame(*g_game);
    } catch (...) {
        end_run();
        throw;
    }
    const double spent = emscripten_get_now() - now;
    g_frame_count += 1;
    g_frame_ms_total += spent;
    if (spent > g_frame_ms_max) g_frame_ms_max = spent;
    if (!g_pictures_asked) {
        g_pictures_asked = true;
        torivel_pictures_fetch();
    }
    if (!running) {
        end_run();
    } else if (g_pictures_asked && web_dom_overlay::web_frame_idle(*g_game)) {
        g_sleeps += 1;
        sleep_loop();
    }
}

// Every event SDL queues wakes a sleeping loop. SDL reports the page's leaving
// (beforeunload) as SDL_APP_TERMINATING, but a page that leaves may come back from
// the back/forward cache and go on: the session stays open, and the record's own
// page-hide handling keeps its row (torivel_session_keep, torivel_page_ending).
int on_sdl_event(void*, SDL_Event*) {
    wake_loop();
    return 0;
}

}  // namespace

extern "C" {

// Called once the session folder is loaded: the first frame is drawn at once (the
// loop's own first call would wait for the next animation frame), then the loop runs.
EMSCRIPTEN_KEEPALIVE void torivel_web_begin() {
    if (!g_game) return;
    emscripten_set_main_loop(frame, 0, 0);
    frame();
}

// The fetched picture file, `size` bytes at `data`: 1 when its pictures are written
// and the menu may start a run, 0 when it was refused or not written whole.
EMSCRIPTEN_KEEPALIVE int torivel_pictures_arrived(const unsigned char* data, int size) {
    if (!data || size < 0) return 0;
    try {
        if (!unpack_picture_pack({data, std::size_t(size)},
                                 get_resource_path(std::filesystem::path("assets") / "icons")))
            return 0;
    } catch (...) {
        return 0;  // out of memory: tried again like a failed fetch
    }
    if (g_game)
        if (BrowserOverlay* overlay = web_dom_overlay::installed_overlay(*g_game)) overlay->pictures_pending = false;
    wake_loop();  // a start that waited for the pictures acts now
    return 1;
}

// The page is hidden, frozen or put in the back/forward cache: the open session's row,
// as it reads now, is kept in the journal in case the page never comes back.
EMSCRIPTEN_KEEPALIVE void torivel_session_keep() {
    if (!g_game || !g_game->session_active) return;
    try {
        platform::session_open_row(g_game->session_logger.open_row("stopped"));
    } catch (...) {}
}

// The page is unloaded for good (pagehide that does not persist): the open session
// ends as stopped; its row reaches the journal at once.
EMSCRIPTEN_KEEPALIVE void torivel_page_ending() {
    if (!g_game) return;
    try {
        g_game->_finish_session("stopped");
    } catch (...) {}
}

// Wakes the sleeping loop: the page queued an action or its view changed.
EMSCRIPTEN_KEEPALIVE void torivel_wake() { wake_loop(); }

// Frame statistics for measurements: frames run, and the time spent in them.
EMSCRIPTEN_KEEPALIVE double torivel_frame_count() { return g_frame_count; }
EMSCRIPTEN_KEEPALIVE double torivel_frame_ms_total() { return g_frame_ms_total; }
EMSCRIPTEN_KEEPALIVE double torivel_frame_ms_max() { return g_frame_ms_max; }
// Times the loop went to sleep; 1 while it sleeps.
EMSCRIPTEN_KEEPALIVE double torivel_sleep_count() { return g_sleeps; }
EMSCRIPTEN_KEEPALIVE int torivel_sleeping() { return g_sleeping ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void torivel_frame_stats_reset() {
    g_frame_count = g_frame_ms_total = g_frame_ms_max = g_sleeps = 0.0;
}
}

int main() {
    // Keys reach the game only while the canvas has the focus; the page's buttons keep theirs.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    const std::filesystem::path logs = get_resource_path("session_logs");
    torivel_page_canvas_target();
    try {
        g_game = web_dom_overlay::start_web_run();
    } catch (...) {
        return 0;  // the display is already shut down; nothing runs
    }
    // The pictures come after the first frame; until then the menu holds its start.
    if (BrowserOverlay* overlay = web_dom_overlay::installed_overlay(*g_game)) overlay->pictures_pending = true;
    torivel_wake_export();
    SDL_AddEventWatch(on_sdl_event, nullptr);
    torivel_logs_mount_and_load(logs.string().c_str(), g_game->session_logger.file_path().string().c_str(),
                                SessionLogger::HEADER);
    return 0;
}
