// The frame clock on the real timer, and what a phone photo and a picture at the size
// limit cost to load.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <random>

#include "harness.h"
#include "platform_utils.h"
#include "png_check.h"

namespace {

std::uint64_t state_side() {
    std::uint64_t side = 1;
    while ((side + 1) * (side + 1) <= MAX_PICTURE_PIXELS) ++side;
    return side;
}

// 60 frames of no work on the real clock: frames_per_second should read 60.
void BM_FrameClockSixtyFrames(benchmark::State& state) {
    for ([[maybe_unused]] auto _ : state) {
        FrameClock clock;
        clock.tick(FPS);
        const Uint64 start = SDL_GetPerformanceCounter();
        for (int i = 0; i < 60; ++i) clock.tick(FPS);
        const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
        state.counters["frames_per_second"] = 60.0 / seconds;
    }
}
BENCHMARK(BM_FrameClockSixtyFrames)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Loading (checking, decoding, scaling down to 256) the largest picture still taken.
void BM_LoadPictureAtTheLimit(benchmark::State& state) {
    static TempDir* dir = [] {
        auto* d = new TempDir();
        std::filesystem::create_directories(d->path / "assets" / "icons");
        const int side = int(state_side());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
        std::mt19937 rng(3);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                static_cast<Uint32*>(s->pixels)[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                    0xff000000u | Uint32(x & 0xff) << 16 | Uint32(y & 0xff) << 8 | (rng() & 0x1f);
        IMG_SavePNG(s, (d->path / "assets" / "icons" / "limit.png").string().c_str());
        SDL_FreeSurface(s);
        return d;
    }();
    set_base_dir(dir->path);
    int size = 256;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(load_icon("limit.png", size--));  // a new cache entry each time
    set_base_dir(stage_dir());
}
BENCHMARK(BM_LoadPictureAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading a 12-megapixel phone photo (4032 x 3024, opaque RGB, grainy as a photo is,
// so that it compresses as little as one) put in place of a picture.
void BM_LoadPhonePhoto(benchmark::State& state) {
    static TempDir* dir = [] {
        auto* d = new TempDir();
        std::filesystem::create_directories(d->path / "assets" / "icons");
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4032, 3024, 24, SDL_PIXELFORMAT_RGB24);
        std::mt19937 rng(5);
        for (int y = 0; y < s->h; ++y) {
            auto* row = static_cast<Uint8*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
            for (int x = 0; x < s->w; ++x) {
                const unsigned grain = rng() & 0x0f;
                row[3 * x] = Uint8(x / 16 + grain), row[3 * x + 1] = Uint8(y / 12 + grain),
                        row[3 * x + 2] = Uint8(90 + grain);
            }
        }
        IMG_SavePNG(s, (d->path / "assets" / "icons" / "photo.png").string().c_str());
        SDL_FreeSurface(s);
        return d;
    }();
    set_base_dir(dir->path);
    int size = 256;
    for (auto _ : state) benchmark::DoNotOptimize(load_icon("photo.png", size--));  // a new cache entry each time
    set_base_dir(stage_dir());
}
BENCHMARK(BM_LoadPhonePhoto)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
