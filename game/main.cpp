// Desktop entry: fix the shared values, print the banner, run the game, always exit 0.
#include <SDL.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "game.h"
#include "platform.h"
#include "platform_utils.h"

namespace {

// The game whose session the exit path closes; null before it is built and once it is closed.
Game* open_game = nullptr;

// Exit path, first step: the open session ends as "stopped" and every kept row is written,
// beside the program or else in the user's own folder, in well under a second even while
// another program holds a file's lock.
void finish_open_game() {
    if (!open_game) return;
    try {
        open_game->_finish_session("stopped");
        // A read-only install, or a session file that another program keeps locked:
        // the rows go to the user's own folder instead, asked for (and made) only then.
        open_game->session_logger.flush_at_exit([] {
            const std::filesystem::path user_dir = platform::user_data_dir();
            return user_dir.empty() ? user_dir : user_dir / "session_logs";
        });
    } catch (...) {}
}

// The loop cannot go on (the display went away, or Windows is ending the user's session):
// the session is closed here and the process ends.
[[noreturn]] void exit_from_outside() {
    finish_open_game();
    std::cout.flush();
    std::_Exit(0);
}

}  // namespace

int main(int, char**) {
    // Before the desktop size is read: a DPI-unaware process is told a scaled-down size.
    platform::prepare_process();
    platform::install_exit_handlers(exit_from_outside);
    set_shared_values(get_optimal_screen_size());
    print_banner();
    std::unique_ptr<Game> game;
    try {
        game = std::make_unique<Game>();
        open_game = game.get();
        game->run();
    } catch (...) {
        // Ends quietly through the exit path below.
    }
    finish_open_game();
    open_game = nullptr;
    game.reset();
    SDL_Quit();
    return 0;
}
