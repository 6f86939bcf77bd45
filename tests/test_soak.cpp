// A seeded monkey: random keys, clicks, touches, wheel turns, window events,
// closes and restarts, fed to the game as SDL events with no window on screen,
// and the game's promises checked after every frame. TORIVEL_SOAK_EVENTS sets the
// number of events (100000 by default), TORIVEL_SOAK_SEED the seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "harness.h"

namespace {

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

struct Figures {
    std::uint64_t events = 0, frames = 0, draws = 0, restarts = 0, opened = 0, stopped = 0, completed = 0;
    std::uint64_t answers = 0, most_trials = 0;
};

// Reads the rows the session file gained since the last call and checks each one.
class RowReader {
public:
    explicit RowReader(std::filesystem::path file) : file_(std::move(file)) {}

    // The rows added since the last call, each checked for its form.
    std::vector<std::vector<std::string>> new_rows() {
        std::vector<std::vector<std::string>> rows;
        std::error_code ec;
        const auto size = std::filesystem::file_size(file_, ec);
        if (ec || size == seen_) return rows;
        const std::string text = read_file(file_);
        EXPECT_GT(text.size(), seen_) << "the session file shrank";
        std::string fresh = text.substr(seen_);
        seen_ = text.size();
        if (!header_seen_) {
            const std::string header = std::string(SessionLogger::HEADER) + "\r\n";
            EXPECT_EQ(fresh.rfind(header, 0), 0u) << "no header first";
            fresh = fresh.substr(std::min(fresh.size(), header.size()));
            header_seen_ = true;
        }
        EXPECT_TRUE(fresh.size() >= 2 && fresh.compare(fresh.size() - 2, 2, "\r\n") == 0) << "a row without its end";
        std::size_t at = 0;
        while (at < fresh.size()) {
            const std::size_t end = fresh.find("\r\n", at);
            if (end == std::string::npos) break;
            rows.push_back(check_row(fresh.substr(at, end - at)));
            at = end + 2;
        }
        return rows;
    }

private:
    static std::vector<std::string> check_row(const std::string& line) {
        static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string field; std::getline(ss, field, ',');) f.push_back(field);
        EXPECT_EQ(f.size(), 12u) << line;
        if (f.size() != 12) return f;
        EXPECT_EQ(f[0], "brelix_27_picture_naming");
        EXPECT_TRUE(f[1] == "completed" || f[1] == "stopped") << line;
        EXPECT_TRUE(std::regex_match(f[2], stamp) && std::regex_match(f[3], stamp)) << line;
        EXPECT_GE(std::stoll(f[4]), 0) << line;
        EXPECT_EQ(f[5], "ko");
        EXPECT_EQ(f[6] + f[9] + f[10], "000") << line;
        const long long right = std::stoll(f[7]), wrong = std::stoll(f[8]);
        EXPECT_EQ(std::stoll(f[11]), right) << line;
        EXPECT_LE(right + wrong, 100) << line;
        if (f[1] == "completed") {
            EXPECT_EQ(right + wrong, 100) << line;
        }
        return f;
    }

    std::filesystem::path file_;
    std::uintmax_t seen_ = 0;
    bool header_seen_ = false;
};

const SDL_Keycode KEYS[] = {SDLK_SPACE, SDLK_RETURN, SDLK_ESCAPE,   SDLK_i, SDLK_LEFT, SDLK_RIGHT,
                            SDLK_UP,    SDLK_DOWN,   SDLK_KP_ENTER, SDLK_a, SDLK_TAB};

class Monkey {
public:
    Monkey(std::uint64_t seed, Figures& figures) : rng_(seed), figures_(figures) {}

    // Puts this frame's events in the queue. A steady player answers and moves on;
    // a wild one does anything, closing the game included.
    void push_events(Game& g) {
        if (frames_in_mood_-- <= 0) {
            // Long enough steady spells for whole runs of 100 answers (about 7300 frames).
            wild_ = !wild_;
            frames_in_mood_ = int(wild_ ? pick(100, 3000) : pick(2000, 12000));
        }
        if (chance(0.45)) return;  // a quiet frame: timers run
        const int n = int(pick(1, 3));
        for (int i = 0; i < n; ++i) {
            ++figures_.events;
            if (wild_) push_wild(g);
            else push_steady(g);
        }
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    std::int64_t pick(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }

private:
    Point on_screen_or_option(Game& g) {
        if (!g.option_rects.empty() && chance(0.6)) {
            const Rect& r = g.option_rects[std::size_t(pick(0, std::int64_t(g.option_rects.size()) - 1))];
            return {int(pick(r.x, r.right() - 1)), int(pick(r.y, r.bottom() - 1))};
        }
        return {int(pick(-20, g.screen->w + 20)), int(pick(-20, g.screen->h + 20))};
    }

    void push_steady(Game& g) {
        if (chance(0.5)) {
            const SDL_Keycode keys[] = {SDLK_SPACE, SDLK_RETURN, SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
            push_key(keys[pick(0, 5)]);
        } else {
            const Point p = on_screen_or_option(g);
            push_click(p.x, p.y);
        }
    }

    void push_wild(Game& g) {
        const int kind = int(pick(0, 99));
        if (kind < 35) {
            push_key(KEYS[pick(0, std::int64_t(std::size(KEYS)) - 1)], chance(0.1));
        } else if (kind < 40) {
            SDL_Event e{};
            e.type = SDL_KEYUP;
            e.key.keysym.sym = SDLK_SPACE;
            SDL_PushEvent(&e);
        } else if (kind < 60) {
            const Point p = on_screen_or_option(g);
            const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT,
                                     SDL_BUTTON_MIDDLE};
            push_click(p.x, p.y, buttons[pick(0, 4)], chance(0.2));
        } else if (kind < 72) {
            const SDL_TouchID ids[] = {0, 3, SDL_MOUSE_TOUCHID};
            push_finger(float(pick(-100, 1100)) / 1000.0f, float(pick(-100, 1100)) / 1000.0f, ids[pick(0, 2)]);
        } else if (kind < 82) {
            push_wheel(int(pick(-5, 5)), chance(0.5));
        } else if (kind < 87) {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.x = int(pick(0, 1440));
            e.motion.y = int(pick(0, 900));
            SDL_PushEvent(&e);
        } else if (kind < 99) {
            const Uint8 kinds[] = {SDL_WINDOWEVENT_RESIZED,    SDL_WINDOWEVENT_SIZE_CHANGED,
                                   SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
                                   SDL_WINDOWEVENT_EXPOSED,    SDL_WINDOWEVENT_MINIMIZED,
                                   SDL_WINDOWEVENT_RESTORED,   SDL_WINDOWEVENT_LEAVE};
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = kinds[pick(0, 7)];
            e.window.data1 = int(pick(640, 1920));
            e.window.data2 = int(pick(480, 1080));
            if (chance(0.1)) SDL_SetWindowSize(g.window, e.window.data1, e.window.data2);  // a real resize
            SDL_PushEvent(&e);
        } else if (chance(0.15)) {
            push_quit();
        }
    }

    std::mt19937_64 rng_;
    Figures& figures_;
    bool wild_ = true;
    int frames_in_mood_ = 0;
};

}  // namespace

TEST(Soak, RandomInputKeepsEveryPromise) {
    const std::uint64_t total_events = env_number("TORIVEL_SOAK_EVENTS", 100000);
    const std::uint64_t seed = env_number("TORIVEL_SOAK_SEED", 1);
    Figures fig;
    Monkey monkey(seed, fig);
    TempDir dir;
    const auto log_dir = dir.path / "session_logs";
    auto tg = std::make_unique<TestGame>(seed, log_dir);
    RowReader rows((*tg)->session_logger.file_path());
    std::uint64_t rows_expected = 0;
    // What each closed session's row must say, as the game counted it: right answers and answers.
    std::deque<std::pair<int, int>> due_rows;
    auto closed = [&](const Game& g) {
        ++rows_expected;
        due_rows.emplace_back(g.total_score, g.total_trials);
    };

    while (fig.events < total_events) {
        Game& g = **tg;
        monkey.push_events(g);
        // The game's own event loop, with a look at the session after each event,
        // so that a session opened and closed within one frame is counted too.
        bool running = true;
        SDL_Event e;
        while (running && SDL_PollEvent(&e)) {
            const bool was_open = g.session_active;
            running = g.handle_event(e);
            if (!running) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (!was_open && g.session_active) ++fig.opened;
            if (was_open && !g.session_active) closed(g);
        }
        const bool was_open = g.session_active;
        g.update();
        if (was_open && !g.session_active) closed(g);  // completed
        // Drawing is the slow part under the sanitizers: every 64th frame, and the last.
        if (fig.frames % 64 == 0 || !running) g.draw(), ++fig.draws;
        ++fig.frames;
        tg->clock.advance(std::chrono::milliseconds(fig.frames % 3 == 0 ? 16 : 17));

        // [SECTION] The promises, after every frame.
        ASSERT_GE(int(g.state), 0);
        ASSERT_LE(int(g.state), int(GameState::license));
        if (g.state == GameState::playing || g.state == GameState::feedback) {
            ASSERT_EQ(g.option_rects.size(), 4u);
            ASSERT_GE(g.keyboard_focus_index, 0);
            ASSERT_LT(g.keyboard_focus_index, 4);
        }
        ASSERT_GE(g.total_score, 0);
        ASSERT_LE(g.total_score, g.total_trials);
        ASSERT_LE(g.total_trials, TOTAL_LEVELS * TRIALS_PER_LEVEL);
        ASSERT_GE(g.feedback_timer, 0);
        ASSERT_GE(g.license_scroll_offset, 0);
        ASSERT_EQ(g.session_active, g.session_logger.active);
        if (g.session_active) {
            ASSERT_EQ(g.session_logger.metrics.at("correct_actions"), g.total_score);
            ASSERT_EQ(g.session_logger.metrics.at("wrong_actions"), g.total_trials - g.total_score);
            ASSERT_EQ(g.session_logger.metrics.at("score"), g.total_score);
        }
        fig.most_trials = std::max<std::uint64_t>(fig.most_trials, std::uint64_t(g.total_trials));

        if (!running) {
            // The exit path, then the program starts again on the same folder.
            const bool open_at_exit = g.session_active;
            g._finish_session("stopped");
            if (open_at_exit) closed(g);
            g.session_logger.flush_pending();
            ++fig.restarts;
            const FakeClock time = tg->clock;
            tg.reset();
            tg = std::make_unique<TestGame>(seed + fig.restarts, log_dir);
            tg->clock.now = time.now;
            tg->clock.ticks_ms = time.ticks_ms;
        }
        for (const auto& row : rows.new_rows()) {
            if (row.size() != 12) continue;
            row[1] == "completed" ? ++fig.completed : ++fig.stopped;
            fig.answers += std::stoull(row[7]) + std::stoull(row[8]);
            ASSERT_FALSE(due_rows.empty()) << "a row for no session";
            EXPECT_EQ(std::stoi(row[7]), due_rows.front().first) << "right answers";
            EXPECT_EQ(std::stoi(row[7]) + std::stoi(row[8]), due_rows.front().second) << "answers";
            due_rows.pop_front();
        }
        const std::uint64_t written = fig.completed + fig.stopped;
        ASSERT_EQ(written, rows_expected) << "rows in the file against sessions closed, frame " << fig.frames;
        if (HasFailure()) break;
    }
    // The program ends: the exit path closes what is open, and every session has its row.
    if ((**tg).session_active) closed(**tg);
    (**tg)._finish_session("stopped");
    for (const auto& row : rows.new_rows())
        if (row.size() == 12) row[1] == "completed" ? ++fig.completed : ++fig.stopped;
    EXPECT_EQ(fig.opened, rows_expected);
    EXPECT_EQ(fig.completed + fig.stopped, fig.opened) << "a session without its row, or a row without a session";
    std::cout << "soak: seed " << seed << ", " << fig.events << " events, " << fig.frames << " frames (" << fig.draws
              << " drawn), " << fig.restarts << " restarts, " << fig.opened << " sessions, " << fig.completed
              << " completed and " << fig.stopped << " stopped rows, " << fig.answers
              << " answers, most trials in a run " << fig.most_trials << "\n";
}
