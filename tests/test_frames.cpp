// Drawing only what changed: over a run through every screen, each frame the window
// shows is the one a full redraw gives, and a frame that did not change is not presented.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "fake_page.h"
#include "pixel_checks.h"

namespace {

// The surface's pixels, row after row, into `out` (kept between calls: a frame is megabytes).
void pixels_of(const SDL_Surface* s, std::vector<Uint8>& out) {
    out.resize(std::size_t(s->w) * std::size_t(s->format->BytesPerPixel) * std::size_t(s->h));
    const std::size_t row = std::size_t(s->w) * s->format->BytesPerPixel;
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + std::size_t(y) * row,
                    static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch, row);
}

void push_window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

// Steps `g` and, after every frame, draws that frame again in full over garbage: the
// window must already have shown exactly those pixels, and the page must already have
// had its payload.
struct EveryFrameChecked {
    explicit EveryFrameChecked(Game& game, const FakePage* p = nullptr) : g(game), page(p) {}
    Game& g;
    const FakePage* page = nullptr;
    int frames = 0, skipped = 0;
    std::vector<Uint8> shown, redrawn;

    void step() {
        const long long presented = g.frames_presented;
        g.step();
        ++frames;
        if (g.frames_presented == presented) ++skipped;
        pixels_of(g.screen, shown);
        const std::size_t states = page ? page->states.size() : 0;
        // Redrawn over another colour: a pixel the frame does not write would show it.
        SDL_FillRect(g.screen, nullptr, SDL_MapRGB(g.screen->format, 255, 0, 255));
        g.invalidate_frame();
        g.draw();
        pixels_of(g.screen, redrawn);
        ASSERT_TRUE(redrawn == shown) << "frame " << frames << " in state " << state_name(g.state);
        if (page) {
            ASSERT_EQ(page->states.size(), states) << "frame " << frames << ": a payload the page lacked";
        }
    }
    void key(SDL_Keycode k) {
        push_key(k);
        step();
    }
    void answer(bool correct) {
        const Trial& trial = g.level_manager.get_current_trial();
        const int target = correct ? trial.correct_index : (trial.correct_index + 1) % int(trial.options.size());
        const Rect r = g.option_rects[std::size_t(target)];
        push_click(r.centerx(), r.centery());
        step();
        ASSERT_EQ(g.state, GameState::feedback);
        while (g.state == GameState::feedback) step();
    }
    void level(int wrong_at) {
        for (int q = 0; q < TRIALS_PER_LEVEL; ++q) answer(q != wrong_at);
    }
};

// Every screen, its changes and its idle frames: guide scrolling, focus moves, answers
// and their feedback, level and final summaries, leaving a run during its feedback.
void run_through_every_screen(EveryFrameChecked& c, bool desktop) {
    Game& g = c.g;
    for (int i = 0; i < 3; ++i) c.step();
    c.key(SDLK_i);
    push_wheel(-2);
    c.step();
    push_wheel(1);
    c.step();
    c.step();
    c.key(SDLK_ESCAPE);
    push_window_event(SDL_WINDOWEVENT_EXPOSED);
    c.step();
    if (desktop) {
        // A larger window: its new surface is drawn whole, the layout stays where it was.
        SDL_SetWindowSize(g.window, SCREEN_WIDTH + 40, SCREEN_HEIGHT + 30);
        c.step();
        ASSERT_EQ(g.screen->w, SCREEN_WIDTH + 40);
    }
    c.key(SDLK_SPACE);
    for (SDL_Keycode k : {SDLK_RIGHT, SDLK_DOWN, SDLK_DOWN, SDLK_LEFT, SDLK_UP}) c.key(k);
    c.level(1);
    ASSERT_EQ(g.state, GameState::level_complete);
    c.step();
    if (desktop) {
        // Resized under the summary: the veil covers the logical screen, the window's
        // larger rest (a new surface) is background.
        SDL_SetWindowSize(g.window, SCREEN_WIDTH + 70, SCREEN_HEIGHT + 50);
        c.step();
        Canvas beside(g.screen->w, g.screen->h);
        SDL_Rect logical{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        SDL_BlitSurface(g.screen, &logical, beside, &logical);
        EXPECT_EQ(count_diff(g.screen, beside, {0, 0, g.screen->w, g.screen->h}), 0);
    }
    // On to the last level; its summary is the final one.
    g.level_manager.current_level = TOTAL_LEVELS - 2;
    c.key(SDLK_SPACE);
    c.level(4);
    ASSERT_EQ(g.state, GameState::game_complete);
    c.step();
    c.key(SDLK_SPACE);
    ASSERT_EQ(g.state, GameState::menu);
    // A new run left during its first feedback: the timer runs on under the menu, and
    // its banner over the next run's first question until it runs out.
    c.key(SDLK_SPACE);
    c.key(SDLK_RIGHT);
    c.key(SDLK_SPACE);
    c.key(SDLK_ESCAPE);
    for (int i = 0; i < 5; ++i) c.step();
    ASSERT_EQ(g.state, GameState::menu);
    c.key(SDLK_SPACE);
    ASSERT_GT(g.feedback_timer, 0);
    while (g.feedback_timer > 0) c.step();
    c.step();
    ASSERT_EQ(g.state, GameState::playing);
}

}  // namespace

TEST(DrawOnlyWhatChanged, EveryFrameEqualsAFullRedrawOnTheDesktop) {
    TestGame tg;
    EveryFrameChecked c(*tg);
    run_through_every_screen(c, true);
    // Most frames of a run show what the one before showed.
    EXPECT_GT(c.skipped, c.frames * 3 / 4);
}

TEST(DrawOnlyWhatChanged, EveryFrameEqualsAFullRedrawInTheBrowser) {
    WebGame w;
    EveryFrameChecked c(w.g, &w.page);
    run_through_every_screen(c, false);
    EXPECT_GT(c.skipped, c.frames * 3 / 4);
}

TEST(DrawOnlyWhatChanged, AnIdleScreenIsPresentedOnce) {
    TestGame tg;
    Game& g = *tg;
    for (int i = 0; i < 120; ++i) g.step();
    EXPECT_EQ(g.frames_presented, 1) << "idle menu";
    // The window manager lost what the window showed: shown again, once.
    for (Uint8 what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_SIZE_CHANGED}) {
        const long long before = g.frames_presented;
        push_window_event(what);
        for (int i = 0; i < 10; ++i) g.step();
        EXPECT_EQ(g.frames_presented, before + 1) << int(what);
    }
    // The feedback timer still counts every frame, but only the answer and the next
    // question are presented.
    push_key(SDLK_SPACE);
    g.step();
    answer_current(g, true);
    const long long at_answer = g.frames_presented;
    EXPECT_EQ(run_out_feedback(g), FEEDBACK_DURATION - 1);
    EXPECT_EQ(g.state, GameState::playing);
    EXPECT_EQ(g.frames_presented, at_answer + 1);
}

TEST(DrawOnlyWhatChanged, AnIdleBrowserMenuIsPresentedAndSentOnce) {
    WebGame w;
    for (int i = 0; i < 120; ++i) w.g.step();
    EXPECT_EQ(w.g.frames_presented, 1);
    EXPECT_EQ(w.page.states.size(), 1u);
    EXPECT_EQ(w.page.consume_calls, 120) << "the page's actions are still taken every frame";
    // A page that puts its UI object up late still gets the frame's payload.
    WebGame late;
    late.page.ui = false;
    for (int i = 0; i < 3; ++i) late.g.step();
    late.page.ui = true;
    late.g.step();
    EXPECT_EQ(late.g.frames_presented, 1);
    ASSERT_EQ(late.page.states.size(), 1u);
    EXPECT_NE(late.page.states[0].find("\"menuVisible\": true"), std::string::npos);
}
