// Test entry: SDL's dummy video driver, so no window ever shows, and the staged
// assets as the base directory.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"
#include "platform_utils.h"

int main(int argc, char** argv) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    set_base_dir(stage_dir());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    const int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
