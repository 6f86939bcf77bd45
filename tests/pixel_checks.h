// Pixel checks for drawing tests: software canvases, pixel reads and region comparisons.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "constants.h"
#include "types.h"

inline std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "rect(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

// A software surface in the window's usual format, filled with one colour.
struct Canvas {
    SDL_Surface* s = nullptr;
    explicit Canvas(int w, int h, Color fill = COLORS.BACKGROUND, Uint32 format = SDL_PIXELFORMAT_RGB888) {
        s = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
        clear(fill);
    }
    ~Canvas() { SDL_FreeSurface(s); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    void clear(Color c) { SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, c.r, c.g, c.b)); }
    operator SDL_Surface*() const { return s; }
};

inline Color pixel(const SDL_Surface* s, int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return {r, g, b};
}

inline bool contains(const std::vector<Rect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(x, y); });
}

// Pixels of `s` that are not `c`, counted inside `region` (clipped to the surface).
inline int count_not(const SDL_Surface* s, Color c, const Rect& region) {
    int n = 0;
    for (int y = std::max(0, region.y); y < std::min(s->h, region.bottom()); ++y)
        for (int x = std::max(0, region.x); x < std::min(s->w, region.right()); ++x)
            if (!(pixel(s, x, y) == c)) ++n;
    return n;
}

// Pixels of `s` that are not `c` outside every rectangle of `allowed`.
inline int count_not_outside(const SDL_Surface* s, Color c, const std::vector<Rect>& allowed) {
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (!contains(allowed, x, y) && !(pixel(s, x, y) == c)) ++n;
    return n;
}

// Pixels where `a` and `b` differ, inside `region`.
inline int count_diff(const SDL_Surface* a, const SDL_Surface* b, const Rect& region) {
    int n = 0;
    for (int y = std::max(0, region.y); y < std::min(a->h, region.bottom()); ++y)
        for (int x = std::max(0, region.x); x < std::min(a->w, region.right()); ++x)
            if (!(pixel(a, x, y) == pixel(b, x, y))) ++n;
    return n;
}

// Smallest rectangle holding every pixel where `a` and `b` differ.
inline std::optional<Rect> diff_bounds(const SDL_Surface* a, const SDL_Surface* b) {
    int x0 = a->w, y0 = a->h, x1 = -1, y1 = -1;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (!(pixel(a, x, y) == pixel(b, x, y))) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Smallest rectangle holding every pixel of `s` inside `region` that is not `c`.
inline std::optional<Rect> ink_bounds(const SDL_Surface* s, Color c, const Rect& region) {
    int x0 = region.right(), y0 = region.bottom(), x1 = -1, y1 = -1;
    for (int y = std::max(0, region.y); y < std::min(s->h, region.bottom()); ++y)
        for (int x = std::max(0, region.x); x < std::min(s->w, region.right()); ++x)
            if (!(pixel(s, x, y) == c)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline int channel_distance(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Sets the shared screen values for one test and puts the previous ones back.
struct ScreenValues {
    ScreenSize saved{SCREEN_WIDTH, SCREEN_HEIGHT};
    explicit ScreenValues(ScreenSize size) { set_shared_values(size); }
    ~ScreenValues() { set_shared_values(saved); }
};
