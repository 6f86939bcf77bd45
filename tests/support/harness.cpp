// Test support: dummy-driver games, pushed events, a hand-set clock.
#include "harness.h"

#include <fstream>
#include <random>
#include <sstream>

TempDir::TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("torivel-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

std::filesystem::path stage_dir() { return TORIVEL_STAGE_DIR; }

TestGame::TestGame(std::uint64_t seed, std::filesystem::path log_dir) {
    if (log_dir.empty()) {
        own_log_dir = std::make_unique<TempDir>();
        log_dir = own_log_dir->path / "session_logs";
    }
    clear_events();
    game = std::make_unique<Game>();
    game->level_manager = LevelManager(seed);
    auto on_written = game->session_logger.on_rows_written;
    game->session_logger = SessionLogger(game->settings.SESSION_NAME, log_dir, clock.fn());
    game->session_logger.on_rows_written = on_written;
    game->clock.now_ms = clock.ticks();
}

std::string TestGame::session_file() const {
    std::error_code ec;
    const auto path = game->session_logger.file_path();
    return std::filesystem::exists(path, ec) ? read_file(path) : std::string();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void push_key(SDL_Keycode key, bool repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void push_click(int x, int y, Uint8 button, bool from_touch) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.which = from_touch ? SDL_TOUCH_MOUSEID : 0;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void push_finger(float x, float y, SDL_TouchID touch_id) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = touch_id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1.0f;
    SDL_PushEvent(&e);
}

void push_wheel(int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void clear_events() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void answer_current(Game& game, bool correct) {
    const Trial& trial = game.level_manager.get_current_trial();
    int target = trial.correct_index;
    if (!correct) target = (target + 1) % int(trial.options.size());
    // Grid of two columns: reach `target` from the current focus.
    const int col = target % 2, row = target / 2;
    push_key(SDLK_UP);
    push_key(SDLK_LEFT);
    if (col == 1) push_key(SDLK_RIGHT);
    if (row == 1) push_key(SDLK_DOWN);
    push_key(SDLK_SPACE);
    game.step();
}

int run_out_feedback(Game& game, int limit) {
    int frames = 0;
    while (game.state == GameState::feedback && frames < limit) {
        game.step();
        ++frames;
    }
    return frames;
}
