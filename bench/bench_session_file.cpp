// What ending a session costs while another program holds the session file's lock:
// finish in play, which gives up within a frame and keeps the row, and the exit
// path, which waits a little longer for each of the two files. The file free, for
// comparison. The lock is held through a second handle on the file, as another
// process holds it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

#include "file_append.h"
#include "harness.h"
#include "shared_session_logger.h"

namespace {

const char* const KEY = "brelix_27_picture_naming";

// A handle on the session file in `dir` that holds its lock while it lives.
struct HeldLock {
    explicit HeldLock(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        file = file_append::open(dir / (std::string(KEY) + "_sessions.csv"));
        if (!file || file_append::lock(fileno(file), std::chrono::milliseconds(0)) != file_append::Lock::held)
            std::abort();
    }
    ~HeldLock() { std::fclose(file); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    std::FILE* file = nullptr;
};

// state.range(0): 1 while the lock is held elsewhere.
void BM_FinishInPlay(benchmark::State& state) {
    TempDir dir;
    const std::filesystem::path logs = dir.path / "session_logs";
    std::optional<HeldLock> held;
    if (state.range(0)) held.emplace(logs);
    for ([[maybe_unused]] auto _ : state) {
        SessionLogger logger(KEY, logs);
        logger.start();
        logger.finish("stopped");
        if (logger.pending_rows().empty() == bool(held)) state.SkipWithError("the row went the wrong way");
    }
}
BENCHMARK(BM_FinishInPlay)
    ->ArgName("lock_held")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The exit path with a kept row: both the session file and the user-folder file held
// elsewhere, the worst case (the row is then written past the user-folder file's lock).
void BM_ExitWithBothLocksHeld(benchmark::State& state) {
    TempDir dir;
    const std::filesystem::path logs = dir.path / "session_logs", users = dir.path / "home";
    const HeldLock log_lock(logs), users_lock(users);
    for ([[maybe_unused]] auto _ : state) {
        SessionLogger logger(KEY, logs);
        logger.start();
        logger.finish("stopped");
        if (!logger.flush_at_exit([&] { return std::filesystem::path(users); }))
            state.SkipWithError("the row was not written");
    }
}
BENCHMARK(BM_ExitWithBothLocksHeld)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
