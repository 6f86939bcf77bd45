// The frame clock on a hand-run time source: 60 frames a second on average, never
// faster over any second, and no rush of frames after a stall.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "choice_engine.h"

namespace {

// Runs `frames` frames: each does `work(i)` ms of work, then waits on the clock;
// the wait oversleeps by `oversleep` ms, as SDL_Delay may. Gives each frame's start.
std::vector<std::uint64_t> run_frames(int frames, const std::function<int(int)>& work, int oversleep) {
    std::uint64_t now = 1000;
    FrameClock clock;
    clock.now_ms = [&] { return now; };
    clock.sleep_ms = [&](std::uint32_t ms) { now += ms + std::uint32_t(oversleep); };
    std::vector<std::uint64_t> starts;
    clock.tick(FPS);
    for (int i = 0; i < frames; ++i) {
        starts.push_back(now);
        now += std::uint64_t(work(i));
        clock.tick(FPS);
    }
    starts.push_back(now);
    return starts;
}

}  // namespace

TEST(FrameClock, SixtyFramesASecondOnAverageAndNeverFaster) {
    struct Case {
        const char* what;
        std::function<int(int)> work;
        int oversleep;
    };
    const Case cases[] = {
        {"idle frames", [](int) { return 0; }, 0},
        {"frames of varying work", [](int i) { return (i * 7) % 16; }, 0},
        {"a wait that oversleeps", [](int i) { return (i * 5) % 12; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto starts = run_frames(6000, c.work, c.oversleep);
        // 6000 frames take 100 s: 16 ms frames would take 96 s, 17 ms ones 102 s.
        EXPECT_NEAR(double(starts[6000] - starts[0]), 100000.0, 2.0);
        for (std::size_t i = 0; i + 60 < starts.size(); ++i)
            ASSERT_GE(starts[i + 60] - starts[i], 999u) << "more than 60 frames within a second at frame " << i;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            ASSERT_GE(starts[i + 1] - starts[i], 16u) << i;
            ASSERT_LE(starts[i + 1] - starts[i], 17u + std::uint64_t(c.oversleep)) << i;
        }
    }
}

TEST(FrameClock, AfterAStallTheFramesGoOnAtTheirPaceWithoutRushing) {
    const auto starts = run_frames(
        200, [](int i) { return i == 50 ? 400 : 3; }, 0);
    EXPECT_GE(starts[51] - starts[50], 400u);
    for (std::size_t i = 51; i + 1 < starts.size(); ++i) ASSERT_GE(starts[i + 1] - starts[i], 16u) << i;
    EXPECT_NEAR(double(starts[200] - starts[51]), 149 * 1000.0 / 60, 2.0);
}
