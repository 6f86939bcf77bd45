// The engine's window, frame loop, state machine and input handling.
#include "choice_engine.h"

#include <stdexcept>

#include "../shared/keyboard_nav.h"
#include "platform.h"

const char* state_name(GameState state) {
    switch (state) {
        case GameState::menu: return "menu";
        case GameState::playing: return "playing";
        case GameState::feedback: return "feedback";
        case GameState::level_complete: return "level_complete";
        case GameState::game_complete: return "game_complete";
        case GameState::license: return "license";
    }
    return "menu";
}

void FrameClock::tick(int fps) {
    const std::uint64_t now = now_ms();
    if (!started_) {
        started_ = true;
        origin_ = now;
        frames_ = 0;
        return;
    }
    ++frames_;
    const std::uint64_t due = origin_ + frames_ * 1000 / std::uint64_t(fps);
    if (now < due) {
        sleep_ms(std::uint32_t(due - now));
        return;
    }
    // A whole frame late (a slow frame, a suspended machine): count afresh from
    // now instead of rushing frames through to catch up.
    if (now - due >= 1000 / std::uint64_t(fps)) {
        origin_ = now;
        frames_ = 0;
    }
}

namespace {

SDL_Window* open_window(const GameSettings& settings) {
    setup_environment();
    if (!init_display_layer()) throw std::runtime_error(SDL_GetError());
    // Every pixel is drawn in software: handing the finished frame to the window
    // through OpenGL only adds work, and on a machine without a graphics driver it
    // costs a software GL two cores at 60 frames a second. A user's own setting wins.
    const platform::Capabilities& can = capabilities();
    if (can.present_without_gl) SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    const Uint32 flags = can.window_resizes ? SDL_WINDOW_RESIZABLE : 0;
    SDL_Window* window = SDL_CreateWindow(settings.CAPTION.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          SCREEN_WIDTH, SCREEN_HEIGHT, flags);
    if (!window) throw std::runtime_error(SDL_GetError());
    platform::window_opened(window);
    return window;
}

SDL_Surface* window_surface(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) throw std::runtime_error(SDL_GetError());
    return surface;
}

}  // namespace

ChoiceGame::ChoiceGame(GameSettings s)
    : settings(std::move(s)),
      window(open_window(settings)),
      screen(window_surface(window)),
      ui_renderer(screen, language_manager),
      session_logger(settings.SESSION_NAME, get_resource_path("session_logs")) {
    SDL_SetWindowTitle(window, settings.CAPTION.c_str());
    session_logger.on_rows_written = platform::session_rows_written;
    session_logger.on_open_row = platform::session_open_row;
}

ChoiceGame::~ChoiceGame() {
    if (window) SDL_DestroyWindow(window);
}

// [SECTION] Frame

void ChoiceGame::run() {
    bool running = true;
    while (running) {
        running = step();
        clock.tick(FPS);
    }
    SDL_Quit();
}

bool ChoiceGame::step() {
    const bool running = handle_events();
    update();
    draw();
    return running;
}

bool ChoiceGame::handle_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!handle_event(event)) {
            // Whatever came after the close in this batch is dropped.
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            return false;
        }
    }
    // A signal or a display that went away ends the game as closing the window does.
    if (platform::quit_requested()) {
        event = {};
        event.type = SDL_QUIT;
        return handle_event(event);
    }
    return true;
}

bool ChoiceGame::handle_event(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) _on_window_event(event.window.event);
    switch (event.type) {
        case SDL_QUIT: _finish_session("stopped"); return false;
        case SDL_KEYDOWN:
            // Held keys never repeat.
            if (event.key.repeat == 0) on_key(event.key.keysym.sym);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // A touch reaches us as a finger press too; the mouse copy SDL makes of it is ignored.
            if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
                if (const auto p = get_touch_pos(event, screen)) _pointer_pressed(*p);
            break;
        case SDL_FINGERDOWN:
            // With SDL_MOUSE_TOUCH_EVENTS on, SDL copies each mouse press as a finger
            // press; the mouse press itself is the one that counts.
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (const auto p = get_touch_pos(event, screen)) _pointer_pressed(*p);
            break;
        case SDL_MOUSEWHEEL:
            if (state == GameState::license) {
                const int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                license_scroll_offset = std::max(0, license_scroll_offset - y);
            }
            break;
        default: break;
    }
    return true;
}

void ChoiceGame::on_key(SDL_Keycode key) {
    const bool in_play = state == GameState::playing || state == GameState::feedback;
    switch (key) {
        case SDLK_i:
            if (state == GameState::menu) state = GameState::license;
            break;
        case SDLK_ESCAPE:
            if (in_play) {
                _finish_session("stopped");
                state = GameState::menu;
            } else if (state == GameState::license) {
                state = GameState::menu;
            }
            break;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
            if (state == GameState::playing) {
                const NavKey nav = key == SDLK_LEFT    ? NavKey::left
                                   : key == SDLK_RIGHT ? NavKey::right
                                   : key == SDLK_UP    ? NavKey::up
                                                       : NavKey::down;
                keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, nav);
            }
            break;
        case SDLK_SPACE:
        case SDLK_RETURN:
            if (state == GameState::menu) _start_new_game();
            else if (state == GameState::playing) _handle_choice(keyboard_focus_index);
            else if (state == GameState::level_complete) _go_next_level();
            else if (state == GameState::game_complete) state = GameState::menu;
            break;
        default: break;
    }
}

void ChoiceGame::update() {
    // Rows the log folder refused are tried again now and then, not only when the
    // next session ends: a crash or a power cut in between would lose them.
    session_logger.retry_pending();
    if (overlay) overlay->update(*this);
    else own_update();
}

void ChoiceGame::own_update() {
    if (feedback_timer > 0) {
        --feedback_timer;
        if (feedback_timer == 0 && state == GameState::feedback) _advance_after_feedback();
    }
}

void ChoiceGame::draw() {
    if (overlay) overlay->draw(*this);
    else own_draw();
}

void ChoiceGame::own_draw() {
    if (std::optional<FrameKey> key = frame_due()) draw_frame(std::move(*key));
}

void ChoiceGame::draw_frame(FrameKey key) {
    _reset_web_content_blocks();
    const Color bg = COLORS.BACKGROUND;
    const Uint32 background = SDL_MapRGB(screen->format, bg.r, bg.g, bg.b);
    // The renderer's summaries cover the logical screen with their veil, one colour worked
    // out over the background: the background is filled only where a larger window
    // reaches past it.
    const bool veiled =
        screens == &ui_renderer && (state == GameState::level_complete || state == GameState::game_complete);
    if (veiled) {
        SDL_Rect right{SCREEN_WIDTH, 0, std::max(0, screen->w - SCREEN_WIDTH), screen->h};
        SDL_Rect below{0, SCREEN_HEIGHT, std::min(screen->w, SCREEN_WIDTH), std::max(0, screen->h - SCREEN_HEIGHT)};
        SDL_FillRect(screen, &right, background);
        SDL_FillRect(screen, &below, background);
    } else {
        SDL_FillRect(screen, nullptr, background);
    }
    switch (state) {
        case GameState::menu: screens->draw_menu(); break;
        case GameState::playing:
        case GameState::feedback:
            _draw_gameplay();
            if (feedback_timer > 0) screens->draw_feedback(feedback_text, feedback_color);
            break;
        case GameState::level_complete: screens->draw_level_complete(summary_lines); break;
        case GameState::game_complete:
            screens->draw_game_complete(
                {"전체 점수 " + std::to_string(total_score) + " / " + std::to_string(total_trials)});
            break;
        case GameState::license: screens->draw_license(license_scroll_offset); break;
    }
    ++frames_presented;
    // A frame the window did not take is drawn again next time.
    if (SDL_UpdateWindowSurface(window) == 0) _shown_frame = std::move(key);
    else _shown_frame.reset();
}

// [SECTION] Flow

void ChoiceGame::start_level(int level_index) {
    _ensure_session_started();
    level_manager.start_level(level_index);
    _prepare_trial();
}

void ChoiceGame::_prepare_trial() {
    _layout(int(level_manager.get_current_trial().options.size()));
    keyboard_focus_index = 0;
    state = GameState::playing;
}

void ChoiceGame::_layout(int option_count) {
    const int board_width = std::min(1120, SCREEN_WIDTH - 80);
    const int board_x = (SCREEN_WIDTH - board_width) / 2;
    // The board sits 130 px down, below the top bar. A font with a tall line size
    // makes the desktop's two-line bar reach past that, so there the play area
    // moves down to clear it. In the browser the page draws the bar over the canvas.
    int board_top = 130;
    if (!capabilities().page_draws_texts) board_top = std::max(board_top, 16 + ui_renderer.top_bar_height(2) + 12);
    board_rect = {board_x, board_top, board_width, 280};
    prompt_rect = board_rect.inflate(-56, -56);
    const int columns = settings.OPTION_COLUMNS;
    const int rows = std::max(1, (option_count + columns - 1) / columns);
    const int gap = 24;
    const int button_width = int(double(board_width - gap * (columns - 1)) / columns);
    const int available = SCREEN_HEIGHT - board_rect.bottom() - 64;
    const int button_height = std::max(88, std::min(126, int(double(available - gap * (rows - 1)) / rows)));
    const int top = board_rect.bottom() + 26;
    option_rects.clear();
    for (int i = 0; i < option_count; ++i) {
        const int row = i / columns, column = i % columns;
        option_rects.push_back(
            {board_x + column * (button_width + gap), top + row * (button_height + gap), button_width, button_height});
    }
}

void ChoiceGame::_handle_choice(int option_index) {
    if (state != GameState::playing) return;
    if (option_index < 0 || option_index >= int(option_rects.size())) return;
    const bool correct = level_manager.check_answer(option_index);
    ++total_trials;
    if (correct) {
        ++total_score;
        session_logger.increment("correct_actions");
        _set_feedback("correct", COLORS.SUCCESS);
    } else {
        session_logger.increment("wrong_actions");
        _set_feedback("wrong", COLORS.ERROR);
    }
    session_logger.set_metric("score", total_score);
    state = GameState::feedback;
}

void ChoiceGame::_set_feedback(const std::string& key, Color color) {
    feedback_text = language_manager.get_text(key);
    feedback_color = color;
    feedback_timer = std::min(FEEDBACK_DURATION, capabilities().feedback_frames.value_or(FEEDBACK_DURATION));
}

void ChoiceGame::_advance_after_feedback() {
    if (level_manager.next_trial()) {
        _prepare_trial();
        return;
    }
    const LevelInfo info = level_manager.get_level_info();
    summary_lines = {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
    if (level_manager.is_last_level()) {
        state = GameState::game_complete;
        _finish_session("completed");
    } else {
        state = GameState::level_complete;
    }
}

void ChoiceGame::_start_new_game() {
    total_score = 0;
    total_trials = 0;
    start_level(0);
}

void ChoiceGame::_go_next_level() {
    level_manager.next_level();
    start_level(level_manager.current_level);
}

void ChoiceGame::_pointer_pressed(Point point) {
    // Older players double-click by habit: the second press would answer the
    // question that the first one brought up. Keys are not affected.
    const std::uint64_t now = clock.now();
    if (pointer_started_at_ && now - *pointer_started_at_ < POINTER_SETTLE_MS) return;
    switch (state) {
        case GameState::menu:
            pointer_started_at_ = now;
            _start_new_game();
            break;
        case GameState::playing:
            for (int i = 0; i < int(option_rects.size()); ++i)
                if (option_rects[std::size_t(i)].contains(point.x, point.y)) {
                    _handle_choice(i);
                    break;
                }
            break;
        case GameState::level_complete:
            pointer_started_at_ = now;
            _go_next_level();
            break;
        case GameState::game_complete:
        case GameState::license: state = GameState::menu; break;
        case GameState::feedback: break;
    }
}

// [SECTION] Session

void ChoiceGame::_ensure_session_started() {
    if (session_active) return;
    session_logger.start(language_manager.get_current_language());
    session_active = true;
}

void ChoiceGame::_finish_session(const std::string& status) {
    if (!session_active) return;
    session_logger.finish(status);
    session_active = false;
}
