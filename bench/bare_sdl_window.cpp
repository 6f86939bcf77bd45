// The floor the game's own figures are measured against: a bare SDL window of the
// game's size that presents one filled frame. With a number of seconds as its argument
// it then polls events 60 times a second for that long, presenting nothing more.
// Built for the start-up benchmark and tools/measure/idle-cpu.sh. Not a test.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 0.0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1440, 900, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 247, 250, 245));
    SDL_UpdateWindowSurface(window);
    const Uint64 end = SDL_GetTicks64() + Uint64(seconds * 1000);
    bool running = true;
    while (running && SDL_GetTicks64() < end) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = false;
        SDL_Delay(16);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
