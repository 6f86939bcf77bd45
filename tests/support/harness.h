// Test support: a game with no window on screen, events pushed straight into SDL's
// queue, frames stepped by hand, a fixed random seed and a hand-set clock.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game.h"

#if defined(_WIN32)
#include <stdlib.h>
#include <time.h>
// The POSIX environment calls the tests use, for the Windows build. Windows cannot
// hold a variable with an empty value: setting one to "" removes it.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// A fresh empty directory under the system's temporary folder, removed on destruction.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
};

// The folder the build stages the game's assets in (pictures, font).
std::filesystem::path stage_dir();

// A clock the test moves by hand: the wall clock the session log reads, and the
// game's frame clock (milliseconds since start) moving with it.
struct FakeClock {
    SessionLogger::Clock::time_point now = SessionLogger::Clock::from_time_t(1741946527);  // 2025-03-14
    std::uint64_t ticks_ms = 100000;
    SessionLogger::Now fn() {
        return [this] { return now; };
    }
    std::function<std::uint64_t()> ticks() {
        return [this] { return ticks_ms; };
    }
    void advance(std::chrono::milliseconds d) {
        now += d;
        ticks_ms += std::uint64_t(std::max<std::int64_t>(0, d.count()));
    }
};

// A Game on SDL's dummy video driver, with its base directory set to `base_dir`
// (the staged assets by default) and its session log under `log_dir`.
struct TestGame {
    explicit TestGame(std::uint64_t seed = 7, std::filesystem::path log_dir = {});
    std::unique_ptr<TempDir> own_log_dir;
    FakeClock clock;
    std::unique_ptr<Game> game;
    Game& operator*() { return *game; }
    Game* operator->() { return game.get(); }

    // The session file's whole content, "" when it does not exist.
    std::string session_file() const;
};

// [SECTION] Events
void push_key(SDL_Keycode key, bool repeat = false);
void push_click(int x, int y, Uint8 button = SDL_BUTTON_LEFT, bool from_touch = false);
void push_finger(float x, float y, SDL_TouchID touch_id = 0);
void push_wheel(int y, bool flipped = false);
void push_quit();
void clear_events();

// Answers the current question right (or wrong) through the keyboard: moves the
// focus with arrow keys, then presses Space, all in one frame.
void answer_current(Game& game, bool correct);
// Steps frames until the state leaves `feedback` (at most `limit` frames).
int run_out_feedback(Game& game, int limit = 200);
std::string read_file(const std::filesystem::path& path);
