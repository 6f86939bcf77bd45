// One frame of each screen at 1440 x 900, drawn on a window-like surface without presenting,
// next to a bare full-screen fill.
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

template <class Draw>
void run(benchmark::State& state, Draw draw) {
    Frames& f = frames();
    draw(f);  // warm the caches once, as the first frame of a screen does
    for (auto _ : state) {
        f.fill();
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
    run(state, [](Frames& f) { f.game().ui_renderer.draw_level_complete({"이번 단계 점수 4 / 5"}); });
}
void BM_FinalSummary(benchmark::State& state) {
    run(state, [](Frames& f) { f.game().ui_renderer.draw_game_complete({"전체 점수 87 / 100"}); });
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

}  // namespace

int main(int argc, char** argv) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    set_base_dir(stage_dir());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
