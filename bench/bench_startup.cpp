// Start-up cost: building the game (window, fonts, managers) and drawing its first frame
// in this process; a whole process from exec to its first presented frame and exit
// (first_present), beside a bare SDL window that opens and presents once (bare_sdl_window);
// and the check that a font draws Korean.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "platform_utils.h"

namespace {

void BM_StartupToFirstFrame(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        Game game;
        game.draw();
        benchmark::DoNotOptimize(game.screen->pixels);
    }
}

// Runs the program beside this benchmark's own, with its output dropped; false when it failed.
bool run_beside(const char* name) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void exec_benchmark(benchmark::State& state, const char* name) {
    for ([[maybe_unused]] auto _ : state)
        if (!run_beside(name)) {
            state.SkipWithError((std::string(name) + " failed").c_str());
            break;
        }
}

void BM_ExecToFirstPresent(benchmark::State& state) { exec_benchmark(state, "first_present"); }
void BM_ExecBareSdlWindow(benchmark::State& state) { exec_benchmark(state, "bare_sdl_window"); }

// What start-up spends making sure a font can show Korean before taking it (once per
// font, three fonts), at the largest type size.
void BM_FontDrawsHangulCheck(benchmark::State& state) {
    if (!TTF_WasInit()) TTF_Init();
    TTF_Font* font = TTF_OpenFont((stage_dir() / "NotoSansKR-VF.ttf").string().c_str(), 67);
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(draws_hangul(font));
    TTF_CloseFont(font);
}

}  // namespace

BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecToFirstPresent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExecBareSdlWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontDrawsHangulCheck)->Unit(benchmark::kMicrosecond);
