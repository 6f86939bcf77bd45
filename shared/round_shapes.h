// Inside the drawing helpers: a panel drawn in one pass, with what lies on its plain
// fill written in the same pass. Only the helpers use it; senior_helpers.h is the face.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "types.h"

// Something written into a panel's rows as they go out, instead of over them afterwards.
struct Inlay {
    Rect spot;
    // Puts row `row` of the inlay, as drawn over the panel's fill, into `out`, which
    // holds spot.w pixels of that fill.
    std::function<void(int row, Uint32* out)> put_row;
};

// True when the rows of `screen` can be written as 32-bit words: eight bits a channel,
// no palette, no lock.
bool plain_32bit(const SDL_Surface* screen);

// Where a panel keeps its plain fill colour: inside, away from the border and the round
// corners, as two overlapping rectangles.
std::pair<Rect, Rect> panel_interior(const Rect& rect, int radius, int border_width);

// The pixels of fill_round_rect and then draw_round_rect_outline, each row written once.
// Every inlay lies wholly in panel_interior, inside the clip and clear of the others, on a
// plain_32bit surface. With `under`, the whole of `rect` is known to be that plain colour.
void draw_panel_rows(SDL_Surface* screen, const Rect& rect, Color fill, Color border, int radius, int width,
                     const std::vector<Inlay>& inlays, const Color* under = nullptr);
