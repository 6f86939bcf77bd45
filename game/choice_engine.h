// The engine of a four-choice picture game: window, state machine, input, feedback
// timer, session hooks and the play screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../shared/shared_session_logger.h"
#include "../shared/types.h"
#include "constants.h"
#include "language.h"
#include "levels.h"
#include "overlay_records.h"
#include "platform_utils.h"
#include "ui.h"

enum class GameState { menu, playing, feedback, level_complete, game_complete, license };
const char* state_name(GameState state);

// How long the feedback banner stays after an answer (frames; 1.2 s at 60 frames a second).
inline constexpr int FEEDBACK_DURATION = 72;
// A pointer press this soon after the press that started a run or a level is taken
// for the second half of a double click, and ignored (milliseconds). The page's
// buttons have a guard of their own: GUARD_MS in web/torivel-input.js.
inline constexpr std::uint64_t POINTER_SETTLE_MS = 500;

struct GameSettings {
    std::string CAPTION = "인지 훈련";
    std::string SESSION_NAME = "choice_game";
    int OPTION_COLUMNS = 2;
};

// Holds the loop to FPS frames a second. Frame n is due at n * 1000 / fps ms after
// the first, so the 16.67 ms of a frame at 60 are kept on average instead of being
// cut to 16 (which would run at 62.5 frames a second). Both the time source and the
// wait can be replaced, so that tests run the clock without sleeping.
class FrameClock {
public:
    std::function<std::uint64_t()> now_ms = [] { return std::uint64_t(SDL_GetTicks64()); };
    std::function<void(std::uint32_t)> sleep_ms = [](std::uint32_t ms) { SDL_Delay(ms); };

    // Waits until the next frame is due.
    void tick(int fps);
    std::uint64_t now() const { return now_ms(); }

private:
    bool started_ = false;
    std::uint64_t origin_ = 0;  // when frame 0 was due
    std::uint64_t frames_ = 0;  // frames since then
};

class ChoiceGame;

// What a frame shows: the target surface and every field the frame composition reads.
// The texts and fonts are fixed for the game's life, so two frames with equal keys come
// out pixel for pixel the same (and, in the browser, hand the page the same payload).
struct FrameKey {
    const SDL_Surface* surface = nullptr;
    const void* pixels = nullptr;
    int surface_w = 0, surface_h = 0, screen_w = 0, screen_h = 0;
    platform::Capabilities can;
    const void* screens = nullptr;
    GameState state = GameState::menu;
    // The play screen.
    bool has_trial = false;
    std::string image, prompt;
    std::vector<std::string> options;
    LevelInfo info;
    Rect board_rect, prompt_rect;
    std::vector<Rect> option_rects;
    int keyboard_focus_index = 0;
    bool feedback_shown = false;
    std::string feedback_text;
    Color feedback_color;
    // The summaries and the guide.
    std::vector<std::string> summary_lines;
    int total_score = 0, total_trials = 0, license_scroll_offset = 0;

    friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

// The browser build's hooks around the game's update and draw.
class FrameOverlay {
public:
    virtual ~FrameOverlay() = default;
    virtual void update(ChoiceGame& game) = 0;  // calls game.own_update()
    virtual void draw(ChoiceGame& game) = 0;    // calls game.own_draw()
};

class ChoiceGame {
public:
    explicit ChoiceGame(GameSettings settings = {});
    virtual ~ChoiceGame();
    ChoiceGame(const ChoiceGame&) = delete;
    ChoiceGame& operator=(const ChoiceGame&) = delete;

    const GameSettings settings;

    // [SECTION] Window
    SDL_Window* window = nullptr;
    SDL_Surface* screen = nullptr;
    FrameClock clock;

    // [SECTION] Parts and per-game fields
    LanguageManager language_manager;
    LevelManager level_manager;
    UIRenderer ui_renderer;
    GameState state = GameState::menu;
    int feedback_timer = 0;
    std::string feedback_text;
    Color feedback_color = COLORS.SUCCESS;
    std::vector<Rect> option_rects;
    int keyboard_focus_index = 0;
    std::vector<std::string> summary_lines;
    int license_scroll_offset = 0;
    int total_score = 0;
    int total_trials = 0;
    SessionLogger session_logger;
    bool session_active = false;
    std::vector<ContentBlock> _web_content_blocks;
    Rect board_rect, prompt_rect;

    // The screen operations in use (the renderer, or the browser's captures),
    // the browser overlay, and what the overlay captured this frame.
    ScreenOps* screens = &ui_renderer;
    std::unique_ptr<FrameOverlay> overlay;
    OverlayCapture overlay_capture;

    // [SECTION] Frame
    void run();
    // One frame without pacing: events, update, draw. False once the program is to end.
    bool step();
    bool handle_events();
    bool handle_event(const SDL_Event& event);  // false for the window close
    void update();
    void draw();
    void own_update();
    // Draws and presents the frame unless it would come out as the one on screen.
    void own_draw();

    // [SECTION] Drawing only what changed
    FrameKey frame_key() const;
    // The frame to draw now, or nothing when the window already shows it. Picks up
    // the window's current surface first.
    std::optional<FrameKey> frame_due();
    // Composes the frame `key` describes and presents it.
    void draw_frame(FrameKey key);
    // The next draw draws and presents in full (the window was exposed, restored, resized).
    void invalidate_frame() { _shown_frame.reset(); }
    // Frames handed to the window so far.
    long long frames_presented = 0;
    std::optional<FrameKey> _shown_frame;

    // [SECTION] Flow
    void start_level(int level_index);
    void _prepare_trial();
    void _layout(int option_count);
    void _handle_choice(int option_index);
    void _set_feedback(const std::string& key, Color color);
    void _advance_after_feedback();
    void _start_new_game();
    void _go_next_level();
    void _pointer_pressed(Point point);

    // [SECTION] Session
    void _ensure_session_started();
    void _finish_session(const std::string& status);

    // [SECTION] Play screen and content blocks
    void _draw_gameplay();
    static BlockValue _css_color(const BlockValue& value);
    void _reset_web_content_blocks() { _web_content_blocks.clear(); }
    void _add_web_content_block(const Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, BlockValue>>& extra);
    std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }

private:
    void on_key(SDL_Keycode key);
    // When a pointer press last started a run or a level (FrameClock time).
    std::optional<std::uint64_t> pointer_started_at_;
    // What the window manager did to the window: some of it needs the frame drawn again.
    void _on_window_event(Uint8 what);
};

// The picture named `file_name` from assets/icons, scaled down to fit `max_size`,
// or null. Every (file, size) pair is loaded once per process, failures included. The
// surface is run-length encoded once drawn: lock it to read its pixels.
SDL_Surface* load_icon(const std::string& file_name, int max_size);
// Number of (file, size) pairs the picture cache holds.
std::size_t icon_cache_size();
// Size a picture of width x height gets under `max_size`.
std::pair<int, int> icon_scaled_size(int width, int height, int max_size);
