// Peak memory of a game driven without a window: the peak resident set once the menu
// is up, and again after a run of 100 answers through all 20 levels. Not a test; a
// measurement (bench/CMakeLists.txt builds it as torivel_memory).
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace {

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    set_base_dir(stage_dir());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    set_shared_values({1440, 900});
    TestGame tg;
    Game& g = *tg;
    for (int i = 0; i < 60; ++i) g.step();
    const long menu = peak_kb();
    push_key(SDLK_SPACE);
    g.step();
    int answers = 0;
    while (answers < 100 && g.state != GameState::game_complete) {
        if (g.state == GameState::level_complete) {
            push_key(SDLK_SPACE);
            g.step();
            continue;
        }
        answer_current(g, answers % 4 != 0);
        ++answers;
        run_out_feedback(g);
    }
    for (int i = 0; i < 60; ++i) g.step();
    const long run = peak_kb();
    std::printf("menu peak RSS: %ld KB\nafter %d answers: %ld KB\nratio: %.2f\n", menu, answers, run,
                double(run) / double(menu));
    return g.state == GameState::game_complete ? 0 : 1;
}
