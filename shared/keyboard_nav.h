// Arrow-key focus movement among a list of rectangles, and the focus ring.
#pragma once

#include <optional>
#include <vector>

#include "types.h"

struct SDL_Surface;

enum class NavKey { left, right, up, down };

// Index that gets the focus when `key` is pressed on the rectangle at
// `current_index`. An absent or out-of-range index counts as 0; an empty list gives 0.
int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index, NavKey key);

// Focus rectangle around `rect`: grown by `padding` on every side.
Rect focus_ring_rect(const Rect& rect, int padding = 6);
// Corner radius of the ring drawn around `rect`.
int focus_ring_radius(const Rect& rect, int padding = 6, int radius = 18);

// Outline of the rounded focus rectangle, `width` pixels wide, inside the focus rectangle.
void draw_rect_focus(SDL_Surface* screen, const Rect& rect, Color color, int padding = 6, int width = 4,
                     int radius = 18);
