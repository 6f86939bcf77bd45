// Inside the drawing helpers: a text as it comes out over one plain colour, for writing
// it without reading the screen. Only the helpers use it; senior_helpers.h is the face.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>
#include <vector>

#include "types.h"

// A rendered text blitted once over one plain pixel value of one 32-bit pixel format. A
// blit works pixel by pixel from the source and the pixel under it alone, so over that
// value these are exactly the pixels the blit gives. Only the pixels that differ from the
// plain value are kept, as runs along each row: most of a text's box is left as it is.
struct TextInk {
    struct Run {
        int x, length;
        std::size_t at;  // first pixel in `ink`
    };
    Uint32 format = 0, plain = 0;
    int w = 0, h = 0;
    std::vector<Uint32> ink;
    std::vector<Run> runs;
    std::vector<std::size_t> row_start;  // runs of row y: [row_start[y], row_start[y + 1])

    // Row `row` into `out`, which holds w pixels of `plain`.
    void put_row(int row, Uint32* out) const;
    // The whole text with its box's top-left corner at (x, y), through the clip.
    void put(SDL_Surface* dst, int x, int y) const;
};

// `text` in `font` and `color` over the plain `plain` pixel value of `screen`'s format (a
// plain_32bit one); null for an empty text or a failure. Kept with the rendered text.
std::shared_ptr<const TextInk> text_ink(TTF_Font* font, const std::string& text, Color color, const SDL_Surface* screen,
                                        Uint32 plain);
