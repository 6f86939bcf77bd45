// The program's start-up up to its first presented frame, then the exit path: what a
// player waits through before the menu shows. Built for the start-up benchmark, which
// runs it beside bare_sdl_window. Not a test.
#include <SDL.h>

#include <memory>

#include "game.h"
#include "platform_utils.h"

int main(int, char**) {
    // The files the program finds beside itself, as staged by the build.
    set_base_dir(TORIVEL_STAGE_DIR);
    set_shared_values(get_optimal_screen_size());
    print_banner();
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>();
        game->step();
    } catch (...) {}
    const bool presented = game && game->frames_presented == 1;
    game.reset();
    SDL_Quit();
    return presented ? 0 : 1;
}
