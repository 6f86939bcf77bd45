// One frame of each screen at 1440 x 900: drawn on a window-like surface without presenting,
// next to a bare full-screen fill; then whole frames as the game composes and presents them
// to its window, next to a bare fill presented, and the frame that is not drawn because
// nothing changed. Under Xvfb (DISPLAY set) presenting goes to the X server; without a
// display, to SDL's dummy driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "harness.h"
#include "platform_utils.h"
#include "senior_helpers.h"

namespace {

struct Frames {
    SDL_Surface* surface = nullptr;
    std::unique_ptr<TestGame> tg;
    Uint32 background = 0;

    Frames() {
        set_shared_values({1440, 900});
        tg = std::make_unique<TestGame>();
        surface = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_RGB888);
        background = SDL_MapRGB(surface->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b);
        Game& g = **tg;
        g.start_level(0);
        g.screen = g.ui_renderer.screen = surface;
        g.feedback_text = g.language_manager.get_text("wrong");
        g.feedback_color = COLORS.ERROR;
    }
    Game& game() { return **tg; }
    void fill() { SDL_FillRect(surface, nullptr, background); }
};

Frames& frames() {
    static Frames* f = new Frames();
    return *f;
}

// `veiled`: the screen covers the whole logical screen itself, so the frame composition
// fills no background under it.
template <class Draw>
void run(benchmark::State& state, Draw draw, bool veiled = false) {
    Frames& f = frames();
    draw(f);  // warm the caches once, as the first frame of a screen does
    for ([[maybe_unused]] auto _ : state) {
        if (!veiled) f.fill();
        draw(f);
        benchmark::DoNotOptimize(f.surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_BareFill(benchmark::State& state) {
    run(state, [](Frames&) {});
}
void BM_Menu(benchmark::State& state) {
    run(state, [](Frames& f) { f.game().ui_renderer.draw_menu(); });
}
void BM_Play(benchmark::State& state) {
    run(state, [](Frames& f) { f.game()._draw_gameplay(); });
}
void BM_Feedback(benchmark::State& state) {
    run(state, [](Frames& f) {
        f.game()._draw_gameplay();
        f.game().ui_renderer.draw_feedback(f.game().feedback_text, f.game().feedback_color);
    });
}
void BM_LevelSummary(benchmark::State& state) {
    run(
        state, [](Frames& f) { f.game().ui_renderer.draw_level_complete({"이번 단계 점수 4 / 5"}); }, true);
}
void BM_FinalSummary(benchmark::State& state) {
    run(
        state, [](Frames& f) { f.game().ui_renderer.draw_game_complete({"전체 점수 87 / 100"}); }, true);
}
void BM_Guide(benchmark::State& state) {
    run(state, [](Frames& f) { f.game().ui_renderer.draw_license(0); });
}
void BM_GuideScrolled(benchmark::State& state) {
    run(state, [](Frames& f) { f.game().ui_renderer.draw_license(6); });
}

BENCHMARK(BM_BareFill);
BENCHMARK(BM_Menu);
BENCHMARK(BM_Play);
BENCHMARK(BM_Feedback);
BENCHMARK(BM_LevelSummary);
BENCHMARK(BM_FinalSummary);
BENCHMARK(BM_Guide);
BENCHMARK(BM_GuideScrolled);

// [SECTION] Whole frames, presented

// A game of its own, on the window SDL gives it, in the state `reach` puts it in.
struct Presented {
    std::unique_ptr<TestGame> tg = std::make_unique<TestGame>();
    Game& game() { return **tg; }
};

Presented& presented() {
    static Presented* p = new Presented();
    return *p;
}

void BM_Presented_BareFill(benchmark::State& state) {
    Game& g = presented().game();
    SDL_Surface* s = SDL_GetWindowSurface(g.window);
    const Uint32 bg = SDL_MapRGB(s->format, COLORS.BACKGROUND.r, COLORS.BACKGROUND.g, COLORS.BACKGROUND.b);
    for ([[maybe_unused]] auto _ : state) {
        SDL_FillRect(s, nullptr, bg);
        SDL_UpdateWindowSurface(g.window);
    }
}

template <class Reach>
void run_presented(benchmark::State& state, Reach reach) {
    Game& g = presented().game();
    reach(g);
    g.draw();
    for ([[maybe_unused]] auto _ : state) {
        g.invalidate_frame();
        g.draw();
    }
}

void to_menu(Game& g) { g.state = GameState::menu; }
void to_play(Game& g) {
    g.start_level(0);
    g.feedback_timer = 0;
}
void to_feedback(Game& g) {
    g.start_level(0);
    g.feedback_text = g.language_manager.get_text("wrong");
    g.feedback_color = COLORS.ERROR;
    g.state = GameState::feedback;
    g.feedback_timer = FEEDBACK_DURATION;
}
void to_level_summary(Game& g) {
    g.summary_lines = {"이번 단계 점수 4 / 5"};
    g.state = GameState::level_complete;
}
void to_final_summary(Game& g) {
    g.total_score = 87, g.total_trials = 100;
    g.state = GameState::game_complete;
}
void to_guide(Game& g) {
    g.license_scroll_offset = 0;
    g.state = GameState::license;
}

void BM_Presented_Menu(benchmark::State& state) { run_presented(state, to_menu); }
void BM_Presented_Play(benchmark::State& state) { run_presented(state, to_play); }
void BM_Presented_Feedback(benchmark::State& state) { run_presented(state, to_feedback); }
void BM_Presented_LevelSummary(benchmark::State& state) { run_presented(state, to_level_summary); }
void BM_Presented_FinalSummary(benchmark::State& state) { run_presented(state, to_final_summary); }
void BM_Presented_Guide(benchmark::State& state) { run_presented(state, to_guide); }

// A frame in which nothing changed: neither drawn nor presented.
void BM_Unchanged_Play(benchmark::State& state) {
    Game& g = presented().game();
    to_play(g);
    g.draw();
    for ([[maybe_unused]] auto _ : state) g.draw();
}

BENCHMARK(BM_Presented_BareFill);
BENCHMARK(BM_Presented_Menu);
BENCHMARK(BM_Presented_Play);
BENCHMARK(BM_Presented_Feedback);
BENCHMARK(BM_Presented_LevelSummary);
BENCHMARK(BM_Presented_FinalSummary);
BENCHMARK(BM_Presented_Guide);
BENCHMARK(BM_Unchanged_Play);

}  // namespace

int main(int argc, char** argv) {
    // A display to present to when there is one; SDL's dummy driver otherwise.
    if (!std::getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    set_base_dir(stage_dir());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
