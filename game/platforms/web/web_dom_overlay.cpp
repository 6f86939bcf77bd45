// The browser build's overlay: the page bridge, the payload of each frame, the
// recording screen operations, the page actions and the browser run.
// Built on every platform and stays off unless the page draws the texts
// (capabilities().page_draws_texts); it reaches the page only through PageHost and
// never calls the browser itself (platform_web.cpp does).
#include "web_dom_overlay.h"

#include <SDL.h>

#include <utility>

#include "game.h"
#include "page_host.h"
#include "platform_utils.h"

namespace web_dom_overlay {

// [SECTION] Text conversion

std::string _safe_text(const std::optional<std::string>& value) { return value.value_or(std::string()); }
std::string _safe_text(const std::string& value) { return value; }
// A null pointer becomes an empty string here, because building a std::string from null is
// undefined.
std::string _safe_text(const char* value) { return value ? std::string(value) : std::string(); }
std::string _safe_text(long long value) { return std::to_string(value); }
// A value that is not finite comes out as the text "null", since json_real writes it that way.
std::string _safe_text(double value) { return json_real(value); }

std::vector<std::string> _safe_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) out.push_back(_safe_text(line));
    return out;
}

// [SECTION] Dialogs

ModalRecord _capture_level_complete(const std::vector<std::string>& lines) {
    // The fields are filled by position: kicker, title, body, lines, then action and label of the
    // primary and of the secondary button. The action words "next" and "menu" must match the ones
    // _handle_action compares against, or the button does nothing.
    return {"ROUND CLEAR",
            "단계를 마쳤습니다",
            "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
            _safe_lines(lines),
            "next",
            "다음 단계",
            "menu",
            "메인으로"};
}

// An empty secondary action and label leave this dialog with one choice, "menu".
ModalRecord _capture_game_complete(const std::vector<std::string>& lines) {
    return {"COMPLETE",
            "모든 단계를 마쳤습니다",
            "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
            _safe_lines(lines),
            "menu",
            "메인으로",
            "",
            ""};
}

ModalRecord _capture_license() {
    return {"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.", {}, "menu", "메인으로",
            "",      ""};
}

// [SECTION] Payload

namespace {

bool is_active(GameState state) { return state == GameState::playing || state == GameState::feedback; }

// A dialog recorded during the draw wins over the state. Without one, the state picks a stock
// dialog, so level_complete with nothing captured still shows its title and buttons, only with no
// summary lines.
std::optional<ModalRecord> dialog_of(const OverlayCapture& capture, GameState state) {
    if (capture.modal) return capture.modal;
    switch (state) {
        case GameState::license: return _capture_license();
        case GameState::game_complete: return _capture_game_complete({});
        case GameState::level_complete: return _capture_level_complete({});
        default: return std::nullopt;
    }
}

}  // namespace

// Reads what the screen operations recorded in overlay_capture, so it has to run after the game's
// draw; before it, the capture is still empty or belongs to another frame.
StatePayload _build_payload(const ChoiceGame& game) {
    const OverlayCapture& capture = game.overlay_capture;
    const GameState state = game.state;
    const bool active = is_active(state);
    const std::optional<ModalRecord> modal = dialog_of(capture, state);
    const HudRecord hud = capture.hud.value_or(HudRecord{});

    StatePayload p;
    p.menuVisible = state == GameState::menu;
    p.hudVisible = active;
    p.modalVisible = modal.has_value();
    // Either the menu or a dialog is enough to set this; during plain play both are false and it
    // stays false.
    p.blockPointer = p.menuVisible || p.modalVisible;
    p.leftLines = _safe_lines(hud.left_lines);
    p.rightLines = _safe_lines(hud.right_lines);
    p.centerLine = _safe_text(hud.center_line);
    // Outside playing and feedback the blocks and the toast keep their empty defaults, even if the
    // capture still holds a toast.
    if (active) {
        try {
            p.contentBlocks = game._build_web_content_blocks();
        } catch (...) {
            // A failure while building the blocks costs this frame its blocks only; the HUD, toast
            // and dialog still reach the page.
            p.contentBlocks.clear();
        }
        p.toastText = _safe_text(capture.toast);
    }
    if (modal) {
        p.modalKicker = _safe_text(modal->modalKicker);
        p.modalTitle = _safe_text(modal->modalTitle);
        p.modalBody = _safe_text(modal->modalBody);
        p.modalLines = _safe_lines(modal->modalLines);
        p.primaryAction = _safe_text(modal->primaryAction);
        p.primaryLabel = _safe_text(modal->primaryLabel);
        p.secondaryAction = _safe_text(modal->secondaryAction);
        p.secondaryLabel = _safe_text(modal->secondaryLabel);
    }
    return p;
}

// [SECTION] Bridge

namespace {

// The page's UI object, looked up anew: absent outside the browser build, on a
// page without one, and when the lookup itself fails.
PageHost* game_ui() {
    // Tested first, so that page_host() is not even called where the page draws no texts.
    if (!capabilities().page_draws_texts) return nullptr;
    try {
        PageHost* page = page_host();
        return page && page->has_game_ui() ? page : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Decides which answers mean that no action is pending: undefined, null, false, 0 and the empty
// string. A value of kind other counts as an action.
bool is_falsy(const PageValue& v) {
    switch (v.kind) {
        case PageValue::Kind::undefined:
        case PageValue::Kind::null: return true;
        case PageValue::Kind::boolean: return !v.boolean;
        case PageValue::Kind::number: return v.number == 0.0;
        case PageValue::Kind::string: return v.text.empty();
        case PageValue::Kind::other: return false;
    }
    // Reached only if kind holds a value outside the enumerators; it then counts as no action.
    return true;
}

// The text that came with the value is preferred, and a form is made up only when it is empty:
// true gives "true", a number goes through json_real. Other kinds may yield an empty string, which
// _handle_action drops.
std::string text_form(const PageValue& v) {
    switch (v.kind) {
        case PageValue::Kind::boolean: return v.text.empty() ? (v.boolean ? "true" : "false") : v.text;
        case PageValue::Kind::number: return v.text.empty() ? json_real(v.number) : v.text;
        default: return v.text;
    }
}

}  // namespace

void BrowserOverlayBridge::focus() {
    PageHost* ui = game_ui();
    if (!ui) return;
    try {
        ui->focus_canvas();
    } catch (...) {}
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
    PageHost* ui = game_ui();
    if (!ui) return std::nullopt;
    PageValue result;
    try {
        result = ui->consume_action();
    } catch (...) {
        return std::nullopt;
    }
    if (is_falsy(result)) return std::nullopt;
    return text_form(result);
}

void BrowserOverlayBridge::sync(const StatePayload& payload) { sync_text(payload_json(payload)); }

void BrowserOverlayBridge::sync_text(const std::string& text) {
    PageHost* ui = game_ui();
    if (!ui) return;
    // The page is looked up before this comparison, so while it is absent _last_text stays
    // unchanged and a later call with the same text still goes through.
    if (_last_text == text) return;
    // Stored before the call, so a page that throws is not given the same text again; only a
    // different text leads to another attempt.
    _last_text = text;
    try {
        ui->set_state(*_last_text);
    } catch (...) {
        // Counts as handed over all the same.
    }
}

// [SECTION] Screen operations

void WebScreenCapture::draw_menu() {}

void WebScreenCapture::draw_top_bar(const std::vector<std::string>& left_lines,
                                    const std::optional<std::string>& center_line,
                                    const std::optional<std::vector<std::string>>& right_lines) {
    // Replaces the whole HUD record; missing right lines become an empty list and a missing center
    // line an empty string.
    _game.overlay_capture.hud =
        HudRecord{left_lines, _safe_text(center_line), right_lines.value_or(std::vector<std::string>{})};
}

void WebScreenCapture::draw_feedback(const std::string& text, Color) { _game.overlay_capture.toast = _safe_text(text); }

void WebScreenCapture::draw_level_complete(const std::vector<std::string>& summary_lines) {
    _game.overlay_capture.modal = _capture_level_complete(summary_lines);
}

void WebScreenCapture::draw_game_complete(const std::vector<std::string>& summary_lines) {
    _game.overlay_capture.modal = _capture_game_complete(summary_lines);
}

void WebScreenCapture::draw_license(int) { _game.overlay_capture.modal = _capture_license(); }

// [SECTION] Frame hooks

BrowserOverlay::BrowserOverlay(ChoiceGame& game, std::string bundle_id) : screens(game), bundle(std::move(bundle_id)) {}

namespace {
// The menu waits for the pictures before it lets a run begin.
bool start_on_hold(const BrowserOverlay* overlay, const ChoiceGame& game) {
    // Without an overlay nothing is held back, and outside the menu the pending pictures do not
    // matter.
    return overlay && overlay->pictures_pending && game.state == GameState::menu;
}

// 0 for an event that would start a run from the menu: Space, Return, a button or a finger.
int SDLCALL keep_unless_start(void*, SDL_Event* e) {
    // SDL_FilterEvents removes an event from the queue when this returns 0 and keeps it on 1.
    // Releases go the same way as presses.
    switch (e->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e->key.keysym.sym == SDLK_SPACE || e->key.keysym.sym == SDLK_RETURN ? 0 : 1;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: return 0;
        default: return 1;
    }
}
}  // namespace

void BrowserOverlay::update(ChoiceGame& game) {
    // A start left in the page's queue acts in the first frame after the pictures came.
    _took_action = false;
    if (!start_on_hold(this, game)) {
        const std::optional<std::string> action = bridge.consume_action();
        // Set even when _handle_action then drops the action, so a frame that read something from
        // the page never counts as idle.
        _took_action = action.has_value();
        // Runs before the game's own update, so that update already sees the state the action led
        // to.
        _handle_action(game, action, bridge);
    }
    game.own_update();
}

void BrowserOverlay::draw(ChoiceGame& game) {
    std::optional<FrameKey> key = game.frame_due();
    _drew = key.has_value();
    if (!key) {
        // The canvas shows this frame already, and the page was given (or is offered
        // again) what this frame would give it.
        game.overlay_capture = _shown_capture;
        game._web_content_blocks = _shown_blocks;
        // Costs nothing when the page already has this text; if the page's UI object was absent
        // before, this is the retry.
        bridge.sync_text(_shown_text);
        return;
    }
    // Cleared before the draw because the screen operations only add to it: a toast or dialog from
    // an earlier frame would otherwise stay in the payload.
    game.overlay_capture = OverlayCapture{};
    try {
        game._reset_web_content_blocks();
    } catch (...) {}
    game.draw_frame(std::move(*key));
    // Kept for later frames with nothing due, which restore these copies instead of drawing.
    _shown_capture = game.overlay_capture;
    _shown_blocks = game._web_content_blocks;
    _shown_text = payload_json(_build_payload(game));
    bridge.sync_text(_shown_text);
}

bool BrowserOverlay::frame_idle(const ChoiceGame& game) const {
    // last_text() is absent until a first hand-over and then equals no string, so without a page
    // UI no frame is idle.
    return !_took_action && !_drew && game.feedback_timer == 0 && bridge.last_text() == _shown_text;
}

// Null both when the game has no overlay and when its overlay is of another type.
BrowserOverlay* installed_overlay(ChoiceGame& game) { return dynamic_cast<BrowserOverlay*>(game.overlay.get()); }

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, const std::string& bundle) {
    if (!capabilities().page_draws_texts || installed_overlay(game)) return game;
    auto overlay = std::make_unique<BrowserOverlay>(game, bundle);
    game.overlay_capture = OverlayCapture{};
    // Taken before the move, which empties the local pointer. The overlay itself stays at its heap
    // address, so the pointer remains valid as long as the game keeps this overlay.
    game.screens = &overlay->screens;
    game.overlay = std::move(overlay);
    return game;
}

// [SECTION] Page actions

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge) {
    if (!action || action->empty()) return;
    const GameState state = game.state;
    if (*action == "start" && state == GameState::menu) {
        _reset_start_fields(game);
        game.start_level(0);
    } else if (*action == "next" && state == GameState::level_complete) {
        _advance_level(game);
    } else if (*action == "menu" && (state == GameState::level_complete || state == GameState::game_complete ||
                                     state == GameState::license)) {
        _go_menu(game);
    } else {
        // Leaves before the focus call: "next" in the menu, or an unknown word, changes nothing
        // and does not ask for focus.
        return;
    }
    bridge.focus();
}

void _reset_start_fields(ChoiceGame& game) {
    game.total_score = 0;
    game.total_trials = 0;
    game.license_scroll_offset = 0;
    game.summary_lines.clear();
    game.feedback_text.clear();
    game.feedback_timer = 0;
}

void _advance_level(ChoiceGame& game) {
    game.level_manager.next_level();
    // Reads current_level only after next_level() has had its say, so the order of these two lines
    // matters.
    game.start_level(game.level_manager.current_level);
}

void _go_menu(ChoiceGame& game) {
    // Has to be tested before the state is overwritten below. Coming from level_complete or
    // license the session is finished as stopped; from game_complete that step is skipped. A
    // failure there does not keep the player from the menu.
    if (game.state != GameState::menu && game.state != GameState::game_complete) {
        try {
            game._finish_session("stopped");
        } catch (...) {}
    }
    game.license_scroll_offset = 0;
    game.feedback_text.clear();
    game.feedback_timer = 0;
    game.summary_lines.clear();
    game.state = GameState::menu;
}

// [SECTION] Browser run

std::unique_ptr<Game> start_web_run() {
    set_shared_values(get_optimal_screen_size());
    print_banner();
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>();
    } catch (...) {
        // No game is returned on this path, so SDL is shut down here before the error is passed
        // on.
        SDL_Quit();
        throw;
    }
    apply_web_dom_overlay(*game, BUNDLE_ID);
    return game;
}

bool web_frame(ChoiceGame& game) {
    if (start_on_hold(installed_overlay(game), game)) {
        // Gathers the waiting input into the queue first; presses not yet in it would slip past
        // the filter and reach step().
        SDL_PumpEvents();
        SDL_FilterEvents(keep_unless_start, nullptr);
    }
    return game.step();
}

bool web_frame_idle(ChoiceGame& game) {
    const BrowserOverlay* overlay = installed_overlay(game);
    // SDL_HasEvents looks only at the queue and gathers no new input.
    return overlay && overlay->frame_idle(game) && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void finish_web_run(std::unique_ptr<Game>& game) {
    if (game) {
        try {
            game->_finish_session("stopped");
            // Skipped if finishing the session throws, as both calls share one try block.
            game->session_logger.flush_pending();
        } catch (...) {}
    }
    // The game is destroyed while SDL is still up, and the caller's pointer is left null. With a
    // null game on entry, only the SDL shutdown has any effect.
    game.reset();
    SDL_Quit();
}

}  // namespace web_dom_overlay
