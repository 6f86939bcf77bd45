// Start-up cost: building the game (window, fonts, managers) and drawing its first frame.
#include <benchmark/benchmark.h>

#include "harness.h"
#include "platform_utils.h"

static void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Game game;
        game.draw();
        benchmark::DoNotOptimize(game.screen->pixels);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

// What start-up spends making sure a font can show Korean before taking it (once per
// font, three fonts), at the largest type size.
static void BM_FontDrawsHangulCheck(benchmark::State& state) {
    if (!TTF_WasInit()) TTF_Init();
    TTF_Font* font = TTF_OpenFont((stage_dir() / "NotoSansKR-VF.ttf").string().c_str(), 67);
    for (auto _ : state) benchmark::DoNotOptimize(draws_hangul(font));
    TTF_CloseFont(font);
}
BENCHMARK(BM_FontDrawsHangulCheck)->Unit(benchmark::kMicrosecond);
