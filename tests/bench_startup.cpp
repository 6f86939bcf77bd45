// Start-up cost: building the game (window, fonts, managers) and drawing its first frame.
#include <benchmark/benchmark.h>

#include "harness.h"

static void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        Game game;
        game.draw();
        benchmark::DoNotOptimize(game.screen->pixels);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);
