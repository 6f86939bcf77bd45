// Desktop entry: fix the shared values, print the banner, run the game, always exit 0.
#include <SDL.h>

#include <memory>

#include "game.h"
#include "platform_utils.h"

int main(int, char**) {
    set_shared_values(get_optimal_screen_size());
    print_banner();
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>();
        game->run();
    } catch (...) {
        // Ends quietly through the exit path below.
    }
    try {
        if (game) {
            game->_finish_session("stopped");
            game->session_logger.flush_pending();
        }
    } catch (...) {
    }
    game.reset();
    SDL_Quit();
    return 0;
}
