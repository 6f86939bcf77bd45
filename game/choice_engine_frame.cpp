// Drawing only what changed: a frame that would come out as the one the window shows
// is neither drawn nor presented. The state machine and its timers run every frame as
// before; only the drawing of an unchanged picture is left out.
#include "choice_engine.h"

FrameKey ChoiceGame::frame_key() const {
    FrameKey key;
    key.surface = screen;
    if (screen) key.pixels = screen->pixels, key.surface_w = screen->w, key.surface_h = screen->h;
    key.screen_w = SCREEN_WIDTH, key.screen_h = SCREEN_HEIGHT;
    key.can = capabilities();
    key.screens = screens;
    key.state = state;
    if (const std::optional<Trial>& trial = level_manager.current_trial) {
        key.has_trial = true;
        key.image = trial->image, key.prompt = trial->prompt, key.options = trial->options;
        key.info = level_manager.get_level_info();
    }
    key.board_rect = board_rect, key.prompt_rect = prompt_rect, key.option_rects = option_rects;
    key.keyboard_focus_index = keyboard_focus_index;
    // The banner shows while the timer runs; its count is not drawn.
    key.feedback_shown = feedback_timer > 0;
    key.feedback_text = feedback_text, key.feedback_color = feedback_color;
    key.summary_lines = summary_lines;
    key.total_score = total_score, key.total_trials = total_trials;
    key.license_scroll_offset = license_scroll_offset;
    return key;
}

std::optional<FrameKey> ChoiceGame::frame_due() {
    // A resized window gets a new surface; layout stays in logical pixels from the top left.
    if (SDL_Surface* current = SDL_GetWindowSurface(window)) screen = ui_renderer.screen = current;
    FrameKey key = frame_key();
    if (_shown_frame && *_shown_frame == key) return std::nullopt;
    return key;
}

void ChoiceGame::_on_window_event(Uint8 what) {
    switch (what) {
        // What the window showed may be gone: drawn again, whatever the key says.
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: invalidate_frame(); break;
        default: break;
    }
}
